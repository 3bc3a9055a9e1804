// An event's section of a save file.
#include <algorithm>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/Core/TaskOwner.h"

namespace {

bool ReadBool(Qor::CSaveStream& in, bool& out) {
  uint8_t byte = 0;
  const bool ok = in.ReadByte(byte);
  out = byte != 0;
  return ok;
}

// A count read from the stream, limited to the values the rest of the stream can hold.
int32_t ReadCount(Qor::CSaveStream& in, size_t bytesPerEntry) {
  int32_t count = 0;
  in.ReadInt(count);
  const size_t left = in.GetData().size() - std::min(in.GetCursor(), in.GetData().size());
  if (count < 0) return 0;
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), left / bytesPerEntry));
}

}  // namespace

// The fields of a section, in file order, apart from the number and the character.
struct EventSaveFields {
  int32_t priorityType = 0;
  int32_t stepState = 0;
  float speed = CTaskEventBase::kDefaultSpeed;
  int32_t floor = 0;
  int32_t previousFloor = 0;
  int32_t x = -1;
  int32_t y = -1;
  int32_t width = 1;
  int32_t height = 1;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t progressX = 0;
  int32_t progressY = 0;
  int32_t stepDx = 0;
  int32_t stepDy = 0;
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
  bool hasChara = false;
  std::array<int32_t, CTaskEventBase::kTriggerCount> triggers {};
  std::map<int32_t, int32_t> directionMap;

  // Fields 2 to 26 (up to the character).
  void ReadHead(Qor::CSaveStream& in, uint32_t version) {
    in.ReadInt(priorityType);
    in.ReadInt(stepState);
    in.ReadFloat(speed);
    in.ReadInt(floor);
    in.ReadInt(previousFloor);
    in.ReadInt(x);
    in.ReadInt(y);
    in.ReadInt(width);
    in.ReadInt(height);
    in.ReadInt(offsetX);
    in.ReadInt(offsetY);
    in.ReadInt(progressX);
    in.ReadInt(progressY);
    uint64_t reserved = 0;
    in.Read8Bytes(reserved);
    in.ReadInt(stepDx);
    in.ReadInt(stepDy);
    in.ReadInt(registeredX);
    in.ReadInt(registeredY);
    in.ReadInt(registeredFloor);
    in.ReadInt(startFunction);
    in.ReadInt(endFunction);
    in.ReadInt(page);
    in.ReadInt(frameCounter);
    ReadBool(in, fixedDirection);
    ReadBool(in, onGrid);
    ReadBool(in, animateAlways);
    ReadBool(in, animateWhenWalking);
    ReadBool(in, slideDiagonally);
    if (version >= 3) ReadBool(in, dropBlocked);
    if (version >= 10) {
      ReadBool(in, walkOn);
    } else {
      walkOn = priorityType == 1;
    }
    ReadBool(in, hasChara);
  }

  // Fields 28 to 30 (after the character).
  void ReadTail(Qor::CSaveStream& in, uint32_t version) {
    const int32_t reserved = ReadCount(in, 4);
    for (int32_t i = 0; i < reserved; ++i) {
      int32_t value = 0;
      in.ReadInt(value);
    }
    for (int32_t& trigger : triggers) {
      trigger = -1;
      in.ReadInt(trigger);
    }
    if (version >= 12) {
      const int32_t entries = ReadCount(in, 8);
      for (int32_t i = 0; i < entries; ++i) {
        int32_t key = 0;
        int32_t value = 0;
        in.ReadInt(key);
        in.ReadInt(value);
        directionMap[key] = value;
      }
    }
  }
};

