// The two exports of the windowing-system module.
#include <cstring>
#include <new>

#include "modules/windows/QorWin.h"

// Only the module id is answered; any other id, or a failed allocation, gives null.
extern "C" QOR_EXPORT Qor::IQorInterface* CreateObject(const Qor::QorGUID* id) {
  if (!Qor::IsSameGUID(id, Qor::IID_QorModule)) return nullptr;
  return new (std::nothrow) Qor::CQorWin();
}

extern "C" QOR_EXPORT void GetDLLVersion(char* buffer) {
  // Copies all sizeof bytes of the version constant.
  if (buffer != nullptr) std::memcpy(buffer, Qor::kModuleVersion, sizeof Qor::kModuleVersion);
}
