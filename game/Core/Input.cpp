/*
 * Turns the keyboard and joypad device states into per-pad logical button states once per poll.
 * Poll copies the current states to the previous ones, reads the devices, then fills the states
 * from the configurations and the extra key bindings. The pressed, held and released queries
 * compare the two polls. The repeat query keeps its own timing per button on the clock.
 */
#include "game/Core/Input.h"

#include <cstring>

#include "game/Core/SteadyClock.h"

namespace Qor {
namespace {

// Pad 1's keyboard keys before "Game.ini" is read: the arrows, Z, X, left Shift, right Ctrl,
// A, S, D, F, Q, W, E, R.
constexpr uint8_t kDefaultKeys[kLogicalButtonCount] = {0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D, 0x2A, 0x9D,
                                                        0x1E, 0x1F, 0x20, 0x21, 0x10, 0x11, 0x12, 0x13};

constexpr int32_t kStickThreshold = 500;

bool QueryPressed(CInput& input, uint32_t button, uint32_t pad) { return input.IsPressed(button, pad); }
bool QueryHeld(CInput& input, uint32_t button, uint32_t pad) { return input.IsHeld(button, pad); }
bool QueryReleased(CInput& input, uint32_t button, uint32_t pad) { return input.IsReleased(button, pad); }
bool QueryRepeated(CInput& input, uint32_t button, uint32_t pad) { return input.IsRepeated(button, pad); }

}  // namespace

const CInput::KeyQuery CInput::KeyQueryTable[4] = {QueryPressed, QueryHeld, QueryReleased, QueryRepeated};

// With a root, the device goes back through it; without one, it is unacquired and released
// directly.
void CInput::CInput_Deleter::operator()(IDIDevice* device) const {
  if (device == nullptr) return;
  if (root != nullptr) {
    root->ReleaseDevice(&device);
  } else {
    device->Unacquire();
    device->Release();
  }
}

// Only pad 1's configuration gets defaults, all on device 0, the keyboard; pads 2 to 4 stay
// zeroed.
CInput::CInput(IQorDI* root) : m_clock(SteadyMilliseconds) {
  m_root.Adopt(root);
  for (uint32_t b = 0; b < kLogicalButtonCount; ++b) m_config[0][b] = KeyAssign {0, kDefaultKeys[b]};
}

CInput::~CInput() {
  ReleaseDevices();
  if (m_root) m_root->Uninitialize();
  m_root.Reset();
}

// pop_back destroys the devices in the reverse of their emplace order.
void CInput::ReleaseDevices() {
  // Joypads first, the keyboard last: the reverse of their creation.
  while (!m_devices.empty()) m_devices.pop_back();
}

// Devices are released first so that a second Init starts again; a joypad that fails to open is
// skipped, so the joypad slots follow the order of success.
bool CInput::Init(void* instance) {
  if (!m_root) return false;
  ReleaseDevices();
  if (!m_root->Initialize(instance)) return false;
  IDIDevice* keyboard = nullptr;
  if (!m_root->CreateKeyboard(&keyboard) || keyboard == nullptr) return false;
  m_devices.emplace_back(keyboard, CInput_Deleter {m_root.Get()});
  m_keyboard.fill(0);
  m_bindings.fill(KeyBinding {});
  m_joyStates = {};
  for (uint32_t i = 0; i < kUsedJoypads; ++i) {
    IDIDevice* joypad = nullptr;
    if (m_root->CreateJoypad(i, &joypad) && joypad != nullptr) {
      m_devices.emplace_back(joypad, CInput_Deleter {m_root.Get()});
    }
  }
  return true;
}

void CInput::ClearStates() {
  m_keyboard.fill(0);
  for (auto& controls : m_joyControls) controls.fill(0);
  for (auto& pad : m_current) pad.fill(0);
}

void CInput::Poll() {
  // The copy comes before the foreground check, so a button held when focus goes reads as released
  // on the next poll.
  m_previous = m_current;
  if (!m_foreground || !m_foreground()) {
    ClearStates();
    return;
  }

  // A failed read keeps the last state in the buffers.
  if (!m_devices.empty()) m_devices[0]->GetDeviceState(kKeyboardStateSize, m_keyboard.data());

  // Device 0 is the keyboard; devices 1 to 4 fill joypad slots 0 to 3.
  for (size_t d = 1; d < m_devices.size() && d <= kUsedJoypads; ++d) {
    IDIDevice* device = m_devices[d].get();
    JoyState& state = m_joyStates[d - 1];
    device->Poll();
    device->GetDeviceState(sizeof(JoyState), &state);
    auto& controls = m_joyControls[d - 1];
    // An axis counts only beyond the threshold: lY = -600 sets control 0 (up), while lY = 300 sets
    // neither up nor down.
    controls[0] = state.lY < -kStickThreshold;
    controls[1] = state.lY > kStickThreshold;
    controls[2] = state.lX < -kStickThreshold;
    controls[3] = state.lX > kStickThreshold;
    for (uint32_t b = 0; b < 32; ++b) controls[4 + b] = (state.rgbButtons[b] & 0x80) != 0;
  }

  // Pad 0 is skipped and so stays up; configuration index pad-1 serves pad.
  for (uint32_t pad = 1; pad < kPadCount; ++pad) {
    for (uint32_t b = 0; b < kLogicalButtonCount; ++b) {
      const KeyAssign& assign = m_config[pad - 1][b];
      bool down = false;
      if (assign.device == 0) {
        down = (m_keyboard[assign.code] & 0x80) != 0;
      } else if (assign.device <= kUsedJoypads && assign.code < kJoypadControlCount) {
        // A joypad that was never opened reads its zeroed controls: never down.
        down = m_joyControls[assign.device - 1][assign.code] != 0;
      }
      m_current[pad][b] = down;
    }
  }

  // Extra bindings can only set a button down, on top of the configurations: after BindKey(2, 5,
  // code), that key held sets pad 2's button 5 even when the configuration leaves it up.
  for (uint32_t code = 0; code < kKeyboardStateSize; ++code) {
    const KeyBinding& binding = m_bindings[code];
    if (binding.pad == 0) continue;
    if (m_keyboard[code] & 0x80) m_current[binding.pad][binding.button] = 1;
  }
}

bool CInput::IsPressed(uint32_t button, uint32_t pad) const {
  return IsValid(button, pad) && m_current[pad][button] && !m_previous[pad][button];
}

bool CInput::IsHeld(uint32_t button, uint32_t pad) const { return IsValid(button, pad) && m_current[pad][button]; }

bool CInput::IsReleased(uint32_t button, uint32_t pad) const {
  return IsValid(button, pad) && !m_current[pad][button] && m_previous[pad][button];
}

// The timing advances only when this is asked. Asked each poll while held from t=1000, it is true
// at 1000, then first at or after 1512, then at 1576, 1640 and so on; the unsigned subtraction
// stays right across the clock's wrap.
bool CInput::IsRepeated(uint32_t button, uint32_t pad) {
  if (!IsValid(button, pad)) return false;
  uint32_t now = m_clock();
  RepeatState& repeat = m_repeat[pad][button];
  if (!m_current[pad][button]) {
    repeat.stage = 0;
    return false;
  }
  switch (repeat.stage) {
    case 0:
      repeat.time = now;
      repeat.stage = 1;
      return true;
    case 1:
      if (now - repeat.time < kRepeatDelayMs) return false;
      repeat.time = now;
      repeat.stage = 2;
      return true;
    default:
      if (now - repeat.time < kRepeatIntervalMs) return false;
      repeat.time = now;
      return true;
  }
}

// A mode outside 0 to 3 answers false rather than indexing past the table.
bool CInput::Query(KeyMode mode, uint32_t button, uint32_t pad) {
  auto index = static_cast<uint32_t>(mode);
  if (index >= 4) return false;
  return KeyQueryTable[index](*this, button, pad);
}

// Pad 0, pads above 4, buttons above 15 and key codes outside the state size are ignored.
void CInput::BindKey(uint32_t pad, uint32_t button, uint32_t keyCode) {
  if (pad < 1 || pad > kUsedJoypads || button >= kLogicalButtonCount || keyCode >= kKeyboardStateSize) return;
  m_bindings[keyCode] = KeyBinding {static_cast<uint8_t>(pad), static_cast<uint8_t>(button)};
}

void CInput::ClearKeyBinding(uint32_t keyCode) {
  if (keyCode < kKeyboardStateSize) m_bindings[keyCode] = KeyBinding {};
}

// A null clock falls back to the steady millisecond clock.
void CInput::SetClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(SteadyMilliseconds); }

// Until a query is set, Poll treats the window as not in the foreground and clears every state.
void CInput::SetForegroundQuery(ForegroundQuery query) { m_foreground = std::move(query); }

}  // namespace Qor
