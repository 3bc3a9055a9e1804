// The input module loaded from System/QorDI6.so: the protocol, the keyboard fed by the event
// stream, and joypads through SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/IQorDI.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using Qor::IDIDevice;
using Qor::IQorDI;
using Qor::JoyState;

// The fixture loads the module and resolves its two exports in SetUp, and undoes both in TearDown.
// A fatal ASSERT in SetUp makes gtest skip the test body.
class QorDITest : public ::testing::Test {
protected:
  void SetUp() override {
    m_library = Qor::Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorDI6.so");
    ASSERT_NE(m_library, nullptr) << Qor::Platform::LastDynamicLibraryError();
    createObject = reinterpret_cast<Qor::CreateObjectFunc>(Qor::Platform::FindLibrarySymbol(m_library, "CreateObject"));
    getVersion = reinterpret_cast<Qor::GetDLLVersionFunc>(Qor::Platform::FindLibrarySymbol(m_library, "GetDLLVersion"));
    ASSERT_NE(createObject, nullptr);
    ASSERT_NE(getVersion, nullptr);
    // The joystick subsystem is started before any test attaches virtual pads. SDL_InitSubSystem
    // returns 0 on success.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  void TearDown() override {
    // Handles opened by AttachPad are closed before their devices are detached. Detaching from the
    // highest index down keeps each lower index valid while the list shrinks.
    for (SDL_Joystick* j : m_handles) SDL_JoystickClose(j);
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    // Quitting the subsystem gives the next test's SetUp an empty joystick list.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    Qor::Platform::UnloadDynamicLibrary(m_library);
  }

  // The new root starts with one reference, as AddRef returning 2 in Protocol shows.
  IQorDI* MakeRoot() { return static_cast<IQorDI*>(createObject(&Qor::IID_QorModule)); }

  // Attaches a virtual pad (6 axes, 16 buttons, 1 hat) and opens a handle to drive it.
  SDL_Joystick* AttachPad() {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1);
    // This is only an EXPECT, so a failed attach still lets the test go on and report more.
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    EXPECT_NE(handle, nullptr) << SDL_GetError();
    // The handle is kept so that TearDown closes it even if the test stops partway.
    m_handles.push_back(handle);
    return handle;
  }

  // The read polls first so that GetDeviceState sees current values. The zero-initialised state is
  // what the caller gets back if the read fails.
  static JoyState Read(IDIDevice* device) {
    JoyState state {};
    EXPECT_TRUE(device->Poll());
    EXPECT_TRUE(device->GetDeviceState(sizeof state, &state));
    return state;
  }

  Qor::CreateObjectFunc createObject = nullptr;
  Qor::GetDLLVersionFunc getVersion = nullptr;

private:
  void* m_library = nullptr;
  std::vector<SDL_Joystick*> m_handles;
};

TEST_F(QorDITest, Protocol) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  getVersion(buffer);
  EXPECT_STREQ(buffer, "6.8.0.0");
  EXPECT_EQ(buffer[8], 'x');

  Qor::QorGUID other = Qor::IID_QorModule;
  // Flipping the low bit of the last byte makes an identifier one bit away from IID_QorModule,
  // which CreateObject must refuse.
  other.Data4[7] ^= 1;
  EXPECT_EQ(createObject(&other), nullptr);
  EXPECT_EQ(createObject(nullptr), nullptr);

  IQorDI* root = MakeRoot();
  ASSERT_NE(root, nullptr);
  // AddRef and Release return the new count: 1 to 2, then back to 1.
  EXPECT_EQ(root->AddRef(), 2);
  EXPECT_EQ(root->Release(), 1);
  // Before Initialize there is no underlying interface, and both device factories fail. The final
  // Release drops the count to 0.
  EXPECT_EQ(root->GetDirectInput(), nullptr);
  IDIDevice* device = nullptr;
  EXPECT_FALSE(root->CreateKeyboard(&device));
  EXPECT_FALSE(root->CreateJoypad(0, &device));
  EXPECT_EQ(root->Release(), 0);
}

