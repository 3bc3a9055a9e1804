// The saved forms of script values, call frames, processes and the exclusive-process stack.
#include <algorithm>
#include <boost/make_shared.hpp>
#include <unordered_set>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// Saves older than these versions lack the owner event of a process, or carry a repeat flag
// that meant nothing then.
constexpr uint32_t kOwnerEventVersion = 9;
constexpr uint32_t kRepeatFlagVersion = 17;

// The smallest record of a call frame: flag byte and four ints.
constexpr size_t kFrameBytes = 17;

uint32_t LoadedVersion() {
  return CScriptManager::LoadedSaveVersion();
}

// Any non-zero byte counts as true. Returns false only when no byte could be read, and then leaves
// out unchanged.
bool ReadFlag(Qor::CSaveStream& stream, bool& out) {
  uint8_t byte = 0;
  if (!stream.ReadByte(byte)) return false;
  out = byte != 0;
  return true;
}

}  // namespace

// The cursor is clamped to the data size, so a cursor past the end gives 0 rather than wrapping
// around. For example, size 10 and cursor 12 give 10 - 10 = 0.
size_t BytesLeft(const Qor::CSaveStream& stream) {
  const size_t size = stream.GetData().size();
  return size - std::min(stream.GetCursor(), size);
}

// Refuses a negative count, or one whose items could not fit in the bytes left at minBytes each.
// With 40 bytes left and minBytes 4, counts up to 10 pass and 11 fails. A minBytes of 0 skips the
// size check, and count is written only on success.
bool ReadBoundedCount(Qor::CSaveStream& stream, size_t minBytes, uint32_t& count) {
  int32_t value = 0;
  if (!stream.ReadInt(value) || value < 0) return false;
  if (minBytes > 0 && static_cast<size_t>(value) > BytesLeft(stream) / minBytes) return false;
  count = static_cast<uint32_t>(value);
  return true;
}

// --- values ------------------------------------------------------------------------------------

void SerializeVariant(Qor::CSaveStream& stream, const Variant& value) {
  // The variant's alternative index becomes the record's type byte. ReadVariant reads 0 as int, 1
  // string, 2 bool, 3 object, 4 int array, 5 string array, 6 bool array and 7 reference.
  const size_t type = value.value.index();
  // An index past 7 is logged and written as a bare type byte with no payload. ReadVariant's
  // default case then logs it again and yields an empty Variant, having consumed only that byte.
  if (type > 7) {
    Qor::ErrorLog(Qor::Texts::kVariantSaveBadType, static_cast<int>(static_cast<uint8_t>(type)));
    stream.WriteByte(static_cast<uint8_t>(type));
    return;
  }
  stream.WriteByte(static_cast<uint8_t>(type));
  switch (type) {
    case 0:
      stream.WriteInt(std::get<0>(value.value));
      break;
    case 1: {
      const VelString& text = std::get<1>(value.value);
      // A null string is written as an empty one, so it loads back as an empty pool string, not as
      // null.
      stream.WriteString(text ? *text : std::string());
      break;
    }
    case 2:
      stream.WriteByte(std::get<2>(value.value) ? 1 : 0);
      break;
    case 3:
      SerializeVelClass(stream, std::get<3>(value.value));
      break;
    case 4: {
      const IntArrayPtr& array = std::get<4>(value.value);
      // A null array writes a count of 0 and no elements, so it loads back as an empty array.
      stream.WriteInt(array ? static_cast<int32_t>(array->size()) : 0);
      if (array) {
        for (int32_t element : *array) stream.WriteInt(element);
      }
      break;
    }
    case 5: {
      const StringArrayPtr& array = std::get<5>(value.value);
      stream.WriteInt(array ? static_cast<int32_t>(array->size()) : 0);
      if (array) {
        for (const VelString& element : *array) stream.WriteString(element ? *element : std::string());
      }
      break;
    }
    case 6: {
      const BoolArrayPtr& array = std::get<6>(value.value);
      stream.WriteInt(array ? static_cast<int32_t>(array->size()) : 0);
      if (array) {
        for (bool element : *array) stream.WriteByte(element ? 1 : 0);
      }
      break;
    }
    case 7:
      stream.Write8Bytes(std::get<7>(value.value));
      break;
  }
}

