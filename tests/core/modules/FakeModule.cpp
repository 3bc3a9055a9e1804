// A stand-in engine module for the module holder's tests, built several times with different
// behaviours: its version text, which exports it has, and what kind of root it makes.
// Everything it does is reported to the test program through QorFakeModuleEvent.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "interfaces/IQorD3D.h"
#include "interfaces/IQorDI.h"
#include "interfaces/IQorDS.h"
#include "interfaces/IQorStd.h"
#include "interfaces/IQorWin.h"
#include "interfaces/QorModule.h"
#include "tests/support/NullD3D.h"

// Builds one fake module whose behaviour is fixed at compile time. FAKE_KIND picks which root
// class is compiled, and FAKE_VERSION sets the text GetDLLVersion copies out.
// FAKE_NO_VERSION_EXPORT and FAKE_NO_CREATE_EXPORT drop an export, and FAKE_NULL_ROOT makes
// CreateObject return null. Library load and unload, root creation and the calls made on a root
// are sent as text, prefixed with FAKE_NAME, to the test program's QorFakeModuleEvent when that
// symbol exists. CreateObject answers only the module interface id and makes a new root on every
// call.
#define FAKE_KIND_STD 0
#define FAKE_KIND_D3D 1
#define FAKE_KIND_DS 2
#define FAKE_KIND_DI 3
#define FAKE_KIND_WIN 4

#ifndef FAKE_KIND
#define FAKE_KIND FAKE_KIND_STD
#endif
#ifndef FAKE_VERSION
#define FAKE_VERSION "6.8.0.0"
#endif
#ifndef FAKE_DI_INITIALIZES
// Setting this to 0 makes the input root's Initialize return false and leave the device closed.
#define FAKE_DI_INITIALIZES 1
#endif

// Defined by the test program (exported from it); absent elsewhere.
extern "C" void QorFakeModuleEvent(const char* text) __attribute__((weak));

namespace {

// The weak declaration is null when no loaded program exports the symbol, so reporting is skipped
// instead of calling through null. Each text is FAKE_NAME, a space, then what, for example
// "fake_std loaded".
void Event(const std::string& what) {
  if (QorFakeModuleEvent != nullptr) QorFakeModuleEvent((std::string(FAKE_NAME) + " " + what).c_str());
}

// These run when the library itself is mapped and unmapped, so "loaded" and "unloaded" track the
// library's lifetime apart from any root.
__attribute__((constructor)) void OnLoad() { Event("loaded"); }
__attribute__((destructor)) void OnUnload() { Event("unloaded"); }

// Adds a "root destroyed" event to any root built on CQorObject, so tests can see when each root
// is let go.
template <class Interface>
class Logged : public Qor::CQorObject<Interface> {
public:
  ~Logged() override { Event("root destroyed"); }
};

#if FAKE_KIND == FAKE_KIND_STD
// Every method is an empty stub returning zero or null; only the root's creation and destruction
// are observed.
class Root : public Logged<Qor::IQorStd> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID*) override { return nullptr; }
  void Swap32(int32_t*, int32_t*) override {}
  void MemCopy(void*, const void*, uint32_t) override {}
  void MemSwap(void*, void*, uint32_t) override {}
  void MemRepeat(void*, const void*, uint32_t, uint32_t) override {}
  void Fill16(void*, uint32_t, uint32_t) override {}
  void Fill32(int32_t*, int32_t, uint32_t) override {}
  float Sin(float) override { return 0.0f; }
  float Cos(float) override { return 0.0f; }
  float Atan2(int32_t, int32_t) override { return 0.0f; }
  float Pow(float, int32_t) override { return 0.0f; }
};

#elif FAKE_KIND == FAKE_KIND_WIN
class Root : public Logged<Qor::IQorWin> {
public:
  Qor::IWinFont* CreateFont(const char*, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) override {
    return nullptr;
  }
  const Qor::DesktopDC* GetDesktopDC() override { return nullptr; }
  void ReleaseDesktopDC() override {}
  bool RunAndWait(const char* const*) override { return false; }
  void PumpMessages(uint32_t) override {}
};