TEST_F(QorDITest, KeyboardReadsTheEventStream) {
  IQorDI* root = MakeRoot();
  // The input root accepts a null window here, unlike the sound root in ProtocolTest.
  ASSERT_TRUE(root->Initialize(nullptr));
  EXPECT_NE(root->GetDirectInput(), nullptr);
  IDIDevice* keyboard = nullptr;
  ASSERT_TRUE(root->CreateKeyboard(&keyboard));
  EXPECT_EQ(keyboard->GetKind(), Qor::DI_DEVICE_KEYBOARD);

  // A synthetic key-down for Left goes into SDL's queue. The keyboard picks it up when its state
  // is asked for, with no Poll in between.
  SDL_Event event {};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_LEFT;
  SDL_PushEvent(&event);

  std::array<uint8_t, 256> state {};
  ASSERT_TRUE(keyboard->GetDeviceState(256, state.data()));
  // The pressed Left key reads 0x80 at index 0xCB of the 256-byte table.
  EXPECT_EQ(state[0xCB], 0x80);
  // Only an exact 256-byte buffer is accepted. Both 255 and the joypad's state size are refused.
  EXPECT_FALSE(keyboard->GetDeviceState(255, state.data()));
  EXPECT_FALSE(keyboard->GetDeviceState(sizeof(JoyState), state.data()));
  keyboard->Unacquire();
  // After Unacquire, even the right size is refused.
  EXPECT_FALSE(keyboard->GetDeviceState(256, state.data()));

  // ReleaseDevice nulls the caller's pointer, so the second call receives null and must do
  // nothing.
  root->ReleaseDevice(&keyboard);
  EXPECT_EQ(keyboard, nullptr);
  root->ReleaseDevice(&keyboard);  // nothing left to give back
  root->Uninitialize();
  EXPECT_EQ(root->GetDirectInput(), nullptr);
  root->Release();
  // The queue is shared across the process, so flushing keeps this test's events from reaching the
  // next test.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(QorDITest, ThreeVirtualJoypads) {
  // The pads are attached before the root is made. The checks below rely on CreateJoypad(i)
  // driving pads[i].
  SDL_Joystick* pads[3] = {AttachPad(), AttachPad(), AttachPad()};
  IQorDI* root = MakeRoot();
  ASSERT_TRUE(root->Initialize(nullptr));

  IDIDevice* devices[3] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(root->CreateJoypad(i, &devices[i])) << i;
    EXPECT_EQ(devices[i]->GetKind(), Qor::DI_DEVICE_JOYPAD);
  }
  IDIDevice* none = nullptr;
  // Index 3 is one past the attached pads, and 16 is further out. The failed calls leave the out
  // pointer null.
  EXPECT_FALSE(root->CreateJoypad(3, &none));
  EXPECT_FALSE(root->CreateJoypad(16, &none));
  EXPECT_EQ(none, nullptr);

  // At rest.
  JoyState rest = Read(devices[0]);
  EXPECT_EQ(rest.lX, 0);
  EXPECT_EQ(rest.lY, 0);
  EXPECT_EQ(rest.rgdwPOV[0], Qor::kJoyPovCentred);

  // Axis extremes on the second pad, a button and the hat on the third; each device sees its
  // own controller only.
  SDL_JoystickSetVirtualAxis(pads[1], 0, -32768);
  // SDL's -32768..32767 maps onto -1000..1000. So -32768 gives -1000 in lX, 32767 gives 1000 in
  // lY, and 16384 on axis 5 gives 500 in lRz.
  SDL_JoystickSetVirtualAxis(pads[1], 1, 32767);
  SDL_JoystickSetVirtualAxis(pads[1], 5, 16384);
  SDL_JoystickSetVirtualButton(pads[2], 3, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(pads[2], 0, SDL_HAT_RIGHT);
  // The update makes the virtual values visible to the opened joysticks before the devices read
  // them.
  SDL_JoystickUpdate();

  JoyState first = Read(devices[0]);
  JoyState second = Read(devices[1]);
  JoyState third = Read(devices[2]);
  EXPECT_EQ(first.lX, 0);
  EXPECT_EQ(second.lX, -1000);
  EXPECT_EQ(second.lY, 1000);
  EXPECT_EQ(second.lRz, 500);
  EXPECT_EQ(second.rgbButtons[3], 0);
  // Button 3 reads 0x80 only on the third device, and its neighbour stays 0, so buttons are not
  // shifted.
  EXPECT_EQ(third.rgbButtons[3], 0x80);
  EXPECT_EQ(third.rgbButtons[2], 0);
  // POV is in hundredths of a degree, so a right hat reads 9000.
  EXPECT_EQ(third.rgdwPOV[0], 9000u);

  SDL_JoystickSetVirtualButton(pads[2], 3, SDL_RELEASED);
  SDL_JoystickUpdate();
  EXPECT_EQ(Read(devices[2]).rgbButtons[3], 0);

  char name[64];
  EXPECT_TRUE(devices[0]->GetName(name, sizeof name));
  // A zero-size name buffer is refused.
  EXPECT_FALSE(devices[0]->GetName(name, 0));

  JoyState small {};
  // The buffer size must match JoyState, so a keyboard-sized request fails.
  EXPECT_FALSE(devices[0]->GetDeviceState(256, &small));

  // The loop takes each element by reference so that ReleaseDevice nulls the array entry itself.
  for (IDIDevice*& device : devices) root->ReleaseDevice(&device);
  root->Uninitialize();
  root->Release();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(QorDITest, UnpluggedJoypadKeepsTheCallersLastState) {
  AttachPad();
  IQorDI* root = MakeRoot();
  ASSERT_TRUE(root->Initialize(nullptr));
  IDIDevice* device = nullptr;
  ASSERT_TRUE(root->CreateJoypad(0, &device));
  // Index 0 is detached while the device still holds it. The update and pump let SDL see the
  // removal.
  SDL_JoystickDetachVirtual(0);
  SDL_JoystickUpdate();
  SDL_PumpEvents();
  JoyState state {};
  state.lX = 77;
  // A read from the unplugged pad fails and leaves the caller's buffer as it was, so 77 stays.
  EXPECT_FALSE(device->GetDeviceState(sizeof state, &state));
  EXPECT_EQ(state.lX, 77);
  root->ReleaseDevice(&device);
  root->Release();  // the last release also closes the service
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
