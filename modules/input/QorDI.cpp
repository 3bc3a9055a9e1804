/*
 * Opens the platform input service at Initialize and creates keyboard and joypad devices that each
 * share a reference to it, already acquired when handed out. ReleaseDevice unacquires and releases
 * a device and nulls the caller's pointer. Uninitialize drops only this object's reference, so
 * devices still alive keep the service open.
 */
#include "modules/input/QorDI.h"

#include <new>

#include "modules/input/DIDevice.h"

namespace Qor {

CQorDI::~CQorDI() = default;

bool CQorDI::Initialize(void* /*instance*/) {
  // Any exception thrown while opening the service becomes a false return instead of leaving the
  // module.
  try {
    std::shared_ptr<Platform::InputService> service = Platform::InputService::Open();
    if (!service) return false;
    m_service = std::move(service);
    return true;
  } catch (...) {
    return false;
  }
}

void CQorDI::Uninitialize() { m_service.reset(); }

bool CQorDI::CreateKeyboard(IDIDevice** out) {
  if (!m_service || out == nullptr) return false;
  auto* keyboard = new (std::nothrow) CDIKeyboard(m_service);
  if (keyboard == nullptr) return false;
  keyboard->Acquire();
  *out = keyboard;
  return true;
}

bool CQorDI::CreateJoypad(uint32_t index, IDIDevice** out) {
  if (!m_service || out == nullptr || index >= kMaxJoypads) return false;
  // A negative slot means the service could not open that joypad.
  int slot = m_service->OpenJoypad(static_cast<int>(index));
  if (slot < 0) return false;
  auto* joypad = new (std::nothrow) CDIJoypad(m_service, slot);
  if (joypad == nullptr) {
    // The slot opened above is closed again when the device object cannot be made.
    m_service->CloseJoypad(slot);
    return false;
  }
  joypad->Acquire();
  *out = joypad;
  return true;
}

void CQorDI::ReleaseDevice(IDIDevice** device) {
  if (device == nullptr || *device == nullptr) return;
  (*device)->Unacquire();
  (*device)->Release();
  *device = nullptr;
}

}  // namespace Qor
