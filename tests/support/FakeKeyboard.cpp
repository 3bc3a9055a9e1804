/*
 * Builds a DirectInput root whose only device is a keyboard reading a caller-owned 256-byte array,
 * and wraps it in FakeKeyboard, which owns that array and a Qor::CInput built over the root.
 * Devices hold a reference to the array rather than a copy, so the key states a test sets are
 * copied out at each GetDeviceState.
 */
#include "tests/support/FakeKeyboard.h"

#include <cstring>

#include "interfaces/QorModule.h"

namespace QorTest {
namespace {

class KeyboardDevice : public Qor::CQorObject<Qor::IDIDevice> {
public:
  explicit KeyboardDevice(const std::array<uint8_t, 256>& keys) : m_keys(keys) {}
  int32_t GetKind() override { return Qor::DI_DEVICE_KEYBOARD; }
  bool Acquire() override { return true; }
  bool Unacquire() override { return true; }
  bool Poll() override { return true; }
  bool GetDeviceState(uint32_t size, void* data) override {
    // Only a 256-byte read is accepted, and it copies the array as it is at that moment.
    if (size != m_keys.size()) return false;
    std::memcpy(data, m_keys.data(), m_keys.size());
    return true;
  }
  bool GetName(char*, uint32_t) override { return false; }

private:
  const std::array<uint8_t, 256>& m_keys;
};

class KeyboardRoot : public Qor::CQorObject<Qor::IQorDI> {
public:
  explicit KeyboardRoot(const std::array<uint8_t, 256>& keys) : m_keys(keys) {}
  // Returns the root itself, giving a non-null handle.
  void* GetDirectInput() override { return this; }
  bool Initialize(void*) override { return true; }
  void Uninitialize() override {}
  bool CreateKeyboard(Qor::IDIDevice** out) override {
    *out = new KeyboardDevice(m_keys);
    return true;
  }
  // Joypads are always refused, so the keyboard is the only device.
  bool CreateJoypad(uint32_t, Qor::IDIDevice**) override { return false; }
  void ReleaseDevice(Qor::IDIDevice** device) override {
    // A null device is ignored; otherwise it is released and the caller's pointer is nulled.
    if (*device == nullptr) return;
    (*device)->Release();
    *device = nullptr;
  }

private:
  const std::array<uint8_t, 256>& m_keys;
};

}  // namespace

Qor::IQorDI* NewKeyboardRoot(const std::array<uint8_t, 256>& keys) { return new KeyboardRoot(keys); }

// m_keys is declared before m_input, so it is zeroed before the input object is built over it and
// destroyed after it, outliving the root as NewKeyboardRoot requires.
FakeKeyboard::FakeKeyboard() : m_input(std::make_unique<Qor::CInput>(NewKeyboardRoot(m_keys))) {
  m_input->Init(nullptr);
  // The foreground query always answers true, so input is never ignored as if the window were in
  // the background.
  m_input->SetForegroundQuery([] { return true; });
}

FakeKeyboard::~FakeKeyboard() = default;

}  // namespace QorTest
