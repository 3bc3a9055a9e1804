/*
 * Holds the script system's shared state: the global script's variables, code and function table,
 * the map function table, a registry of running processes by id, the script hooks, music, halt and
 * debug-trace state, and the map events by number. A function id carries its table in bit 31 (set
 * for global) and its index in the low 31 bits, and ResolveFunction turns one into a code
 * position. Processes and numbered events are held weakly, so an entry can outlive its object
 * until a lookup or removal clears it. LoadGlobalScript installs the global tables and a
 * placeholder map table, and resets the process counter and the random seed.
 */
#include "game/SubSystem/script/ScriptManager.h"

#include <boost/make_shared.hpp>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/QorHelp.h"
#include "game/Core/SoundLoader.h"
#include "game/Core/SteadyClock.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/Task.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/objects/DataBaseTable.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/variables/SharedVariableFile.h"
#include "game/SubSystem/script/objects/TaskPlayMusic.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

// The source name that ScriptSiteError reports with a site number.
constexpr const char* kSource = "CScriptManager.cpp";

bool IsDebugMode() {
  const CCommon* common = CCommon::GetSingleton();
  return common != nullptr && common->debugMode;
}

// Resolves an index in a function table; the four messages name the index.
CodePosition Resolve(const ByteArrayPtr& code, const FunctionTablePtr& table, uint32_t index, const char* noTable,
                     const char* badIndex) {
  // An entry of 0x7FFFFFFF with no code marks a failed lookup; the message is printed with the
  // index.
  CodePosition position;
  position.entry = 0x7FFFFFFFu;
  if (!table) {
    Qor::DebugPrintf(noTable, static_cast<int>(index));
    return position;
  }
  if (index >= table->size()) {
    Qor::DebugPrintf(badIndex, static_cast<int>(index));
    return position;
  }
  // Bit 31 of a table entry is dropped, so a 0xFFFFFFFF placeholder masks to 0x7FFFFFFF, the same
  // value a failed lookup returns; code is attached only when the entry lies inside it.
  position.entry = (*table)[index] & 0x7FFFFFFFu;
  if (code && position.entry < code->size()) position.code = code;
  return position;
}

}  // namespace

CScriptManager::CScriptManager()
    : m_random(0u), m_none("None"), m_soundLoader(std::make_unique<Qor::CSoundLoader>()) {
  // The trace text starts with this header only in debug mode; otherwise it starts empty.
  if (IsDebugMode()) m_trace = "Start Debuging...\r\n";
}

CScriptManager::~CScriptManager() {
  // The global tracer is cleared, by passing nulls, only if this manager registered it.
  if (m_tracerRegistered) {
    if (SetGlobalTracerFn registrar = GetTracerRegistrar()) registrar(nullptr, nullptr, nullptr, nullptr);
  }
  // An open shared variable file is closed as if the script had closed it (and written back).
  if (m_sharedVariables) {
    m_sharedVariables->Close(m_globalVariables.get());
    m_sharedVariables.reset();
  }
}

void CScriptManager::LoadGlobalScript(const std::string& path) {
  CScriptFile file = ReadGlobalScript(path);
  m_globalVariables = std::make_unique<CVelVariable>(file.counts, file.classKinds);
  m_globalCode = file.bytecode;
  m_globalFunctions = file.functions;
  RegisterTracer();
  // Until a map script is loaded, map functions 0 to 2 exist without an entry point.
  m_mapFunctions = boost::make_shared<FunctionTable>(3, 0xFFFFFFFFu);
  // Ids start again from 1 after a load, and the generator is seeded from the steady clock, so its
  // sequence differs between runs.
  m_processCounter = 0;
  m_random.Seed(Qor::SteadyMilliseconds());
}

CodePosition CScriptManager::ResolveFunction(uint32_t functionId, const MapScriptRef* mapScript) {
  // For example, 0x80000005 resolves global function 5, while 5 resolves map function 5.
  const uint32_t index = functionId & 0x7FFFFFFFu;
  const bool global = (functionId & 0x80000000u) != 0;
  return Resolve(CodeFor(functionId, mapScript), FunctionsFor(functionId, mapScript), index,
                 global ? Qor::Texts::kGlobalTableMissing : Qor::Texts::kMapTableMissing,
                 global ? Qor::Texts::kGlobalFunctionBad : Qor::Texts::kMapFunctionBad);
}

