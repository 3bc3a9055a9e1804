// The input module's devices: the keyboard and the joypads, each reading the snapshots that
// the input service keeps.
#pragma once

#include <memory>

#include "interfaces/IQorDI.h"
#include "platform/input/InputService.h"

namespace Qor {

class CDIKeyboard : public CQorObject<IDIDevice> {
public:
  explicit CDIKeyboard(std::shared_ptr<Platform::InputService> service);

  int32_t GetKind() override { return DI_DEVICE_KEYBOARD; }
  bool Acquire() override;
  bool Unacquire() override;
  bool Poll() override { return true; }
  bool GetDeviceState(uint32_t size, void* data) override;
  bool GetName(char* buffer, uint32_t size) override;
  ~CDIKeyboard() override;

private:
  std::shared_ptr<Platform::InputService> m_service;
  bool m_acquired = false;
};

class CDIJoypad : public CQorObject<IDIDevice> {
public:
  CDIJoypad(std::shared_ptr<Platform::InputService> service, int slot);

  int32_t GetKind() override { return DI_DEVICE_JOYPAD; }
  bool Acquire() override;
  bool Unacquire() override;
  bool Poll() override;
  bool GetDeviceState(uint32_t size, void* data) override;
  bool GetName(char* buffer, uint32_t size) override;
  ~CDIJoypad() override;

private:
  std::shared_ptr<Platform::InputService> m_service;
  int m_slot;
  bool m_acquired = false;
};

// Copies text into a caller's buffer, cut to fit and NUL-terminated.
bool CopyName(const std::string& name, char* buffer, uint32_t size);

}  // namespace Qor
