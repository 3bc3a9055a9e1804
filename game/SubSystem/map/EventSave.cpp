// An event's section of a save file.
#include <algorithm>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/EventFields.h"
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

// Reads the head fields (EventFields.h), then whether a character follows.
class HeadReader {
public:
  explicit HeadReader(Qor::CSaveStream& in) : m_in(in) {}
  void Int(int32_t& value) { m_in.ReadInt(value); }
  void Float(float& value) { m_in.ReadFloat(value); }
  void Bool(bool& value) { ReadBool(m_in, value); }
  void Reserved8() {
    uint64_t reserved = 0;
    m_in.Read8Bytes(reserved);
  }

private:
  Qor::CSaveStream& m_in;
};

class HeadWriter {
public:
  explicit HeadWriter(Qor::CSaveStream& out) : m_out(out) {}
  void Int(int32_t value) { m_out.WriteInt(value); }
  void Float(float value) { m_out.WriteFloat(value); }
  void Bool(bool value) { m_out.WriteByte(value ? 1 : 0); }
  void Reserved8() { m_out.Write8Bytes(uint64_t {0}); }

private:
  Qor::CSaveStream& m_out;
};

// The fields up to the character; returns whether a character follows.
bool ReadHead(Qor::CSaveStream& in, uint32_t version, EventFields& f) {
  HeadReader reader(in);
  VisitEventHead(f, version, reader);
  // Before the flag was saved, an event of priority type 1 was the one walked onto.
  if (version < 10) f.walkOn = f.priorityType == 1;
  bool hasChara = false;
  ReadBool(in, hasChara);
  return hasChara;
}

// The fields after the character.
void ReadTail(Qor::CSaveStream& in, uint32_t version, EventFields& f) {
  const int32_t reserved = ReadCount(in, 4);
  for (int32_t i = 0; i < reserved; ++i) {
    int32_t value = 0;
    in.ReadInt(value);
  }
  for (int32_t& trigger : f.triggers) {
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
      f.directionMap[key] = value;
    }
  }
}

}  // namespace

void CTaskEventBase::Save(Qor::CSaveStream& out) const {
  out.WriteInt(m_number);
  HeadWriter writer(out);
  VisitEventHead(m_fields, CScriptManager::kSaveVersion, writer);
  out.WriteByte(m_chara ? 1 : 0);
  if (m_chara) m_chara->Save(out);
  out.WriteInt(0);
  for (int32_t trigger : m_fields.triggers) out.WriteInt(trigger);
  out.WriteInt(static_cast<int32_t>(m_fields.directionMap.size()));
  for (const auto& [key, value] : m_fields.directionMap) {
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

  EventFields f;
  const bool hasChara = ReadHead(in, version, f);
  // A damaged file cannot make the event cover more cells than a map could have, nor stand
  // where cell arithmetic would overflow.
  constexpr int32_t kMaxCell = 1 << 20;
  constexpr int32_t kMaxSize = 1024;
  f.floor = std::clamp(f.floor, -kMaxCell, kMaxCell);
  f.x = std::clamp(f.x, -1, kMaxCell);
  f.y = std::clamp(f.y, -1, kMaxCell);
  f.width = std::clamp(f.width, 0, kMaxSize);
  f.height = std::clamp(f.height, 0, kMaxSize);
  f.stepDx = std::clamp(f.stepDx, -1, 1);
  f.stepDy = std::clamp(f.stepDy, -1, 1);
  f.registeredX = std::clamp(f.registeredX, -1, kMaxCell);
  f.registeredY = std::clamp(f.registeredY, -1, kMaxCell);
  f.registeredFloor = std::clamp(f.registeredFloor, -kMaxCell, kMaxCell);
  if (hasChara) event->m_chara = boost::shared_ptr<CMapChara>(new CMapChara(in));
  ReadTail(in, version, f);
  event->m_fields = std::move(f);
  if (version >= 17 && event->m_fields.walkOn) {
    event->m_fields.onGrid = true;
    event->RegisterOnGrid();
  }
  return event;
}

void CTaskEventBase::SkipSaved(Qor::CSaveStream& in) {
  const uint32_t version = CScriptManager::LoadedSaveVersion();
  int32_t number = 0;
  in.ReadInt(number);
  EventFields f;
  if (ReadHead(in, version, f)) {
    MapCharaState chara;
    chara.Read(in, version);
  }
  ReadTail(in, version, f);
}
