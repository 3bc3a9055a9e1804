// The input service's keyboard snapshot as events arrive, and the axis and hat conversions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>

#include "platform/input/InputService.h"

namespace {

using Qor::Platform::InputService;

// Builds a key event that carries only its type, pressed state and scancode; every other field
// stays zero from the value-initialised event.
SDL_Event KeyEvent(SDL_Scancode scancode, bool down) {
  SDL_Event event {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  return event;
}

// The snapshot holds 0x80 at a held key's code and 0 once it is released: up arrow is 0xC8 and Z
// is 0x2C, so releasing Z clears only its byte and the up arrow stays held.
TEST(InputServiceTest, KeyboardFollowsEventsAndFocus) {
  std::shared_ptr<InputService> service = InputService::Open();
  ASSERT_TRUE(service);
  std::array<uint8_t, 256> state {};

  service->HandleEvent(KeyEvent(SDL_SCANCODE_UP, true));
  service->HandleEvent(KeyEvent(SDL_SCANCODE_Z, true));
  service->CopyKeyboard(state.data());
  EXPECT_EQ(state[0xC8], 0x80);
  EXPECT_EQ(state[0x2C], 0x80);

  service->HandleEvent(KeyEvent(SDL_SCANCODE_Z, false));
  service->CopyKeyboard(state.data());
  EXPECT_EQ(state[0x2C], 0);
  EXPECT_EQ(state[0xC8], 0x80);

  // A lost focus releases keys still held: the up arrow reads 0 afterwards, though no key-up for
  // it ever arrived.
  SDL_Event focus {};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  service->HandleEvent(focus);
  service->CopyKeyboard(state.data());
  EXPECT_EQ(state[0xC8], 0);
}

// No HandleEvent call is made here, so the test expects CopyKeyboard to take in events waiting on
// the SDL queue; the queue is flushed at the end so nothing left over reaches a later test.
TEST(InputServiceTest, EventsPushedOnTheQueueReachTheSnapshot) {
  std::shared_ptr<InputService> service = InputService::Open();
  ASSERT_TRUE(service);
  SDL_Event event = KeyEvent(SDL_SCANCODE_X, true);
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  std::array<uint8_t, 256> state {};
  service->CopyKeyboard(state.data());
  EXPECT_EQ(state[0x2D], 0x80);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// ScaleAxis maps the signed 16-bit range onto -1000..1000, so 16384 gives 500 and both ends reach
// ±1000. Hat angles are hundredths of a degree clockwise from up: right-down is 13500, left 27000
// and left-up 31500.
TEST(InputServiceTest, AxisAndHatConversions) {
  using Qor::Platform::HatToAngle;
  using Qor::Platform::ScaleAxis;
  EXPECT_EQ(ScaleAxis(-32768), -1000);
  EXPECT_EQ(ScaleAxis(32767), 1000);
  EXPECT_EQ(ScaleAxis(0), 0);
  EXPECT_EQ(ScaleAxis(16384), 500);
  EXPECT_EQ(ScaleAxis(-16384), -500);
  EXPECT_EQ(HatToAngle(SDL_HAT_CENTERED), Qor::Platform::kHatCentred);
  EXPECT_EQ(HatToAngle(SDL_HAT_UP), 0u);
  EXPECT_EQ(HatToAngle(SDL_HAT_RIGHTDOWN), 13500u);
  EXPECT_EQ(HatToAngle(SDL_HAT_LEFT), 27000u);
  EXPECT_EQ(HatToAngle(SDL_HAT_LEFTUP), 31500u);
}

// Slot 0 when none is opened, a negative slot and slot 16 all return false and leave the snapshot
// as it was, so the 123 survives. Opening the index equal to the attached count gives -1.
TEST(InputServiceTest, UnopenedSlotsReadNothing) {
  std::shared_ptr<InputService> service = InputService::Open();
  ASSERT_TRUE(service);
  Qor::Platform::JoypadSnapshot snapshot;
  snapshot.axes[0] = 123;
  EXPECT_FALSE(service->CopyJoypad(0, snapshot));
  EXPECT_FALSE(service->CopyJoypad(-1, snapshot));
  EXPECT_FALSE(service->CopyJoypad(16, snapshot));
  EXPECT_EQ(snapshot.axes[0], 123);
  EXPECT_EQ(service->OpenJoypad(service->AttachedJoypadCount()), -1);
}

}  // namespace
