// The input module's root: opens the input service and hands out devices.
#pragma once

#include <memory>

#include "interfaces/IQorDI.h"
#include "platform/input/InputService.h"

namespace Qor {

class CQorDI : public CQorObject<IQorDI> {
public:
  CQorDI() = default;

  void* GetDirectInput() override { return m_service.get(); }
  bool Initialize(void* instance) override;
  void Uninitialize() override;
  bool CreateKeyboard(IDIDevice** out) override;
  bool CreateJoypad(uint32_t index, IDIDevice** out) override;
  void ReleaseDevice(IDIDevice** device) override;
  ~CQorDI() override;

private:
  // Devices share the service, so that one given back late never reads a closed service.
  std::shared_ptr<Platform::InputService> m_service;
};

}  // namespace Qor
