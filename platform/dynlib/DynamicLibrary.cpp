#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

#include <vector>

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

LibraryHandle LoadLibraryBeside(const void* anchor, const std::string& name, const std::string& fallbackPath,
                                std::string* error) {
  std::vector<std::string> paths;
  const std::string own = GetLibraryPathOf(anchor);
  if (const size_t slash = own.rfind('/'); slash != std::string::npos) paths.push_back(own.substr(0, slash + 1) + name);
  if (!fallbackPath.empty()) paths.push_back(fallbackPath);
  std::string reasons;
  for (const std::string& path : paths) {
    if (LibraryHandle handle = LoadDynamicLibrary(path)) return handle;
    reasons += (reasons.empty() ? "" : "; ") + LastDynamicLibraryError();
  }
  if (error != nullptr) *error = reasons.empty() ? name + " not found" : reasons;
  return nullptr;
}

std::string LastDynamicLibraryError() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace Qor::Platform