// --- processes -------------------------------------------------------------------------------

void CScriptManager::RegisterProcess(const boost::shared_ptr<CVelProcess>& process) {
  if (!process) return;
  const uint32_t start = m_processCounter;
  // Ids cycle through 1 to 0x7FFFFFFF and then 0, never going negative. An id whose entry is still
  // present is skipped even if its process is gone, because only FindProcess and RemoveProcess
  // erase entries.
  do {
    m_processCounter = (m_processCounter + 1u) & 0x7FFFFFFFu;
    if (m_processes.find(static_cast<int32_t>(m_processCounter)) == m_processes.end()) {
      m_processes[static_cast<int32_t>(m_processCounter)] = process;
      process->SetId(static_cast<int32_t>(m_processCounter));
      return;
    }
  } while (m_processCounter != start);
  // Reached only after a full cycle finds every id taken; the process then keeps whatever id it
  // had.
  ScriptSiteError(kSource, 275);
}

bool CScriptManager::RemoveProcess(CVelProcess* process) {
  if (process == nullptr) return false;
  auto it = m_processes.find(process->GetId());
  if (it == m_processes.end()) return false;
  boost::shared_ptr<CVelProcess> live = it->second.lock();
  // An entry that now points to a different live process is left alone, so a process removes only
  // its own registration.
  if (live && live.get() != process) return false;
  m_processes.erase(it);
  return true;
}

boost::shared_ptr<CVelProcess> CScriptManager::FindProcess(int id) {
  if (id < 0) return {};
  auto it = m_processes.find(id);
  if (it == m_processes.end()) return {};
  boost::shared_ptr<CVelProcess> process = it->second.lock();
  // An expired entry is erased here when it is looked up.
  if (!process) m_processes.erase(it);
  return process;
}

void CScriptManager::FindProcessesByFunction(int functionId, std::list<boost::shared_ptr<CVelProcess>>& out) {
  for (const auto& entry : m_processes) {
    boost::shared_ptr<CVelProcess> process = entry.second.lock();
    // The cast makes -1 match 0xFFFFFFFF.
    if (process && process->GetEntryFunction() == static_cast<uint32_t>(functionId)) out.push_back(process);
  }
}

void CScriptManager::StopMapProcesses(CVelProcess* keep) {
  for (const auto& entry : m_processes) {
    boost::shared_ptr<CVelProcess> process = entry.second.lock();
    // Every live process not running a global function is stopped, except keep.
    if (process && process.get() != keep && !process->IsGlobalFunction()) process->Stop();
  }
}

void CScriptManager::StopAllProcesses() {
  for (const auto& entry : m_processes) {
    if (boost::shared_ptr<CVelProcess> process = entry.second.lock()) process->Stop();
  }
}

// --- hooks -----------------------------------------------------------------------------------

void CScriptManager::SetHook(unsigned index, int functionId) {
  // The table always has at least two slots, which start at -1 (no hook); an index past the end is
  // ignored.
  if (m_hooks.size() < 2) m_hooks.resize(2, -1);
  if (index < m_hooks.size()) m_hooks[index] = functionId;
}

void CScriptManager::RunHook(unsigned index) {
  // Nothing runs while halted or when the slot holds -1.
  if (m_halted || index >= m_hooks.size() || m_hooks[index] == -1) return;
  CTaskVelProcess::Start(static_cast<uint32_t>(m_hooks[index]))->RunFirstTick(true);
}

// --- music -----------------------------------------------------------------------------------