bool ReadVariant(Qor::CSaveStream& stream, Variant& out) {
  // out is reset first, so every early false return leaves an empty Variant and never a half-read
  // value.
  out = Variant();
  uint8_t type = 0;
  if (!stream.ReadByte(type)) return false;
  switch (type) {
    case 0: {
      int32_t value = 0;
      if (!stream.ReadInt(value)) return false;
      out = Variant::Int(value);
      return true;
    }
    case 1: {
      std::string text;
      if (!stream.ReadString(text)) return false;
      out = Variant::String(MakePoolString(std::move(text)));
      return true;
    }
    case 2: {
      bool value = false;
      if (!ReadFlag(stream, value)) return false;
      out = Variant::Bool(value);
      return true;
    }
    case 3: {
      // RestoreVelClass returns no failure flag, so only an already exhausted stream counts as
      // failure here.
      if (stream.AtEnd()) return false;
      out = Variant::Object(RestoreVelClass(stream));
      return true;
    }
    case 4: {
      uint32_t count = 0;
      // Each int needs 4 bytes, so the count is bounded by the bytes left divided by 4 before the
      // array is allocated. Strings and bools use a bound of one byte each.
      if (!ReadBoundedCount(stream, 4, count)) return false;
      auto array = IntArrayPtr::Make(count, 0);
      for (int32_t& element : *array) {
        if (!stream.ReadInt(element)) return false;
      }
      out = Variant::Ints(array);
      return true;
    }
    case 5: {
      uint32_t count = 0;
      if (!ReadBoundedCount(stream, 1, count)) return false;
      auto array = StringArrayPtr::Make();
      array->reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!stream.ReadString(text)) return false;
        array->push_back(MakePoolString(std::move(text)));
      }
      out = Variant::Strings(array);
      return true;
    }
    case 6: {
      uint32_t count = 0;
      if (!ReadBoundedCount(stream, 1, count)) return false;
      auto array = BoolArrayPtr::Make(count, false);
      for (uint32_t i = 0; i < count; ++i) {
        bool element = false;
        if (!ReadFlag(stream, element)) return false;
        (*array)[i] = element;
      }
      out = Variant::Bools(array);
      return true;
    }
    case 7: {
      VariableRef ref;
      if (!stream.Read8Bytes(ref)) return false;
      out = Variant::Reference(ref);
      return true;
    }
    // An unknown type byte is logged but still returns true with out empty, so the caller reads
    // the following bytes as the next record.
    default: Qor::ErrorLog(Qor::Texts::kVariantLoadBadType, static_cast<int>(type)); return true;
  }
}

// A failed read and an unknown type both give an empty Variant here, so callers cannot tell them
// apart.
Variant DeserializeVariant(Qor::CSaveStream& stream) {
  Variant value;
  if (!ReadVariant(stream, value)) return Variant();
  return value;
}

// --- call frames -------------------------------------------------------------------------------

void SerializeFrame(Qor::CSaveStream& stream, const CallFrame& frame) {
  // The record is kFrameBytes long: a flag byte, then four ints. The pc is stored as an offset
  // from the function's entry, so it stays meaningful after the code is loaded again.
  stream.WriteByte(frame.returnsValue ? 1 : 0);
  stream.WriteInt(static_cast<int32_t>(frame.paramCount));
  stream.WriteInt(frame.base);
  stream.WriteInt(static_cast<int32_t>(frame.functionId));
  stream.WriteInt(static_cast<int32_t>(frame.pc - frame.entry));
}

// Rebuilds the code pointers by resolving functionId through the script manager, with mapScript
// passed on to that lookup.
bool DeserializeFrame(Qor::CSaveStream& stream, CallFrame& frame, const MapScriptRef* mapScript) {
  frame = CallFrame();
  bool returnsValue = false;
  int32_t params = 0;
  int32_t base = 0;
  int32_t function = 0;
  int32_t relativePc = 0;
  if (!ReadFlag(stream, returnsValue) || !stream.ReadInt(params) || !stream.ReadInt(base) ||
      !stream.ReadInt(function) || !stream.ReadInt(relativePc)) {
    return false;
  }
  frame.returnsValue = returnsValue;
  frame.paramCount = static_cast<uint32_t>(params);
  frame.base = base;
  frame.functionId = static_cast<uint32_t>(function);
  if (CScriptManager* manager = CScriptManager::GetSingleton()) {
    CodePosition position = manager->ResolveFunction(frame.functionId, mapScript);
    // If there is no manager or the function no longer resolves, code, entry, bytes and size keep
    // their CallFrame() defaults. The frame still counts as read.
    if (position.code) {
      frame.code = position.code;
      frame.entry = position.entry;
      frame.bytes = position.code->data();
      frame.size = static_cast<uint32_t>(position.code->size());
    }
  }
  // The saved offset is added back to the resolved entry; for example, entry 200 and offset 35
  // give pc 235.
  frame.pc = frame.entry + static_cast<uint32_t>(relativePc);
  return true;
}

// --- the exclusive-process stack ------------------------------------------------------------------

void SaveExclusiveProcesses(Qor::CSaveStream& stream) {
  // Written as a count, then each id from the front of the deque to the back.
  const std::deque<int32_t>& stack = ExclusiveProcessStack::Get();
  stream.WriteInt(static_cast<int32_t>(stack.size()));
  for (int32_t id : stack) stream.WriteInt(id);
}

bool LoadExclusiveProcesses(Qor::CSaveStream& stream) {
  std::deque<int32_t>& stack = ExclusiveProcessStack::Get();
  // The stack is emptied before reading, so a failed read leaves it holding only the ids read
  // before the failure.
  stack.clear();
  uint32_t count = 0;
  if (!ReadBoundedCount(stream, 4, count)) return false;
  std::unordered_set<int32_t> present;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    if (!stream.ReadInt(id)) return false;
    // A duplicate id keeps only its first position; saved ids 3, 5, 3 load as 3, 5.
    if (present.insert(id).second) stack.push_back(id);
  }
  return true;
}

