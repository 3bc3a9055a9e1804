// Shared libraries of native code loaded at run time (the engine modules and the plug-ins).
// This is the one place that asks the system's dynamic loader for a library or a symbol.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace Qor::Platform {

// An opaque loaded library; null means none.
using LibraryHandle = void*;

// Loads a library by native path (a name without "/" is looked up on the system's library
// search path). Every symbol is bound at once and none is shared with later libraries.
// Null when the file is missing or cannot be loaded.
LibraryHandle LoadDynamicLibrary(const std::string& path);

// The address of an exported symbol, or null.
void* FindLibrarySymbol(LibraryHandle library, const char* name);

// Unloads a library (nothing for null). Everything made from it must be gone by then.
void UnloadDynamicLibrary(LibraryHandle library);

// The native path of the loaded file (program or library) that holds address; empty when none.
std::string GetLibraryPathOf(const void* address);

// A library loaded the first time one of its symbols is asked for, from the folder of the file
// (program or library) that holds anchor, else from fallbackPath when it is not empty; then never
// unloaded. For libraries that pull in large dependencies a game may never need.
class CLibraryOnDemand {
public:
  CLibraryOnDemand(const void* anchor, std::string name, std::string fallbackPath)
      : m_anchor(anchor), m_name(std::move(name)), m_fallbackPath(std::move(fallbackPath)) {}
  CLibraryOnDemand(const CLibraryOnDemand&) = delete;
  CLibraryOnDemand& operator=(const CLibraryOnDemand&) = delete;

  // The address of an exported symbol; null, with the reason in *error (when given), when the
  // library cannot be loaded or lacks the symbol. Any thread.
  void* Find(const char* symbol, std::string* error);

private:
  const void* m_anchor;
  std::string m_name;
  std::string m_fallbackPath;
  std::once_flag m_once;
  LibraryHandle m_handle = nullptr;
  std::string m_failure;  // every load attempt's reason, when none succeeded
};

// The loader's text about the last failure of this thread (empty when there was none).
std::string LastDynamicLibraryError();

}  // namespace Qor::Platform
