// The keyboard and joypad state of the process, kept by the thread that pumps the window
// system's events (the main thread) and copied, under a lock, by whoever reads it.
//
// The keyboard state is 256 bytes indexed by DirectInput key codes (KeyCodes.h), bit 7 set
// while the key is down; losing the window focus clears it. Joypads are the window system's
// joysticks (game controllers included) read raw: axes scaled to -1000..1000, hats in
// hundredths of a degree clockwise from north, buttons as bytes with bit 7 set while down.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

union SDL_Event;
struct _SDL_Joystick;

namespace Qor::Platform {

inline constexpr int kMaxOpenJoypads = 16;
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

struct JoypadSnapshot {
  std::array<int32_t, 8> axes {};
  std::array<uint32_t, 4> hats {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
  std::array<uint8_t, 128> buttons {};
};

// Scales a raw axis value (-32768..32767) to -1000..1000.
int32_t ScaleAxis(int16_t value);
// A hat position (SDL's direction bits) in hundredths of a degree, or kHatCentred.
uint32_t HatToAngle(uint8_t hat);

class InputService {
public:
  // Starts the joystick subsystem and watches the event stream. Null when it cannot start.
  static std::shared_ptr<InputService> Open();
  ~InputService();
  InputService(const InputService&) = delete;
  InputService& operator=(const InputService&) = delete;

  void CopyKeyboard(uint8_t* state256) const;

  // Attached joysticks, in order of attachment.
  int AttachedJoypadCount() const;
  // Opens the index-th attached joystick; returns its slot, or -1 (index out of range, no free
  // slot, or the joystick cannot be opened). Main thread.
  int OpenJoypad(int index);
  void CloseJoypad(int slot);
  // The latest snapshot of an open joypad; false (out untouched) when the slot is not open or
  // the joypad was unplugged.
  bool CopyJoypad(int slot, JoypadSnapshot& out) const;
  std::string JoypadName(int slot) const;

  // Applies one event as the event stream delivers it (also what the watch calls).
  void HandleEvent(const SDL_Event& event);

private:
  InputService() = default;
  static int Watch(void* self, SDL_Event* event);

  struct Slot {
    _SDL_Joystick* joystick = nullptr;
    int32_t instanceId = -1;
    bool attached = false;
    std::string name;
    JoypadSnapshot state;
  };

  mutable std::mutex m_mutex;
  std::array<uint8_t, 256> m_keyboard {};
  std::array<Slot, kMaxOpenJoypads> m_slots {};
  bool m_watching = false;
};

}  // namespace Qor::Platform