void CTaskEventBase::Save(Qor::CSaveStream& out) const {
  out.WriteInt(m_number);
  out.WriteInt(m_priorityType);
  out.WriteInt(m_stepState);
  out.WriteFloat(m_speed);
  out.WriteInt(m_floor);
  out.WriteInt(m_previousFloor);
  out.WriteInt(m_x);
  out.WriteInt(m_y);
  out.WriteInt(m_width);
  out.WriteInt(m_height);
  out.WriteInt(m_offsetX);
  out.WriteInt(m_offsetY);
  out.WriteInt(m_progressX);
  out.WriteInt(m_progressY);
  out.Write8Bytes(uint64_t {0});
  out.WriteInt(m_stepDx);
  out.WriteInt(m_stepDy);
  out.WriteInt(m_registeredX);
  out.WriteInt(m_registeredY);
  out.WriteInt(m_registeredFloor);
  out.WriteInt(m_startFunction);
  out.WriteInt(m_endFunction);
  out.WriteInt(m_page);
  out.WriteInt(m_frameCounter);
  out.WriteByte(m_fixedDirection ? 1 : 0);
  out.WriteByte(m_onGrid ? 1 : 0);
  out.WriteByte(m_animateAlways ? 1 : 0);
  out.WriteByte(m_animateWhenWalking ? 1 : 0);
  out.WriteByte(m_slideDiagonally ? 1 : 0);
  out.WriteByte(m_dropBlocked ? 1 : 0);
  out.WriteByte(m_walkOn ? 1 : 0);
  out.WriteByte(m_chara ? 1 : 0);
  if (m_chara) m_chara->Save(out);
  out.WriteInt(0);
  for (int32_t trigger : m_triggerProcesses) out.WriteInt(trigger);
  out.WriteInt(static_cast<int32_t>(m_directionMap.size()));
  for (const auto& [key, value] : m_directionMap) {
    out.WriteInt(key);
    out.WriteInt(value);
  }
}

boost::shared_ptr<CTaskEventBase> CTaskEventBase::Restore(Qor::CSaveStream& in, const MapEventRecord* record,
                                                          const MapScriptRef* mapScript) {
  const uint32_t version = CScriptManager::LoadedSaveVersion();
  int32_t number = kPlayerNumber;
  in.ReadInt(number);
  // Event numbers are slot indices of 16 bits; a damaged file's number registers as unnumbered
  // instead of growing the event table without bound.
  if (record != nullptr && (number < 0 || number > kUnnumberedEvent)) {
    Qor::DebugPrintf("Saved event number %d out of range\n", number);
    number = kUnnumberedEvent;
  }
  boost::shared_ptr<CTaskEventBase> event = NewTask<CTaskEventBase>(record, number, mapScript, false);

  EventSaveFields f;
  f.ReadHead(in, version);
  // A damaged file cannot make the event cover more cells than a map could have, nor stand
  // where cell arithmetic would overflow.
  constexpr int32_t kMaxCell = 1 << 20;
  constexpr int32_t kMaxSize = 1024;
  event->m_priorityType = f.priorityType;
  event->m_stepState = f.stepState;
  event->m_speed = f.speed;
  event->m_floor = std::clamp(f.floor, -kMaxCell, kMaxCell);
  event->m_previousFloor = f.previousFloor;
  event->m_x = std::clamp(f.x, -1, kMaxCell);
  event->m_y = std::clamp(f.y, -1, kMaxCell);
  event->m_width = std::clamp(f.width, 0, kMaxSize);
  event->m_height = std::clamp(f.height, 0, kMaxSize);
  event->m_offsetX = f.offsetX;
  event->m_offsetY = f.offsetY;
  event->m_progressX = f.progressX;
  event->m_progressY = f.progressY;
  event->m_stepDx = std::clamp(f.stepDx, -1, 1);
  event->m_stepDy = std::clamp(f.stepDy, -1, 1);
  event->m_registeredX = std::clamp(f.registeredX, -1, kMaxCell);
  event->m_registeredY = std::clamp(f.registeredY, -1, kMaxCell);
  event->m_registeredFloor = std::clamp(f.registeredFloor, -kMaxCell, kMaxCell);
  event->m_startFunction = f.startFunction;
  event->m_endFunction = f.endFunction;
  event->m_page = f.page;
  event->m_frameCounter = f.frameCounter;
  event->m_fixedDirection = f.fixedDirection;
  event->m_onGrid = f.onGrid;
  event->m_animateAlways = f.animateAlways;
  event->m_animateWhenWalking = f.animateWhenWalking;
  event->m_slideDiagonally = f.slideDiagonally;
  event->m_dropBlocked = f.dropBlocked;
  event->m_walkOn = f.walkOn;
  if (f.hasChara) event->m_chara = boost::shared_ptr<CMapChara>(new CMapChara(in));
  f.ReadTail(in, version);
  event->m_triggerProcesses = f.triggers;
  event->m_directionMap = std::move(f.directionMap);
  if (version >= 17 && event->m_walkOn) {
    event->m_onGrid = true;
    event->RegisterOnGrid();
  }
  return event;
}

void CTaskEventBase::SkipSaved(Qor::CSaveStream& in) {
  const uint32_t version = CScriptManager::LoadedSaveVersion();
  int32_t number = 0;
  in.ReadInt(number);
  EventSaveFields f;
  f.ReadHead(in, version);
  if (f.hasChara) {
    MapCharaState chara;
    chara.Read(in, version);
  }
  f.ReadTail(in, version);
}
