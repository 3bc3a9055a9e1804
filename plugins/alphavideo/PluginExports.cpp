// The exports every plug-in library has: the instance factory, the information record, the
// version and the copyright text.
#include <cstring>
#include <new>

#include "interfaces/IPlugin.h"
#include "interfaces/QorModule.h"
#include "plugins/alphavideo/LumvidFilter.h"

namespace {
constexpr char kExtension[] = "avd";
constexpr char kDescription[] = "Alpha Video Data(*.avd)";
constexpr char kCopyright[] = "Copyright (C) Lumvid Project";
// 28 characters plus the NUL, which is exactly what GetCopyrightInfo copies, so its buffer must
// hold 29 bytes.
static_assert(sizeof kCopyright == 29);
}  // namespace

extern "C" {

QOR_EXPORT Qor::IQorInterface* CreatePluginInstance(Qor::IQorInterface** out) {
  Qor::IQorInterface* instance = new (std::nothrow) Qor::CLumvidPlugin();
  // With nothrow new, a failed allocation yields null both here and in the return value.
  if (out != nullptr) *out = instance;
  return instance;
}

QOR_EXPORT void GetPluginInfo(Qor::PluginInfo* out) {
  if (out == nullptr) return;
  // The record is zeroed so every byte past the copied strings reads as zero.
  std::memset(out, 0, sizeof *out);
  // sizeof counts the terminating NUL, so the copied text stays terminated.
  std::memcpy(out->extension, kExtension, sizeof kExtension);
  std::memcpy(out->description, kDescription, sizeof kDescription);
}

QOR_EXPORT float GetPluginVersion() { return 1.4f; }

QOR_EXPORT void GetCopyrightInfo(char* out) {
  if (out != nullptr) std::memcpy(out, kCopyright, sizeof kCopyright);
}
}
