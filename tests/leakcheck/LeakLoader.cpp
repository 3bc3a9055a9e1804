// Preloaded into a test program: before main, it loads the library that QOR_LEAK_LIBRARY names,
// calls its function QOR_LEAK_CALL and unloads it again. That runs on a thread of its own, so no
// copy of the block's address is left on a stack the leak check reads. Exits with 97, saying why,
// when the library or the function cannot be had.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "leak loader: %s\n", what);
  std::fflush(stderr);
  _exit(97);
}

[[gnu::constructor]] void LoadUseAndUnload() {
  const char* path = std::getenv("QOR_LEAK_LIBRARY");
  const char* call = std::getenv("QOR_LEAK_CALL");
  if (path == nullptr || call == nullptr) return;
  std::thread([path, call] {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) Fail(dlerror());
    auto* function = reinterpret_cast<void (*)()>(dlsym(library, call));
    if (function == nullptr) Fail(dlerror());
    function();
    if (dlclose(library) != 0) Fail(dlerror());
  }).join();
}

}  // namespace
