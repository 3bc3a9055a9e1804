// Reading a save file back. A load always begins by stopping every process; it then restores
// the variables, the music, the map with its events and the processes, and restarts every
// restored process at the start of its entry function (no wait survives a load).
//
// Older layouts are read by version (the objects' own loaders consult the version stored here);
// versions newer than this program writes are refused. Counts are bounded by what is left in the
// file: a damaged file ends the load where it stood, with a log line.
#include <algorithm>
#include <boost/make_shared.hpp>

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/Core/SoundLoader.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

constexpr const char* kSource = "CScriptManager.cpp";

// Saves older than this carry no draw flags for the map (both are on).
constexpr uint32_t kMapFlagsVersion = 14;
constexpr uint32_t kOwnerEventVersion = 9;
// The smallest process record: id, entry, four flags and four counts (and the owner event).
constexpr size_t kMinProcessRecord = 4 + 4 + 4 + 4 * 4;

constexpr uint8_t kEmptyRecord = 0x00;
constexpr uint8_t kUnnumberedRecord = 0x0E;
constexpr uint8_t kNumberedRecord = 0xFF;

// One record of a map script's event block, empty slots included.
struct RecordEntry {
  uint8_t kind = kEmptyRecord;
  MapEventRecord record;
  bool matched = false;
};

