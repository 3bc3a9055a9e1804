#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

namespace Qor::Platform {

LibraryHandle LoadDynamicLibrary(const std::string& path) {
  if (path.empty()) return nullptr;
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return ::dlsym(library, name);
}

void UnloadDynamicLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}

std::string GetLibraryPathOf(const void* address) {
  Dl_info info {};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

std::string LastDynamicLibraryError() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace Qor::Platform
