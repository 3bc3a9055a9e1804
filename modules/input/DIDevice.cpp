/*
 * Wraps the shared input service as one keyboard device and per-slot joypad devices. A device must
 * be acquired before GetDeviceState copies anything. The keyboard copies the service's key bytes
 * as they stand; the joypad turns the service's snapshot of its slot into a JoyState. Names come
 * back through CopyName, which cuts them to the caller's buffer, and a joypad closes its slot in
 * the service when it is destroyed.
 */
#include "modules/input/DIDevice.h"

#include <algorithm>
#include <cstring>

namespace Qor {

bool CopyName(const std::string& name, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  // One byte is kept for the terminator: for "Keyboard" (8 characters) and size 5, four characters
  // are copied and buffer[4] becomes NUL.
  size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return true;
}

CDIKeyboard::CDIKeyboard(std::shared_ptr<Platform::InputService> service) : m_service(std::move(service)) {}

CDIKeyboard::~CDIKeyboard() = default;

bool CDIKeyboard::Acquire() {
  m_acquired = true;
  return true;
}

bool CDIKeyboard::Unacquire() {
  bool was = m_acquired;
  m_acquired = false;
  return was;
}

bool CDIKeyboard::GetDeviceState(uint32_t size, void* data) {
  // The caller's size must equal kKeyboardStateSize exactly; a smaller or larger buffer is
  // refused, not partly filled.
  if (!m_acquired || data == nullptr || size != kKeyboardStateSize) return false;
  m_service->CopyKeyboard(static_cast<uint8_t*>(data));
  return true;
}

bool CDIKeyboard::GetName(char* buffer, uint32_t size) { return CopyName("Keyboard", buffer, size); }

CDIJoypad::CDIJoypad(std::shared_ptr<Platform::InputService> service, int slot)
    : m_service(std::move(service)), m_slot(slot) {}

// The slot was opened by CQorDI::CreateJoypad, so the device gives it back when it goes.
CDIJoypad::~CDIJoypad() { m_service->CloseJoypad(m_slot); }

bool CDIJoypad::Acquire() {
  m_acquired = true;
  return true;
}

bool CDIJoypad::Unacquire() {
  bool was = m_acquired;
  m_acquired = false;
  return was;
}

bool CDIJoypad::Poll() {
  // The snapshot is read only to learn whether the slot still answers, and is then thrown away.
  Platform::JoypadSnapshot probe;
  return m_acquired && m_service->CopyJoypad(m_slot, probe);
}

bool CDIJoypad::GetDeviceState(uint32_t size, void* data) {
  if (!m_acquired || data == nullptr || size != sizeof(JoyState)) return false;
  Platform::JoypadSnapshot snapshot;
  if (!m_service->CopyJoypad(m_slot, snapshot)) return false;
  // Zero-initialized, so every field not set below reads 0; axes 0 to 5 fill the three axes and
  // three rotations, and 6 and 7 the two sliders.
  JoyState state {};
  state.lX = snapshot.axes[0];
  state.lY = snapshot.axes[1];
  state.lZ = snapshot.axes[2];
  state.lRx = snapshot.axes[3];
  state.lRy = snapshot.axes[4];
  state.lRz = snapshot.axes[5];
  state.rglSlider[0] = snapshot.axes[6];
  state.rglSlider[1] = snapshot.axes[7];
  for (size_t h = 0; h < 4; ++h) state.rgdwPOV[h] = snapshot.hats[h];
  // Exactly sizeof rgbButtons bytes are taken from the front of the snapshot's buttons.
  std::memcpy(state.rgbButtons, snapshot.buttons.data(), sizeof state.rgbButtons);
  std::memcpy(data, &state, sizeof state);
  return true;
}

bool CDIJoypad::GetName(char* buffer, uint32_t size) { return CopyName(m_service->JoypadName(m_slot), buffer, size); }

}  // namespace Qor
