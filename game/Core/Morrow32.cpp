/*
 * Binds and releases the optional outside module, keeping its library handle and its object in the
 * CCommon singleton so that loading and unloading share them. LoadMorrow32 reuses a library
 * already held, and any failure after loading unloads that library again and clears the handle.
 * UnloadMorrow32 detaches and releases the object before unloading the library its code lives in.
 */
#include "game/Core/Morrow32.h"

#include "game/Core/Common.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/DiskFile.h"

namespace Qor {

void LoadMorrow32(const std::string& absolutePath, void* window) {
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr) return;
  if (common->morrowLibrary == nullptr) {
    // Loaded by absolute path only: never through the library search path.
    if (absolutePath.empty() || absolutePath.front() != '/' || !Platform::NativePathExists(absolutePath)) return;
    common->morrowLibrary = Platform::LoadDynamicLibrary(absolutePath);
    if (common->morrowLibrary == nullptr) return;
  }
  auto create = reinterpret_cast<Morrow32CreateObjectFunc>(
      Platform::FindLibrarySymbol(common->morrowLibrary, "CreateObject"));
  // A library without the export is dropped, so a later call loads the file afresh instead of
  // reusing a handle that can make nothing.
  if (create == nullptr) {
    Platform::UnloadDynamicLibrary(common->morrowLibrary);
    common->morrowLibrary = nullptr;
    return;
  }
  common->morrowObject.Adopt(create(IID_Morrow32));
  if (!common->morrowObject) {
    Platform::UnloadDynamicLibrary(common->morrowLibrary);
    common->morrowLibrary = nullptr;
    return;
  }
  static_cast<IMorrow32*>(common->morrowObject.Get())->Attach(window);
}

void UnloadMorrow32() {
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr) return;
  if (common->morrowObject) {
    // Detach comes before Reset, while the object still holds its reference.
    static_cast<IMorrow32*>(common->morrowObject.Get())->Detach();
    common->morrowObject.Reset();
  }
  if (common->morrowLibrary != nullptr) {
    Platform::UnloadDynamicLibrary(common->morrowLibrary);
    common->morrowLibrary = nullptr;
  }
}

}  // namespace Qor
