/*
 * Finds, loads and unloads the debugger library by absolute path and looks up its entry points by
 * name. PathIn builds a path only from an absolute folder and IsPresent checks that file exists.
 * LoadAndInitialize drops any earlier library first and keeps a handle only once tavdInitialize is
 * found, while GetSetGlobalTracer looks its symbol up on each call.
 */
#include "game/Core/TavDebugger.h"

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/DiskFile.h"

namespace Qor {

CTavDebugger::~CTavDebugger() { Unload(); }

std::string CTavDebugger::PathIn(const std::string& folder) {
  // For example, "/opt/game" and "/opt/game/" both give "/opt/game/TavDebugger.so", and "game"
  // gives an empty path.
  if (folder.empty() || folder.front() != '/') return {};
  return folder.back() == '/' ? folder + kFileName : folder + "/" + kFileName;
}

bool CTavDebugger::IsPresent(const std::string& folder) {
  std::string path = PathIn(folder);
  return !path.empty() && Platform::NativePathExists(path);
}

bool CTavDebugger::LoadAndInitialize(const std::string& absolutePath) {
  // Unloading first means a failed load returns with nothing loaded.
  Unload();
  // A path with a "/" is never looked up on the search path.
  if (absolutePath.empty() || absolutePath.front() != '/') return false;
  void* library = Platform::LoadDynamicLibrary(absolutePath);
  if (library == nullptr) return false;
  auto initialize = reinterpret_cast<void (*)()>(Platform::FindLibrarySymbol(library, "tavdInitialize"));
  if (initialize == nullptr) {
    Platform::UnloadDynamicLibrary(library);
    return false;
  }
  // The handle is kept only after tavdInitialize is found, so IsLoaded means the library has it.
  m_library = library;
  initialize();
  return true;
}

TavdSetGlobalTracerFunc CTavDebugger::GetSetGlobalTracer() const {
  if (m_library == nullptr) return nullptr;
  return reinterpret_cast<TavdSetGlobalTracerFunc>(Platform::FindLibrarySymbol(m_library, "tavdSetGlobalTracer"));
}

void CTavDebugger::Unload() {
  Platform::UnloadDynamicLibrary(m_library);
  m_library = nullptr;
}

}  // namespace Qor
