/*
 * Thin wrappers on dlopen, dlsym, dlclose and dladdr that answer null or empty for null or empty
 * input, plus CLibraryOnDemand, which loads its library once and then looks symbols up in it.
 */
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

void* CLibraryOnDemand::Find(const char* symbol, std::string* error) {
  // Runs only on the first call; a failed load is never retried, and later calls reuse m_failure.
  std::call_once(m_once, [this] {
    std::vector<std::string> paths;
    const std::string own = GetLibraryPathOf(m_anchor);
    // An anchor in /a/b/x.so with name y.so tries /a/b/y.so first.
    if (const size_t slash = own.rfind('/'); slash != std::string::npos) paths.push_back(own.substr(0, slash + 1) + m_name);
    if (!m_fallbackPath.empty()) paths.push_back(m_fallbackPath);
    for (const std::string& path : paths) {
      if ((m_handle = LoadDynamicLibrary(path)) != nullptr) return;
      // Each failed path's loader text is joined with "; ".
      m_failure += (m_failure.empty() ? "" : "; ") + LastDynamicLibraryError();
    }
    // Reached with no text when no path could be tried.
    if (m_failure.empty()) m_failure = m_name + " not found";
  });
  if (m_handle == nullptr) {
    if (error != nullptr) *error = m_name + " cannot be loaded: " + m_failure;
    return nullptr;
  }
  void* address = FindLibrarySymbol(m_handle, symbol);
  if (address == nullptr && error != nullptr) *error = m_name + " lacks " + symbol;
  return address;
}

std::string LastDynamicLibraryError() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace Qor::Platform
