// The input module QorDI6: it opens the input service of the process and hands out
// ready-to-read devices, a keyboard and game controllers (joypads). The program reads the
// devices itself once per frame and gives them back through the module.
//
// A keyboard's state is 256 bytes indexed by DirectInput key codes (PC set-1 scan codes,
// extended keys with 0x80 set: Up 0xC8, Down 0xD0, Left 0xCB, Right 0xCD); bit 7 of a byte is
// set while the key is down. A joypad's state is a JoyState record: axes scaled to -1000..1000
// (0 at rest), point-of-view hats in hundredths of a degree clockwise from north (0xFFFFFFFF
// when centred), button bytes with bit 7 set while down.
//
// The states are snapshots that the main thread keeps from the window system's events; a
// device read on another thread copies the latest snapshot under a lock.
#pragma once

#include <cstdint>

#include "interfaces/QorModule.h"

namespace Qor {

inline constexpr uint32_t kKeyboardStateSize = 256;
inline constexpr uint32_t kMaxJoypads = 16;
inline constexpr uint32_t kJoypadButtons = 128;
inline constexpr int32_t kJoyAxisMin = -1000;
inline constexpr int32_t kJoyAxisMax = 1000;
inline constexpr uint32_t kJoyPovCentred = 0xFFFFFFFFu;

// The extended joystick state, 272 bytes in the layout games and tools know from DirectInput.
// Velocity, acceleration and force fields are never filled (always 0).
struct JoyState {
  int32_t lX, lY, lZ;       // first stick (X, Y) and third axis
  int32_t lRx, lRy, lRz;    // rotations: the second stick and triggers on most pads
  int32_t rglSlider[2];
  uint32_t rgdwPOV[4];
  uint8_t rgbButtons[kJoypadButtons];
  int32_t lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  int32_t rglVSlider[2];
  int32_t lAX, lAY, lAZ, lARx, lARy, lARz;
  int32_t rglASlider[2];
  int32_t lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  int32_t rglFSlider[2];
};
static_assert(sizeof(JoyState) == 272);

// What kind of device an IDIDevice is.
enum DIDeviceKind : int32_t {
  DI_DEVICE_KEYBOARD = 0,
  DI_DEVICE_JOYPAD = 1,
};

// One input device. It is ready to read when the module hands it out (acquired).
class IDIDevice : public IQorInterface {
public:
  virtual int32_t GetKind() = 0;
  // Acquire starts delivering state, Unacquire stops (state reads then fail).
  virtual bool Acquire() = 0;
  virtual bool Unacquire() = 0;
  // Brings the snapshot up to date (joypads); true for a keyboard.
  virtual bool Poll() = 0;
  // Copies the device's state: size must be kKeyboardStateSize for a keyboard and
  // sizeof(JoyState) for a joypad. False (nothing written) for another size, a null buffer,
  // an unacquired device or a joypad that was unplugged (its buffer is then left as it was).
  virtual bool GetDeviceState(uint32_t size, void* data) = 0;
  // The device's product name (UTF-8) into the caller's buffer, cut to fit; false when
  // size is 0 or data is null.
  virtual bool GetName(char* buffer, uint32_t size) = 0;

protected:
  ~IDIDevice() = default;
};

// The module's root object.
class IQorDI : public IQorInterface {
public:
  // The input service while initialised (no reference added), else null. Opaque to callers:
  // only its being null or not means something.
  virtual void* GetDirectInput() = 0;
  // Opens the input service (the instance is not used; pass null). A second call replaces the
  // service. False when the service cannot be opened.
  virtual bool Initialize(void* instance) = 0;
  // Closes the service. Devices must have been given back first.
  virtual void Uninitialize() = 0;
  // A new acquired keyboard device (count 1) through out. False without the service.
  virtual bool CreateKeyboard(IDIDevice** out) = 0;
  // A new acquired device (count 1) for the index-th attached game controller (0 is the
  // first, in order of attachment). False without the service, for an index above 15, or
  // when fewer controllers are attached. The module keeps no reference on the device.
  virtual bool CreateJoypad(uint32_t index, IDIDevice** out) = 0;
  // Gives a device back: unacquires and releases *device and sets it to null (nothing when
  // device or *device is null).
  virtual void ReleaseDevice(IDIDevice** device) = 0;

protected:
  ~IQorDI() = default;
};

}  // namespace Qor
