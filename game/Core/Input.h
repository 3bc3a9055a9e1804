// The input object: the keyboard and up to four joypads turned into four pads (1 to 4) of
// sixteen logical buttons (0 UP, 1 DOWN, 2 LEFT, 3 RIGHT, 4 BTN1 ... 15 BTN12), through the key
// configurations of "Game.ini" and the extra keyboard bindings that scripts make. It is polled
// once per frame on the game thread and answers four kinds of queries: pressed, held,
// released and repeating. While the program's window is not in the foreground every state
// reads as up (a button held at that moment reports released once).
//
// Pad 0 exists and never reports anything; the engine itself asks pad 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/Core/KeyConfig.h"
#include "game/Core/Singleton.h"
#include "interfaces/IQorDI.h"
#include "interfaces/QorPtr.h"

namespace Qor {

// The query kinds of the script system's key commands.
enum class KeyMode : int32_t {
  Pressed = 0,   // down at this poll, up at the previous one
  Held = 1,      // down at this poll
  Released = 2,  // up at this poll, down at the previous one
  Repeat = 3,    // first press, then after 512 ms, then every 64 ms
};

// Logical buttons.
enum LogicalButton : uint32_t {
  BUTTON_UP = 0,
  BUTTON_DOWN = 1,
  BUTTON_LEFT = 2,
  BUTTON_RIGHT = 3,
  BUTTON_1 = 4,  // BTN1 .. BTN12 are 4 .. 15
};

// Joypad control codes of a configuration: 0 up, 1 down, 2 left, 3 right (first stick),
// 4 + b the joypad's button b (0 to 31).
inline constexpr uint32_t kJoypadControlCount = 36;
inline constexpr uint32_t kPadCount = 5;  // pad 0 (never down) and pads 1 to 4
inline constexpr uint32_t kUsedJoypads = 4;
inline constexpr uint32_t kRepeatDelayMs = 512;
inline constexpr uint32_t kRepeatIntervalMs = 64;

// DirectInput key codes the program itself reads from the keyboard state.
inline constexpr uint8_t DIK_F2 = 0x3C;
inline constexpr uint8_t DIK_F3 = 0x3D;
inline constexpr uint8_t DIK_F4 = 0x3E;
inline constexpr uint8_t DIK_F12 = 0x58;
inline constexpr uint8_t DIK_L = 0x26;

class CInput : public singleton<CInput> {
public:
  // A millisecond clock that wraps at 2^32 (the repeat timing reads it).
  using Clock = std::function<uint32_t()>;
  // Whether the program's window is the foreground window.
  using ForegroundQuery = std::function<bool()>;
  // The query operations by KeyMode.
  using KeyQuery = bool (*)(CInput& input, uint32_t button, uint32_t pad);
  static const KeyQuery KeyQueryTable[4];

  // Takes over the one reference of the module root (null is allowed: Init then fails).
  explicit CInput(IQorDI* root);
  // Gives every device back, closes the input service and releases the root.
  virtual ~CInput();
  CInput(const CInput&) = delete;
  CInput& operator=(const CInput&) = delete;

  // Opens the input service and the keyboard (false when either fails), clears the states and
  // opens joypads 0 to 3 as far as they exist (joypad numbers 1 to 4 in order of success).
  bool Init(void* instance = nullptr);

  // Once per frame, game thread.
  void Poll();

  bool IsPressed(uint32_t button, uint32_t pad) const;
  bool IsHeld(uint32_t button, uint32_t pad) const;
  bool IsReleased(uint32_t button, uint32_t pad) const;
  // Advances the button's repeat stage on the clock: true at the first press, again once the
  // button has been held 512 ms, then every 64 ms.
  bool IsRepeated(uint32_t button, uint32_t pad);
  bool Query(KeyMode mode, uint32_t button, uint32_t pad);

  // An extra binding of a DirectInput key code to a pad's button, in addition to the
  // configurations; only pads 1 to 4 and buttons 0 to 15 are stored.
  void BindKey(uint32_t pad, uint32_t button, uint32_t keyCode);
  // Removes the extra binding of a key code (the key then drives only its configurations).
  void ClearKeyBinding(uint32_t keyCode);

  // The four configurations (index 0 is pad 1). The constructor sets the program's defaults:
  // pad 1 on the keyboard, pads 2 to 4 all zero; "Game.ini" then replaces what it names.
  const KeyConfigTable& GetKeyConfig() const { return m_config; }
  void SetKeyConfig(const KeyConfigTable& config) { m_config = config; }

  // The keyboard state of the last poll (256 bytes, bit 7 = down).
  const uint8_t* GetKeyboardState() const { return m_keyboard.data(); }
  bool IsKeyDown(uint8_t code) const { return (m_keyboard[code] & 0x80) != 0; }

  // The keyboard plus the joypads that were opened.
  size_t GetDeviceCount() const { return m_devices.size(); }
  IQorDI* GetRoot() const { return m_root.Get(); }

  // Replaceable for tests and for the program's window.
  void SetClock(Clock clock);
  void SetForegroundQuery(ForegroundQuery query);

private:
  struct CInput_Deleter {
    IQorDI* root;
    void operator()(IDIDevice* device) const;
  };
  using DeviceOwner = std::unique_ptr<IDIDevice, CInput_Deleter>;

  struct RepeatState {
    uint8_t stage = 0;
    uint32_t time = 0;
  };

  bool IsValid(uint32_t button, uint32_t pad) const { return button < kLogicalButtonCount && pad < kPadCount; }
  void ClearStates();
  void ReleaseDevices();

  QorPtr<IQorDI> m_root;
  std::vector<DeviceOwner> m_devices;
  std::array<uint8_t, kKeyboardStateSize> m_keyboard {};
  struct KeyBinding {
    uint8_t pad = 0;
    uint8_t button = 0;
  };
  std::array<KeyBinding, kKeyboardStateSize> m_bindings {};
  std::array<JoyState, kUsedJoypads> m_joyStates {};
  std::array<std::array<uint8_t, kJoypadControlCount>, kUsedJoypads> m_joyControls {};
  KeyConfigTable m_config {};
  std::array<std::array<uint8_t, kLogicalButtonCount>, kPadCount> m_current {};
  std::array<std::array<uint8_t, kLogicalButtonCount>, kPadCount> m_previous {};
  std::array<std::array<RepeatState, kLogicalButtonCount>, kPadCount> m_repeat {};
  Clock m_clock;
  ForegroundQuery m_foreground;
};

}  // namespace Qor
