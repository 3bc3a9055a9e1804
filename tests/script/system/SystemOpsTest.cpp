// The system operations that reach input and the frame: time waits, key waits, key bindings
// and the screen trail.
#include <functional>
#include <iterator>
#include <string>

#include "game/Core/Common.h"
#include "game/Core/Input.h"
#include "interfaces/IQorD3D.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/FakeKeyboard.h"

namespace QorTest {
namespace {

// Pad 1's default keys.
constexpr uint8_t kKeyRight = 0xCD;
constexpr uint8_t kKeyButton1 = 0x2C;
constexpr uint8_t kKeyA = 0x1E;

class SystemOps : public ScriptTestBed {
protected:
  void FrameWithInput() {
    keyboard.Poll();
    Frame();
  }
  // Function 0 runs the body, then stores 1 in g[done].
  void RunGlobal(VrbScript& global) {
    LoadGlobal(global);
    Start(GlobalFn(0));
  }
  FakeKeyboard keyboard;
};

TEST_F(SystemOps, TimeWaitsCountFrames) {
  VrbScript global;
  global.Counts(2, 0, 0);
  global.Function().Int(1000).Op(vrb::WaitMs).Var(vrb::IntRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt)
      .Int(0).Op(vrb::WaitMs).Var(vrb::IntRef, VScope::Global, 1).Int(1).Op(vrb::AssignInt).Return();
  RunGlobal(global);
  for (int frame = 1; frame <= 60; ++frame) Frame();
  EXPECT_EQ(Globals().ints[0], 0);
  Frame();
  EXPECT_EQ(Globals().ints[0], 1);
  // A wait of 0 ms ends the tick like a yield.
  EXPECT_EQ(Globals().ints[1], 0);
  Frame();
  EXPECT_EQ(Globals().ints[1], 1);
}

TEST_F(SystemOps, KeyWaitsPushTheButtonsSeen) {
  // g0 := the buttons now (0 ms), g1 := after a one-frame time-out, g2 := a wait without time-out.
  VrbScript global;
  global.Counts(3, 0, 0);
  auto& f = global.Function();
  f.Var(vrb::IntRef, VScope::Global, 0).Int(0).Int(12 | 16).Int(0).Op(74).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 1).Int(0).Int(16).Int(10).Op(73).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 2).Int(0).Int(16).Int(-1).Op(73).Op(vrb::AssignInt);
  f.Return();
  keyboard.Key(kKeyRight, true);
  keyboard.Key(kKeyButton1, true);
  RunGlobal(global);
  FrameWithInput();
  // Held: RIGHT (4) and BTN1 (16); LEFT is not down.
  EXPECT_EQ(Globals().ints[0], 4 | 16);
  // The one-frame time-out gives 0 although BTN1 is held.
  FrameWithInput();
  EXPECT_EQ(Globals().ints[1], 0);
  keyboard.Key(kKeyButton1, false);
  FrameWithInput();
  FrameWithInput();
  EXPECT_EQ(Globals().ints[2], 0);
  // Pressed: seen on one tick, pushed on the next.
  keyboard.Key(kKeyButton1, true);
  FrameWithInput();
  EXPECT_EQ(Globals().ints[2], 0);
  FrameWithInput();
  EXPECT_EQ(Globals().ints[2], 16);
}

TEST_F(SystemOps, BindKeyAddsAButtonToAPad) {
  VrbScript global;
  global.Function().Int(kKeyA + 256).Int(4).Int(1).Op(91).Int(kKeyA).Int(5).Int(5).Op(91).Return();
  RunGlobal(global);
  Frame();
  keyboard.Key(kKeyA, true);
  keyboard.Poll();
  EXPECT_TRUE(keyboard.Input().IsHeld(Qor::BUTTON_1, 1));
  EXPECT_FALSE(keyboard.Input().IsHeld(5, 1));

  // Pad 0 takes the binding away again.
  VrbScript unbind;
  unbind.Function().Int(kKeyA).Int(4).Int(0).Op(91).Return();
  RunGlobal(unbind);
  Frame();
  keyboard.Poll();
  EXPECT_FALSE(keyboard.Input().IsHeld(Qor::BUTTON_1, 1));
}

