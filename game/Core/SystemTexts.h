// The system's own texts by name (Qor::Texts::kErrorTitle...), as the bytes the program writes.
// The table with each text's readable form is game/Core/SystemTexts.def.
#pragma once

namespace Qor::Texts {

#define QOR_TEXT(name, readable, bytes) inline constexpr char name[] = bytes;
#include "game/Core/SystemTexts.def"
#undef QOR_TEXT

}  // namespace Qor::Texts
