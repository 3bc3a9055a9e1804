// EventFields: what an event keeps between saving and loading, apart from its number, its
// character and its map script. The event task holds its fields in one of these, the save reader
// and writer (EventSave.cpp) go through them, and so does the tests' save writer.
//
// An event's section of a save file: s32 number, the head fields in the order VisitEventHead
// gives them, u8 whether a character follows, the character, s32 count and that many reserved
// s32 values, s32 x 6 trigger processes, and from version 12 s32 count and that many pairs of
// s32 key and value of the direction map.
#pragma once

#include <array>
#include <cstdint>
#include <map>

inline constexpr int kEventTriggerCount = 6;
inline constexpr float kEventDefaultSpeed = 2.0f;

struct EventFields {
  int32_t priorityType = 0;
  // 0 standing; otherwise walking a step.
  int32_t stepState = 0;
  float speed = kEventDefaultSpeed;
  int32_t floor = 0;
  int32_t previousFloor = 0;
  int32_t x = -1;
  int32_t y = -1;
  int32_t width = 1;
  int32_t height = 1;
  // The character's offset in pixels.
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // The walk of the current step, in 16.16 fixed point.
  int32_t progressX = 0;
  int32_t progressY = 0;
  int32_t stepDx = 0;
  int32_t stepDy = 0;
  // The cell the event is entered under in the map's event grid.
  int32_t registeredX = -1;
  int32_t registeredY = -1;
  int32_t registeredFloor = 0;
  int32_t startFunction = -1;
  int32_t endFunction = -1;
  int32_t page = 0;
  int32_t frameCounter = 0;
  bool fixedDirection = false;
  bool onGrid = true;
  bool animateAlways = false;
  bool animateWhenWalking = true;
  bool slideDiagonally = false;
  bool dropBlocked = false;
  bool walkOn = false;
  // The process id each trigger runs (-1 for none).
  std::array<int32_t, kEventTriggerCount> triggers {-1, -1, -1, -1, -1, -1};
  std::map<int32_t, int32_t> directionMap;
};

// Hands the head fields of a save section (those between the number and the character) to a
// visitor in file order, as a save of the version holds them: Int(int32_t&), Float(float&),
// Bool(bool&) and Reserved8() for 8 bytes that hold nothing. Fields is EventFields or, for
// writers, const EventFields. A save before version 10 holds no walk-on flag, one before version
// 3 no flag for dropping blocked steps.
template <class Fields, class Visitor>
void VisitEventHead(Fields& f, uint32_t version, Visitor& v) {
  v.Int(f.priorityType);
  v.Int(f.stepState);
  v.Float(f.speed);
  v.Int(f.floor);
  v.Int(f.previousFloor);
  v.Int(f.x);
  v.Int(f.y);
  v.Int(f.width);
  v.Int(f.height);
  v.Int(f.offsetX);
  v.Int(f.offsetY);
  v.Int(f.progressX);
  v.Int(f.progressY);
  v.Reserved8();
  v.Int(f.stepDx);
  v.Int(f.stepDy);
  v.Int(f.registeredX);
  v.Int(f.registeredY);
  v.Int(f.registeredFloor);
  v.Int(f.startFunction);
  v.Int(f.endFunction);
  v.Int(f.page);
  v.Int(f.frameCounter);
  v.Bool(f.fixedDirection);
  v.Bool(f.onGrid);
  v.Bool(f.animateAlways);
  v.Bool(f.animateWhenWalking);
  v.Bool(f.slideDiagonally);
  if (version >= 3) v.Bool(f.dropBlocked);
  if (version >= 10) v.Bool(f.walkOn);
}
