// The exports every plug-in library has, whatever its kind. The program registers a plug-in
// under the file type its information record names and makes one instance per opened file:
// an IGraphicsPlugin for graphics, an ISoundReader for sound, an IFilterPlugin for video.
#pragma once

#include <cstdint>

#include "interfaces/QorModule.h"

namespace Qor {

// What GetPluginInfo fills: both texts NUL-terminated, the rest of each field zero.
struct PluginInfo {
  char extension[16];    // the file type handled, without dot ("avd")
  char description[256];  // a text for the user
};
static_assert(sizeof(PluginInfo) == 272);

// A new instance (count one) of the plug-in's interface, stored through out and returned
// (null through out when none can be made).
using CreatePluginInstanceFunc = IQorInterface* (*)(IQorInterface** out);
// Fills the whole record.
using GetPluginInfoFunc = void (*)(PluginInfo* out);
using GetPluginVersionFunc = float (*)();
// Copies the plug-in's copyright text and its NUL into the caller's buffer.
using GetCopyrightInfoFunc = void (*)(char* out);

}  // namespace Qor