TEST_F(SystemOps, ScreenTrailRectangleAndLength) {
  struct Case {
    int32_t n, x, y, w, h;
    size_t places;
    CommonRect rect;
  };
  const Case cases[] = {
      {3, 0, 0, 320, 240, 3, {0, 0, 320, 240}},
      {120, 10, 20, 630, 460, 120, {10, 20, 640, 480}},
      {121, -1, 0, 10, 10, 0, {10, 20, 640, 480}},
      {2, 600, 0, 41, 10, 2, {10, 20, 640, 480}},
      {-1, 0, 400, 0, 81, 0, {10, 20, 640, 480}},
      {0, 0, 0, 640, 480, 0, {0, 0, 640, 480}},
  };
  VrbScript global;
  auto& f = global.Function();
  for (const Case& c : cases) f.Int(c.n).Int(c.x).Int(c.y).Int(c.w).Int(c.h).Op(96).Yield();
  f.Return();
  RunGlobal(global);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Frame();
    EXPECT_EQ(common->screenTrail.size(), c.places);
    EXPECT_EQ(common->trailRect.left, c.rect.left);
    EXPECT_EQ(common->trailRect.top, c.rect.top);
    EXPECT_EQ(common->trailRect.right, c.rect.right);
    EXPECT_EQ(common->trailRect.bottom, c.rect.bottom);
  }
}

// Without a sound module (no device) each sound operation takes exactly its operands (a marker
// pushed below them survives) and the tick goes on; the music keeps the state a save holds.
TEST_F(SystemOps, SoundOperationsTakeTheirOperands) {
  struct Case {
    uint8_t op;
    std::function<void(VrbFunction&)> operands;
    bool pushes;
  };
  const Case cases[] = {
      {58, [](VrbFunction& f) { f.Str("se.wav").Bool(false); }, false},
      {60, [](VrbFunction& f) { f.Str("se.wav").Bool(false).Int(80).Int(-10).Int(120); }, false},
      {59, [](VrbFunction& f) { f.Str("bgm.mid").Int(1500).Bool(true).Int(250); }, false},
      {78, [](VrbFunction& f) { f.Int(70).Int(5).Int(90).Int(0); }, false},
      {79, [](VrbFunction&) {}, false},
      {80, [](VrbFunction&) {}, false},
      {81, [](VrbFunction&) {}, false},
      {82, [](VrbFunction&) {}, false},
      {90, [](VrbFunction&) {}, true},
      {58, [](VrbFunction& f) { f.Str("se.wav").Bool(false); }, false},
  };
  VrbScript global;
  global.Counts(static_cast<int32_t>(std::size(cases)) + 1, 0, 0);
  auto& f = global.Function();
  int16_t index = 0;
  for (const Case& c : cases) {
    f.Var(vrb::IntRef, VScope::Global, index++);
    if (!c.pushes) f.Int(1000 + c.op);
    c.operands(f);
    f.Op(c.op).Op(vrb::AssignInt);
  }
  f.Var(vrb::IntRef, VScope::Global, index).Int(1).Op(vrb::AssignInt).Return();
  RunGlobal(global);
  Frame();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(static_cast<int>(cases[i].op));
    EXPECT_EQ(Globals().ints[i], cases[i].pushes ? 0 : 1000 + cases[i].op);
  }
  EXPECT_EQ(Globals().ints[std::size(cases)], 1);
  const auto& music = manager->GetMusicState();
  EXPECT_EQ(music.name, "bgm.mid");
  EXPECT_EQ(music.startMs, 1500);
  EXPECT_TRUE(music.loop);
  EXPECT_EQ(music.loopStartMs, 250);
  EXPECT_EQ(music.volume, 70);
  EXPECT_EQ(music.pan, 5);
  EXPECT_EQ(music.speed, 90);
}

}  // namespace
}  // namespace QorTest
