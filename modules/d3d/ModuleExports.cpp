// The two exports every engine module answers.
#include <cstring>
#include <new>

#include "interfaces/QorModule.h"
#include "modules/d3d/QorD3D.h"

extern "C" {

QOR_EXPORT Qor::IQorInterface* CreateObject(const Qor::QorGUID* id) {
  if (!Qor::IsSameGUID(id, Qor::IID_QorModule)) return nullptr;
  return new (std::nothrow) Qor::CQorD3D();
}

// Writes the version text and its NUL (8 bytes); the rest of the caller's buffer is untouched.
QOR_EXPORT void GetDLLVersion(char* buffer) {
  if (buffer != nullptr) std::memcpy(buffer, Qor::kModuleVersion, sizeof Qor::kModuleVersion);
}
}
