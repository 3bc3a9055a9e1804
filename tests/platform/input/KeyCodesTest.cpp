// The scancode table: the keys that "Game.ini" uses by default, the keys the program reads
// itself, and the keys of a Japanese keyboard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "platform/input/KeyCodes.h"

namespace {

using Qor::Platform::ScancodeToKeyCode;

TEST(KeyCodesTest, GameIniDefaultsAndProgramKeys) {
  struct Case {
    SDL_Scancode scancode;
    uint8_t code;
  };
  const Case cases[] = {
      // Pad 1's default configuration: arrows, Z X C V, A S D F, Q W E R, and the program's own
      // BTN3 and BTN4 defaults (left Shift, right Ctrl).
      {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
      {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
      {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RCTRL, 0x9D},
      // The debug and reset keys, and L.
      {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_L, 0x26},
      // Common others: Escape, Return, Space, digits, keypad Enter, right Alt, the Japanese keys.
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScancodeToKeyCode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(KeyCodesTest, UnknownAndOutOfRange) {
  EXPECT_EQ(ScancodeToKeyCode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(ScancodeToKeyCode(-1), 0);
  EXPECT_EQ(ScancodeToKeyCode(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(ScancodeToKeyCode(100000), 0);
}

TEST(KeyCodesTest, KeysOfOneKeyboardNeverShareACode) {
  // Keys that sit on one keyboard at once must stay apart (the ISO "#" key and the US
  // backslash share their place and code; the two mute keys are one key).
  std::set<uint8_t> seen;
  for (int s = 0; s < Qor::Platform::ScancodeTableSize(); ++s) {
    if (s == SDL_SCANCODE_NONUSHASH || s == SDL_SCANCODE_AUDIOMUTE) continue;
    uint8_t code = ScancodeToKeyCode(s);
    if (code == 0) continue;
    EXPECT_TRUE(seen.insert(code).second) << "code 0x" << std::hex << int(code) << " twice ("
                                          << SDL_GetScancodeName(static_cast<SDL_Scancode>(s)) << ")";
  }
}

}  // namespace
