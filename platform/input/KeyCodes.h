// Keyboard codes: the window system's scancodes (positions on a USB keyboard) mapped to the
// DirectInput key codes that games store in their settings (PC set-1 scan codes, extended
// keys with 0x80 set).
#pragma once

#include <cstdint>

namespace Qor::Platform {

// The DirectInput key code of an SDL scancode; 0 for keys that have none.
uint8_t ScancodeToKeyCode(int sdlScancode);

// The number of SDL scancodes the table covers (scancodes at or above it map to 0).
int ScancodeTableSize();

}  // namespace Qor::Platform