// --- processes -------------------------------------------------------------------------------------

CVelProcess::CVelProcess(RestoreTag) : m_entryFunction(0), m_globalFunction(false) {}

// Deserialize reads these fields in the same order: id, entry, four flag bytes, the reserved
// count, stack, frames, waits, then the owner event number.
void CVelProcess::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_id);
  stream.WriteInt(static_cast<int32_t>(m_entryFunction));
  stream.WriteByte(m_runNow ? 1 : 0);
  stream.WriteByte(m_firstTick ? 1 : 0);
  stream.WriteByte(m_globalFunction ? 1 : 0);
  stream.WriteByte(m_repeat ? 1 : 0);
  // The reserved list of values: no operation fills it.
  stream.WriteInt(0);
  stream.WriteInt(static_cast<int32_t>(m_stack.size()));
  for (const Variant& value : m_stack) SerializeVariant(stream, value);
  stream.WriteInt(static_cast<int32_t>(m_frames.size()));
  for (const CallFrame& frame : m_frames) SerializeFrame(stream, frame);
  stream.WriteInt(static_cast<int32_t>(m_waits.size()));
  for (const auto& wait : m_waits) wait->Serialize(stream);
  const boost::shared_ptr<CTaskEventBase> owner = m_ownerEvent.lock();
  // -2 stands for no owner, and covers an owner event that has already gone.
  stream.WriteInt(owner ? owner->GetNumber() : -2);
}

boost::shared_ptr<CVelProcess> CVelProcess::Deserialize(Qor::CSaveStream& stream) {
  const uint32_t version = LoadedVersion();
  boost::shared_ptr<CVelProcess> process(new CVelProcess(RestoreTag {}));
  CVelProcess& p = *process;
  // The id stays unset until the whole record is read: a process dropped half-read must not
  // touch the process table or the exclusive-process stack when it goes.
  int32_t id = kNoId;
  int32_t entry = 0;
  // Each failed read returns an empty pointer, and the partly built process is released with it.
  if (!stream.ReadInt(id) || !stream.ReadInt(entry)) return {};
  p.m_entryFunction = static_cast<uint32_t>(entry);
  if (!ReadFlag(stream, p.m_runNow) || !ReadFlag(stream, p.m_firstTick) || !ReadFlag(stream, p.m_globalFunction) ||
      !ReadFlag(stream, p.m_repeat)) {
    return {};
  }
  // The repeat byte is always consumed, but saves before kRepeatFlagVersion have it forced to
  // false.
  if (version < kRepeatFlagVersion) p.m_repeat = false;
  p.m_debug = false;

  // Every value takes at least its type byte.
  uint32_t count = 0;
  // The reserved list is read value by value only to move the cursor past it; its values are
  // discarded.
  if (!ReadBoundedCount(stream, 1, count)) return {};
  for (uint32_t i = 0; i < count; ++i) {
    Variant ignored;
    if (!ReadVariant(stream, ignored)) return {};
  }
  // The stack count must pass both the bytes-left bound and kMaxStack. Frames below are bounded by
  // kFrameBytes each and by kMaxFrames.
  if (!ReadBoundedCount(stream, 1, count) || count > kMaxStack) return {};
  p.m_stack.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Variant value;
    if (!ReadVariant(stream, value)) return {};
    p.m_stack.push_back(std::move(value));
  }
  if (!ReadBoundedCount(stream, kFrameBytes, count) || count > kMaxFrames) return {};
  p.m_frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CallFrame frame;
    // A null map script is passed, so each frame resolves its function without a map script
    // reference.
    if (!DeserializeFrame(stream, frame, nullptr)) return {};
    p.m_frames.push_back(std::move(frame));
  }
  if (!ReadBoundedCount(stream, 1, count)) return {};
  for (uint32_t i = 0; i < count; ++i) {
    // A wait that fails to load is dropped and reading goes on. Only a failure that leaves the
    // stream exhausted abandons the whole process.
    boost::shared_ptr<CVelMiniProcess> wait = LoadMiniProcess(stream, p);
    if (wait) {
      p.m_waits.push_back(wait);
    } else if (stream.AtEnd()) {
      return {};
    }
  }
  // Only saves from kOwnerEventVersion on hold the owner number. A value of -2 leaves m_ownerEvent
  // empty, and any other value is looked up through GetEvent.
  if (version >= kOwnerEventVersion) {
    int32_t owner = -2;
    if (!stream.ReadInt(owner)) return {};
    if (owner != -2) {
      if (CScriptManager* manager = CScriptManager::GetSingleton()) p.m_ownerEvent = manager->GetEvent(owner);
    }
  }
  p.m_id = id;
  // A process that ran its first tick without holding the game goes on ticking alongside the
  // exclusive ones.
  if (!p.m_runNow && p.m_firstTick) {
    p.m_runNow = true;
    ExclusiveProcessStack::Remove(id);
  }
  return process;
}
