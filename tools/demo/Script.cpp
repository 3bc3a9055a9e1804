/*
 * Emits byte code for the demo's scripted steps through a VrbFunction. Each helper pushes its
 * arguments in order and then writes the opcode that consumes them, so the push order is the order
 * the run-time reads them. Map-character commands are the CharaCommand opcode followed by one
 * command byte. Window methods push the window's global class variable first, then the arguments,
 * then CallWindow's method byte. Helpers that branch build their labels from the caller's tag, so
 * a tag must not repeat within one function.
 */
#include "tools/demo/Script.h"

namespace Demo {

namespace {

using QorTest::VScope;
namespace vrb = QorTest::vrb;

// Map-character command numbers.
enum CharaCommand : uint8_t {
  kColourEffect = 2,
  kWalkWait = 3,
  kSetPosition = 4,
  kSetGraphic = 10,
  kMoveBy = 11,
  kMoveTo = 12,
  kSetSpeed = 18,
  kTurnUp = 20,
  kSetWalkOn = 44,
  kSetPage = 46,
  kFadeAlpha = 52,
};

// Colour effects of kColourEffect.
constexpr int32_t kEffectFlash = 1;
constexpr int32_t kEffectGrey = 2;

// Writes the opcode and the command byte only; the caller must have pushed the event and the
// command's arguments first.
void Run(VrbFunction& f, CharaCommand command) { f.Op(vrb::CharaCommand).U8(command); }

}  // namespace

// A transition is {mode, p1, p2, frames}, in the order ChangeMap pushes them. Mode 4 changes at
// once and 0 fades. Mode 1 slides (p2 = 0) or squeezes (p2 = 1) at angle p1. Mode 2 uses a mosaic
// of p1-pixel blocks, and mode 3 uses rule image p1.
Transition AtOnce() { return {4, 0, 0, 0}; }
Transition Fade(int32_t frames) { return {0, 0, 0, frames}; }
Transition Slide(int32_t angle, int32_t frames) { return {1, angle, 0, frames}; }
Transition Squeeze(int32_t angle, int32_t frames) { return {1, angle, 1, frames}; }
Transition Mosaic(int32_t blockPixels, int32_t frames) { return {2, blockPixels, 0, frames}; }
Transition RuleImage(int32_t number, int32_t frames) { return {3, number, 0, frames}; }

void ChangeMap(VrbFunction& f, const Destination& to) {
  constexpr int32_t kFloor = 0;
  f.Int(to.map).Int(to.x).Int(to.y).Int(kFloor);
  f.Int(to.transition.mode).Int(to.transition.p1).Int(to.transition.p2).Int(to.transition.frames);
  f.Int(to.facing).Op(vrb::ChangeMap);
}

void SetGraphic(VrbFunction& f, int32_t event, const std::string& picture) {
  f.Int(event).Str(picture);
  Run(f, kSetGraphic);
}

void SetSpeed(VrbFunction& f, int32_t event, int32_t tenths) {
  f.Int(event).Int(tenths);
  Run(f, kSetSpeed);
}

void SetPosition(VrbFunction& f, int32_t event, int32_t x, int32_t y) {
  f.Int(event).Int(x).Int(y).Int(-1);
  Run(f, kSetPosition);
}

void MoveBy(VrbFunction& f, int32_t event, int32_t dx, int32_t dy) {
  f.Int(event).Int(dx).Int(dy).Bool(true);
  Run(f, kMoveBy);
}

void MoveTo(VrbFunction& f, int32_t event, int32_t x, int32_t y) {
  f.Int(event).Int(x).Int(y).Bool(true);
  Run(f, kMoveTo);
}

void WaitForWalk(VrbFunction& f, int32_t event) {
  f.Int(event);
  Run(f, kWalkWait);
}

void Turn(VrbFunction& f, int32_t event, Facing facing) {
  f.Int(event);
  // No separate turn command: the byte is kTurnUp plus the facing's value, so a facing of value 2
  // sends command 22.
  f.Op(vrb::CharaCommand).U8(static_cast<uint8_t>(static_cast<int32_t>(kTurnUp) + static_cast<int32_t>(facing)));
}

void SetPage(VrbFunction& f, int32_t event, int32_t page) {
  f.Int(event).Int(page);
  Run(f, kSetPage);
}

void SetWalkOn(VrbFunction& f, int32_t event, bool on) {
  f.Int(event).Bool(on);
  Run(f, kSetWalkOn);
}

void Flash(VrbFunction& f, int32_t event, uint32_t rgb, int32_t strength, int32_t ms) {
  f.Int(event).Int(kEffectFlash).Int(ms).Int(strength).Int(static_cast<int32_t>(rgb)).Bool(true);
  Run(f, kColourEffect);
}

void TurnGrey(VrbFunction& f, int32_t event, int32_t ms) {
  f.Int(event).Int(kEffectGrey).Int(ms).Int(255).Int(0).Bool(true);
  Run(f, kColourEffect);
}

void FadeTo(VrbFunction& f, int32_t event, int32_t alpha, int32_t ms) {
  f.Int(event).Int(alpha).Int(ms);
  Run(f, kFadeAlpha);
}

void Wait(VrbFunction& f, int32_t ms) { f.Int(ms).Op(vrb::WaitMs); }

void PlayMusic(VrbFunction& f, const std::string& file, int32_t loopStartMs) {
  f.Str(file).Int(0).Bool(true).Int(loopStartMs).Op(vrb::PlayMusic).Op(vrb::MusicPlayFromStart);
}

void PlaySound(VrbFunction& f, const std::string& file, bool wait) { f.Str(file).Bool(wait).Op(vrb::SoundEffect); }

void WaitAbout(VrbFunction& f, int32_t ms, int32_t spread) {
  // Pushes the spread, draws a random number from it, adds ms and waits that long.
  f.Int(spread).Op(vrb::Random).Int(ms).Op(vrb::Add).Op(vrb::WaitMs);
}

void StepRandomly(VrbFunction& f, int32_t event, const std::string& tag) {
  constexpr int16_t kDirection = 0;  // local int
  // Index 0 steps y by -1, 1 steps x by +1, 2 steps y by +1 and 3 steps x by -1.
  static constexpr int32_t kDx[4] = {0, 1, 0, -1};
  static constexpr int32_t kDy[4] = {-1, 0, 1, 0};
  f.Op(vrb::DeclInt).I16(kDirection);
  f.Var(vrb::IntRef, VScope::Local, kDirection).Int(4).Op(vrb::Random).Op(vrb::AssignInt);
  // One test per value: a mismatch jumps to the next test, and a match moves and jumps to the end.
  // A value outside 0 to 3 fails every test and moves nothing.
  for (int d = 0; d < 4; ++d) {
    const std::string next = tag + "-" + std::to_string(d + 1);
    f.Var(vrb::IntValue, VScope::Local, kDirection).Int(d).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, next);
    MoveBy(f, event, kDx[d], kDy[d]);
    f.JumpTo(vrb::Jump, tag + "-done");
    f.Label(next);
  }
  f.Label(tag + "-done");
}

void IfMapInt(VrbFunction& f, int16_t variable, int32_t value, const std::string& tag,
              const std::function<void(VrbFunction&)>& then, const std::function<void(VrbFunction&)>& otherwise) {
  // An empty then or otherwise function writes no code for its branch, but both labels are still
  // emitted.
  f.Var(vrb::IntValue, VScope::Map, variable).Int(value).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, tag + "-else");
  if (then) then(f);
  f.JumpTo(vrb::Jump, tag + "-end");
  f.Label(tag + "-else");
  if (otherwise) otherwise(f);
  f.Label(tag + "-end");
}

void SetMapInt(VrbFunction& f, int16_t variable, int32_t value) {
  f.Var(vrb::IntRef, VScope::Map, variable).Int(value).Op(vrb::AssignInt);
}

// Returns f so the method's arguments can be chained after the window reference.
VrbFunction& PushWindow(VrbFunction& f, int16_t window) { return f.Var(vrb::ClassRef, VScope::Global, window); }

void CallWindow(VrbFunction& f, WindowMethod::Method method) { f.Op(vrb::WindowMethod).U8(method); }

}  // namespace Demo