void CScriptManager::PlayMusic(const std::string& name, int startMs, bool loop, int loopStartMs) {
  // The parameters are recorded even for an empty name, which leaves the music that is already
  // playing untouched.
  m_music.name = name;
  m_music.startMs = startMs;
  m_music.loop = loop;
  m_music.loopStartMs = loopStartMs;
  if (name.empty()) return;
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  const std::string path = (holder != nullptr ? holder->GetProgramFolder() : std::string()) + name;
  // The stream is fetched before the old music is closed and its source released, so the same
  // stream pointer is used to set the position after the new music opens.
  Qor::IDSMediaStream* stream = m_soundLoader->GetStream();
  if (m_soundLoader->IsOpen()) {
    if (stream != nullptr) stream->Close();
    m_soundLoader->ReleaseSource();
    m_soundLoader->SetOpen(false);
  }
  if (m_soundLoader->OpenMusic(path, loop, static_cast<uint32_t>(loopStartMs))) {
    // The start position is applied only when the music opened; a failure is logged with its full
    // path.
    if (stream != nullptr) stream->SetPosition(static_cast<uint32_t>(startMs));
  } else {
    Qor::DebugPrintf(Qor::Texts::kMusicCannotPlay, path.c_str());
  }
}

void CScriptManager::SetMusicParams(int volume, int pan, int speed, int timeMs) {
  m_music.volume = volume;
  m_music.pan = pan;
  m_music.speed = speed;
  // A fade still running is ended first, so at most one fade exists at a time.
  if (m_musicFade) {
    m_musicFade->End();
    m_musicFade.reset();
  }
  // A positive time hands the values to a CTaskPlayMusic fade; zero or a negative time applies
  // them at once.
  if (timeMs > 0) {
    m_musicFade = NewTask<CTaskPlayMusic>(volume, pan, speed, timeMs);
    return;
  }
  if (Qor::IDSMediaStream* stream = m_soundLoader->GetStream()) {
    // kKeepMusicValue leaves that parameter as it is.
    if (volume != kKeepMusicValue) stream->SetVolume(volume);
    if (pan != kKeepMusicValue) stream->SetPan(pan);
    if (speed != kKeepMusicValue) stream->SetFrequency(speed);
  }
}

bool CScriptManager::IsMusicOpen() const { return m_soundLoader->IsOpen(); }

void CScriptManager::CloseMusic() {
  if (Qor::IDSMediaStream* stream = m_soundLoader->GetStream()) {
    stream->Stop();
    stream->Close();
  }
  if (m_soundLoader->IsOpen()) {
    m_soundLoader->ReleaseSource();
    m_soundLoader->SetOpen(false);
  }
}

// --- requests --------------------------------------------------------------------------------

void CScriptManager::Halt() {
  // The handler runs only on the first call; later calls do nothing.
  if (m_halted) return;
  m_halted = true;
  if (m_haltHandler) m_haltHandler();
}

// --- debug trace -----------------------------------------------------------------------------

void CScriptManager::DebugTrace(const std::string& text) {
  // Appending happens only in debug mode; the lock guards the text against GetTraceText, which
  // returns a copy taken under the same lock.
  if (!IsDebugMode()) return;
  Qor::QorAutoLock lock(m_lock);
  m_trace += text;
}

std::string CScriptManager::GetTraceText() {
  Qor::QorAutoLock lock(m_lock);
  return m_trace;
}

int CScriptManager::RegisterEvent(int id, const boost::shared_ptr<CTaskEventBase>& event) {
  // Unnumbered events are only appended and are never reachable through GetEvent; any other
  // negative id is ignored and returned unchanged.
  if (id == kUnnumberedEvent) {
    m_unnumberedEvents.push_back(event);
    return id;
  }
  if (id < 0) return id;
  // The table grows to id + 1 (id 10 on a 3-slot table gives 11 slots, with slots 3 to 9 empty); a
  // repeated id replaces the earlier event.
  if (static_cast<size_t>(id) >= m_events.size()) m_events.resize(static_cast<size_t>(id) + 1);
  m_events[static_cast<size_t>(id)] = event;
  return id;
}

boost::shared_ptr<CTaskEventBase> CScriptManager::GetEvent(int id) {
  // -1 yields the player; other ids give an empty pointer when they are out of range or when their
  // event is gone.
  if (id == -1) return m_player;
  if (id >= 0 && static_cast<size_t>(id) < m_events.size()) return m_events[static_cast<size_t>(id)].lock();
  return {};
}
