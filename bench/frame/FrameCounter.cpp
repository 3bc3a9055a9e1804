// Counts the frames a process presents, from outside it: loaded with LD_PRELOAD, this library
// stands in for SDL_GL_SwapWindow, calls SDL's own and adds one to a 64-bit counter at the start
// of the file QOR_FRAME_COUNTER names (mapped shared, so the benchmark reads it while the process
// runs). Both sides of the frame benchmark run under it, so their frames are counted alike.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct SDL_Window;

namespace {

using SwapWindow = void (*)(SDL_Window*);

std::atomic<uint64_t>* MapCounter() {
  const char* path = std::getenv("QOR_FRAME_COUNTER");
  if (path == nullptr) return nullptr;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* map = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(map);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  static const auto real = reinterpret_cast<SwapWindow>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static std::atomic<uint64_t>* const counter = MapCounter();
  if (real != nullptr) real(window);
  if (counter != nullptr) counter->fetch_add(1, std::memory_order_relaxed);
}
