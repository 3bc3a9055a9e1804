// A DirectInput root with a keyboard only, whose key states the test sets, for driving
// Qor::CInput (the keys are seen at the next Poll).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/Core/Input.h"
#include "interfaces/IQorDI.h"

namespace QorTest {

// A DirectInput root whose one device is a keyboard reporting `keys` as they are at each read
// (0x80 down). The caller keeps `keys` alive for as long as the root and its devices live.
Qor::IQorDI* NewKeyboardRoot(const std::array<uint8_t, 256>& keys);

class FakeKeyboard {
public:
  // Builds and initialises the input object (the program's singleton) over the fake keyboard;
  // the window counts as in the foreground.
  FakeKeyboard();
  ~FakeKeyboard();
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;

  // A DirectInput key code down or up from the next poll on.
  void Key(uint8_t code, bool down) { m_keys[code] = down ? 0x80 : 0; }
  void ReleaseAll() { m_keys.fill(0); }
  void Poll() { m_input->Poll(); }
  Qor::CInput& Input() { return *m_input; }

private:
  std::array<uint8_t, 256> m_keys {};
  std::unique_ptr<Qor::CInput> m_input;
};

}  // namespace QorTest