// The records in block order, read as the map-script load reads them: other kind bytes are
// skipped, a kind byte that is the block's last byte starts nothing, and a record that runs
// past the block ends the walk.
std::vector<RecordEntry> WalkRecords(const ByteArrayPtr& block) {
  std::vector<RecordEntry> entries;
  if (!block) return entries;
  const uint8_t* cursor = block->data();
  const uint8_t* end = cursor + block->size();
  while (end - cursor > 1) {
    RecordEntry entry;
    entry.kind = *cursor++;
    if (entry.kind == kEmptyRecord) {
      entries.push_back(std::move(entry));
      continue;
    }
    if (entry.kind != kUnnumberedRecord && entry.kind != kNumberedRecord) continue;
    if (!ReadMapEventRecord(cursor, end, entry.record)) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Runs a function when the scope ends, whichever way.
template <class F>
class ScopeExit {
public:
  explicit ScopeExit(F f) : m_f(std::move(f)) {}
  ~ScopeExit() { m_f(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

private:
  F m_f;
};

}  // namespace

void CScriptManager::Load(const std::string& name) {
  // The global processes that run alongside the others (run-now set) are started again after
  // the load unless the file restores them. A process that holds the game has run-now only for
  // its first tick: it is no parallel process (restarting one that loads in its first tick would
  // load again at once, without end).
  std::set<uint32_t> parallel;
  for (const auto& entry : m_processes) {
    if (boost::shared_ptr<CVelProcess> process = entry.second.lock()) {
      if (process->IsGlobalFunction() && process->IsRunNow() && !ExclusiveProcessStack::Contains(process->GetId())) {
        parallel.insert(process->GetEntryFunction());
      }
      process->Stop();
    }
  }
  m_processes.clear();
  // The stopped processes no longer own their ids; whatever way the load ends, no id without a
  // running process may hold the game.
  ScopeExit dropOrphans([this] { DropOrphanedExclusiveIds(); });

  Qor::CSaveStream stream;
  if (IsAcceptableFileName(name)) {
    stream.LoadFile(name);
  } else {
    Qor::DebugPrintf("Save file name refused: %s\n", name.c_str());
  }
  if (stream.AtEnd()) {
    Qor::DebugPrintf("%s", Qor::Texts::kLoadFailed);
    return;
  }
  uint16_t magic = 0;
  if (!stream.ReadShort(magic) || magic != kSaveMagic) {
    Qor::DebugPrintf("%s", Qor::Texts::kNotASaveFile);
    return;
  }
  int32_t versionWord = 0;
  if (!stream.ReadInt(versionWord)) {
    Qor::DebugPrintf("The save file %s is damaged; the load stopped\n", name.c_str());
    return;
  }
  const uint32_t version = static_cast<uint32_t>(versionWord);
  if (version > kNewestSaveVersion) {
    Qor::DebugPrintf("The save file %s has version %u, newer than this program reads (%u); not loaded\n",
                     name.c_str(), version, kNewestSaveVersion);
    return;
  }
  m_saveVersion = version;
  if (version != kNewestSaveVersion) {
    Qor::DebugPrintf("%s", Qor::Texts::kSaveVersionConverted);
  }
  if (!LoadState(stream, parallel)) {
    Qor::DebugPrintf("The save file %s is damaged; the load stopped\n", name.c_str());
  }
}

bool CScriptManager::LoadState(Qor::CSaveStream& stream, std::set<uint32_t>& parallel) {
  if (!m_globalVariables) m_globalVariables = std::make_unique<CVelVariable>();
  if (!m_globalVariables->Deserialize(stream, true)) return false;

  std::string musicName;
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t speed = 0;
  int32_t start = 0;
  uint8_t loop = 0;
  int32_t loopStart = 0;
  if (!stream.ReadString(musicName) || !stream.ReadInt(volume) || !stream.ReadInt(pan) || !stream.ReadInt(speed) ||
      !stream.ReadInt(start) || !stream.ReadByte(loop) || !stream.ReadInt(loopStart)) {
    return false;
  }
  PlayMusic(musicName, start, loop != 0, loopStart);
  SetMusicParams(volume, pan, speed, 0);
  if (Qor::IDSMediaStream* music = GetSoundLoader().GetStream()) music->Play();

  int32_t counter = 0;
  if (!stream.ReadInt(counter)) return false;
  SetProcessCounter(static_cast<uint32_t>(counter));
  if (!LoadExclusiveProcesses(stream)) return false;

  uint16_t number = 0;
  if (!stream.ReadShort(number)) return false;
  bool drawEvents = true;
  bool drawChips = true;
  if (m_saveVersion >= kMapFlagsVersion) {
    uint8_t events = 1;
    uint8_t chips = 1;
    if (!stream.ReadByte(events) || !stream.ReadByte(chips)) return false;
    drawEvents = events != 0;
    drawChips = chips != 0;
  }
  if (!LoadMapSections(stream, static_cast<int16_t>(number), drawEvents, drawChips)) return false;
  return LoadProcesses(stream, parallel);
}

bool CScriptManager::LoadMapSections(Qor::CSaveStream& stream, int mapNumber, bool drawEvents, bool drawChips) {
  CScriptFile file;
  if (mapNumber >= 0) file = ReadMapScript(mapNumber, false);

  // The map-variable cache: the loaded map's block is made from its full script, the others
  // from their scripts' headers; entries the file does not hold stay as they are.
  uint16_t count = 0;
  if (!stream.ReadShort(count)) return false;
  bool currentRead = false;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t number = 0;
    if (!stream.ReadShort(number)) return false;
    const bool current = mapNumber >= 0 && number == mapNumber;
    boost::shared_ptr<CVelVariable> block;
    if (current) {
      block = boost::make_shared<CVelVariable>(file.counts, file.classKinds);
    } else {
      CScriptFile header = ReadMapScript(number, true);
      block = boost::make_shared<CVelVariable>(header.counts, header.classKinds);
    }
    if (!block->Deserialize(stream, true)) return false;
    m_mapVariableCache[number] = block;
    if (current) {
      m_mapVariables = block;
      currentRead = true;
    }
  }

  if (m_player) m_player->End();
  m_player = CTaskEventBase::Restore(stream, nullptr);

  if (mapNumber >= 0) {
    ChangeMap(mapNumber, true, nullptr);
    if (m_map) {
      m_map->SetEventsShown(drawEvents);
      m_map->SetChipsShown(drawChips);
    }
    if (!currentRead) {
      // A file without the loaded map's block: the cached one, or a new one as a first visit.
      UseMapVariables(mapNumber, file);
    }
    // The loaded map's code and functions (its function 0 is not started). They are in place
    // before the events are made, so that the events belong to this script.
    m_mapCode = file.bytecode;
    m_mapFunctions = file.functions;
    m_mapEventSlots.clear();
    if (file.eventRecords) m_mapEventSlots = WalkMapEventRecords(file.eventRecords->data(), file.eventRecords->size());
  } else {
    LeaveMap();
  }
  return LoadEvents(stream, file);
}

bool CScriptManager::LoadEvents(Qor::CSaveStream& stream, const CScriptFile& file) {
  uint16_t slots = 0;
  if (!stream.ReadShort(slots)) return false;
  std::vector<RecordEntry> records = WalkRecords(file.eventRecords);
  const MapScriptRef script {file.bytecode, file.functions};

  // Saved slots are the numbered-event table: they match the empty and numbered records in
  // block order. Unnumbered events are never saved; their records are all made anew below.
  std::vector<size_t> numbered;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].kind != kUnnumberedRecord) numbered.push_back(i);
  }
  int n = 0;
  size_t next = 0;
  for (uint16_t s = 0; s < slots; ++s) {
    uint8_t slot = 0;
    if (!stream.ReadByte(slot)) return false;
    const bool saved = slot == kNumberedRecord;
    if (next >= numbered.size()) {
      // More saved events than the map's script has slots: read and dropped.
      if (saved) CTaskEventBase::SkipSaved(stream);
      continue;
    }
    RecordEntry& entry = records[numbered[next++]];
    entry.matched = true;
    if (entry.kind == kNumberedRecord && saved) {
      boost::shared_ptr<CTaskEventBase> event = CTaskEventBase::Restore(stream, &entry.record, &script);
      n = event->GetNumber() + 1;
    } else if (entry.kind == kNumberedRecord) {
      // A new event of the script; it does not run its start function.
      CTaskEventBase::Create(entry.record, n);
      ++n;
    } else {
      // An empty record takes a number, as the map-script load gives it one.
      if (saved) CTaskEventBase::SkipSaved(stream);
      ++n;
    }
  }

  // The records after the saved slots (and every unnumbered one) make new events, which run
  // their start functions in the order they were made.
  std::vector<boost::shared_ptr<CTaskEventBase>> created;
  for (RecordEntry& entry : records) {
    if (entry.matched) continue;
    if (entry.kind == kUnnumberedRecord) {
      created.push_back(CTaskEventBase::Create(entry.record, kUnnumberedEvent));
    } else if (entry.kind == kNumberedRecord) {
      created.push_back(CTaskEventBase::Create(entry.record, n));
      ++n;
    } else {
      ++n;
    }
  }
  for (const auto& event : created) {
    if (event) event->RunOnStart();
  }
  return true;
}

