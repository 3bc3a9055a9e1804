// Shared libraries of native code loaded at run time (the engine modules and the plug-ins).
// This is the one place that asks the system's dynamic loader for a library or a symbol.
#pragma once

#include <string>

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

// Loads the library file `name` from the folder of the file (program or library) that holds
// anchor, else from fallbackPath when it is not empty. Null, with every attempt's reason in
// *error (when given), when neither loads.
LibraryHandle LoadLibraryBeside(const void* anchor, const std::string& name, const std::string& fallbackPath,
                                std::string* error);

// The loader's text about the last failure of this thread (empty when there was none).
std::string LastDynamicLibraryError();

}  // namespace Qor::Platform
