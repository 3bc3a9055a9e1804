// The four key configurations of "Game.ini": for each pad (1 to 4) and each of its sixteen
// logical buttons (UP, DOWN, LEFT, RIGHT, BTN1 to BTN12), the device (0 the keyboard, 1 to 4 a
// joypad) and the code (a DirectInput key code, or a joypad button or axis code below 36).
// Settings fill it; the input object maps the devices' state through it.
#pragma once

#include <array>
#include <cstdint>

namespace Qor {

inline constexpr int kKeyConfigCount = 4;
inline constexpr int kLogicalButtonCount = 16;

struct KeyAssign {
  uint8_t device = 0;
  uint8_t code = 0;
};

using KeyConfigTable = std::array<std::array<KeyAssign, kLogicalButtonCount>, kKeyConfigCount>;

}  // namespace Qor
