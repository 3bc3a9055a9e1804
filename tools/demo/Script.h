// Readable helpers over the compiled-script assembler for what the demo's scripts do: the
// map-character commands (opcode 241 and a command byte), waits and the map change. Each helper
// pushes its operands in the order the command pops them (the event number first) and appends
// the command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/SubSystem/script/windows/WindowMethods.h"
#include "tests/support/VrbAssembler.h"

namespace Demo {

using QorTest::VrbFunction;

// Event numbers besides a map event's own: the player, and the event whose script runs.
constexpr int32_t kPlayer = -1;
constexpr int32_t kSelf = -2;

// Facing directions of characters.
enum Facing : int32_t { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

// How the screen changes with the map.
struct Transition {
  int32_t mode = 4;  // 0 fade, 1 slide or squeeze, 2 mosaic, 3 rule image, 4 at once
  int32_t p1 = 0;
  int32_t p2 = 0;
  int32_t frames = 0;
};
Transition AtOnce();
Transition Fade(int32_t frames);
// The old picture slides out along the angle (degrees, 0 right, 90 up).
Transition Slide(int32_t angle, int32_t frames);
// The old picture is squeezed into the shrinking area along the angle.
Transition Squeeze(int32_t angle, int32_t frames);
Transition Mosaic(int32_t blockPixels, int32_t frames);
// A dissolve ordered by the rule image "Transition/TransitionsNN.bmp".
Transition RuleImage(int32_t number, int32_t frames);

// Where a map change puts the player.
struct Destination {
  int32_t map = 1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t facing = kDown;
  Transition transition;
};

// The map change: the player goes to the destination (floor 0) behind its transition. Ends
// the script's frame.
void ChangeMap(VrbFunction& f, const Destination& to);

// Map-character commands.
void SetGraphic(VrbFunction& f, int32_t event, const std::string& picture);
// Pixels per frame in tenths (20 = the usual 2.0: a step of one cell in 16 frames).
void SetSpeed(VrbFunction& f, int32_t event, int32_t tenths);
void SetPosition(VrbFunction& f, int32_t event, int32_t x, int32_t y);
// Walks by cells; a step that is blocked is left out.
void MoveBy(VrbFunction& f, int32_t event, int32_t dx, int32_t dy);
// Walks towards a cell (diagonal steps first, then straight ones).
void MoveTo(VrbFunction& f, int32_t event, int32_t x, int32_t y);
// Waits until the event stands still (ends the script's frame).
void WaitForWalk(VrbFunction& f, int32_t event);
void Turn(VrbFunction& f, int32_t event, Facing facing);
// Selects a page of the event's record: it starts the page's functions for the page start
// (trigger 0) and the parallel one (trigger 4), and lets a running parallel one finish.
void SetPage(VrbFunction& f, int32_t event, int32_t page);
// A walk-on event shares its cell with the player and reacts when the player steps on it.
void SetWalkOn(VrbFunction& f, int32_t event, bool on);
// Blends a colour over the character up to a strength (0..255) and back, over ms each way.
void Flash(VrbFunction& f, int32_t event, uint32_t rgb, int32_t strength, int32_t ms);
// The same with the character's grey picture.
void TurnGrey(VrbFunction& f, int32_t event, int32_t ms);
// Fades the character's opacity to alpha (0..255) over ms (0: at once).
void FadeTo(VrbFunction& f, int32_t event, int32_t alpha, int32_t ms);

// Opens a music file under the game folder, looping back to loopStartMs at its end, and plays
// it from the start.
void PlayMusic(VrbFunction& f, const std::string& file, int32_t loopStartMs);
// Plays a sound effect under the game folder (full volume, centred); with wait the script holds
// until it has played.
void PlaySound(VrbFunction& f, const std::string& file, bool wait);

// Waits ms milliseconds (ends the script's frame).
void Wait(VrbFunction& f, int32_t ms);
// Waits between ms and ms + spread - 1 milliseconds, at random.
void WaitAbout(VrbFunction& f, int32_t ms, int32_t spread);
// One step in a random direction (uses local int 0 of the function); labels are made from the
// tag, which must differ between the uses in one function.
void StepRandomly(VrbFunction& f, int32_t event, const std::string& tag = "step");

// if (map int variable == value) { then } else { otherwise } -- labels are made from the tag.
void IfMapInt(VrbFunction& f, int16_t variable, int32_t value, const std::string& tag,
              const std::function<void(VrbFunction&)>& then,
              const std::function<void(VrbFunction&)>& otherwise = nullptr);
void SetMapInt(VrbFunction& f, int16_t variable, int32_t value);

// Window calls (opcode 240, WindowMethods.h): push the window (a global class variable), then the
// arguments, then call the method.
VrbFunction& PushWindow(VrbFunction& f, int16_t window);
void CallWindow(VrbFunction& f, WindowMethod::Method method);

}  // namespace Demo