bool CScriptManager::LoadProcesses(Qor::CSaveStream& stream, std::set<uint32_t>& parallel) {
  int32_t countWord = 0;
  if (!stream.ReadInt(countWord)) return false;
  const uint32_t count = static_cast<uint32_t>(countWord);
  const size_t minRecord = kMinProcessRecord + (m_saveVersion >= kOwnerEventVersion ? 4 : 0);
  if (count > BytesLeft(stream) / minRecord) return false;

  for (uint32_t i = 0; i < count; ++i) {
    boost::shared_ptr<CVelProcess> process = CVelProcess::Deserialize(stream);
    if (!process) {
      ScriptSiteError(kSource, 773);
      return false;
    }
    if (process->GetId() >= 0) m_processes[process->GetId()] = process;
    auto* task = new CTaskVelProcess(process);
    // The current system's task set owns the task; without a system, nothing would.
    if (task->weak_from_this().expired()) delete task;
    // Every restored process starts over at its entry function.
    process->Reset();
    process->Call(process->GetEntryFunction());
    if (parallel.erase(process->GetEntryFunction()) != 0) process->SetRepeat(true);
  }

  for (uint32_t function : parallel) {
    boost::shared_ptr<CTaskVelProcess> task = CTaskVelProcess::Start(function);
    if (!task->GetProcess()) {
      // The function no longer resolves (the global script changed): it is not restarted.
      ScriptSiteError(kSource, 805);
      task->End();
      continue;
    }
    task->SetRepeat();
    task->RunFirstTick(false);
  }
  return true;
}

void CScriptManager::LeaveMap() {
  CloseMap(nullptr);
  ClearMapScript();
  // As before the first map change: map functions 0 to 2 exist without an entry point.
  m_mapFunctions = boost::make_shared<FunctionTable>(3, 0xFFFFFFFFu);
}

void CScriptManager::DropOrphanedExclusiveIds() {
  std::deque<int32_t>& stack = ExclusiveProcessStack::Get();
  stack.erase(std::remove_if(stack.begin(), stack.end(),
                             [this](int32_t id) {
                               auto it = m_processes.find(id);
                               return it == m_processes.end() || it->second.expired();
                             }),
              stack.end());
}