#elif FAKE_KIND == FAKE_KIND_D3D
// Reports its own destruction so a test can see when an effect handed out by the root is released.
class Effect : public Qor::CQorObject<Qor::ID3DEffect> {
public:
  Qor::IEffect* GetEffect() override { return nullptr; }
  ~Effect() override { Event("effect destroyed"); }
};

// Builds on NullD3D instead of Logged, so it reports "root destroyed" itself with the same text.
class Root : public QorTest::NullD3D {
public:
  ~Root() override { Event("root destroyed"); }
  bool ReleaseDevice() override {
    Event("ReleaseDevice");
    return true;
  }
  Qor::ID3DEffect* CreateEffect(const char* source) override {
    // The source is reported verbatim between brackets, so a test can compare exactly the text it
    // was given.
    Event(std::string("CreateEffect [") + source + "]");
    // A new effect on every call, handed to the caller.
    return new Effect();
  }
};

#elif FAKE_KIND == FAKE_KIND_DS
class Root : public Logged<Qor::IQorDS> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID*) override { return nullptr; }
  void* GetDirectSound() override { return nullptr; }
  bool Initialize(void* window) override {
    // Reports only whether a window was passed, and always returns false.
    Event(window != nullptr ? "Initialize window" : "Initialize null");
    return false;
  }
  void Uninitialize() override { Event("Uninitialize"); }
};

#elif FAKE_KIND == FAKE_KIND_DI
class Keyboard : public Qor::CQorObject<Qor::IDIDevice> {
public:
  int32_t GetKind() override { return Qor::DI_DEVICE_KEYBOARD; }
  bool Acquire() override { return true; }
  bool Unacquire() override { return true; }
  bool Poll() override { return true; }
  bool GetDeviceState(uint32_t, void*) override { return false; }
  bool GetName(char*, uint32_t) override { return false; }
  ~Keyboard() override { Event("keyboard destroyed"); }
};

class Root : public Logged<Qor::IQorDI> {
public:
  // Returns the root's own address as a non-null marker, but only while Initialize has succeeded
  // and Uninitialize has not been called since.
  void* GetDirectInput() override { return m_open ? this : nullptr; }
  bool Initialize(void*) override {
    Event("Initialize");
    m_open = FAKE_DI_INITIALIZES != 0;
    return m_open;
  }
  void Uninitialize() override {
    Event("Uninitialize");
    m_open = false;
  }
  bool CreateKeyboard(Qor::IDIDevice** out) override {
    // A keyboard can only be made while open; a null out pointer also fails without writing.
    if (!m_open || out == nullptr) return false;
    *out = new Keyboard();
    return true;
  }
  bool CreateJoypad(uint32_t, Qor::IDIDevice**) override { return false; }
  void ReleaseDevice(Qor::IDIDevice** device) override {
    // Tolerates a null slot or an empty slot, and clears the slot after releasing, so a second
    // call does nothing.
    if (device == nullptr || *device == nullptr) return;
    (*device)->Release();
    *device = nullptr;
  }

private:
  bool m_open = false;
};
#endif

}  // namespace

extern "C" {

#ifndef FAKE_NO_VERSION_EXPORT
QOR_EXPORT void GetDLLVersion(char* buffer) { std::memcpy(buffer, FAKE_VERSION, sizeof FAKE_VERSION); }
#endif

#ifndef FAKE_NO_CREATE_EXPORT
QOR_EXPORT Qor::IQorInterface* CreateObject(const Qor::QorGUID* id) {
  // Any other id gives null with no event reported.
  if (!Qor::IsSameGUID(id, Qor::IID_QorModule)) return nullptr;
#ifdef FAKE_NULL_ROOT
  return nullptr;
#else
  // Reported on each successful call before the root is built, so two loads give two "root made"
  // events.
  Event("root made");
  return new Root();
#endif
}
#endif
}
