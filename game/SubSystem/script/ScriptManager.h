// CScriptManager: the script system's one instance. It holds what outlives a single process:
// the global script and variables, the current map's script and variables with the cache of
// every visited map's variables, the map events, the table of running processes, the two
// script hooks, the music state, the random generator, the end and reset requests and the
// debug trace text.
//
// Function ids: bit 31 set names global function (id & 0x7FFFFFFF) of the global script; bit 31
// clear names that function of the current map's script.
#pragma once

#include <array>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/Core/CriticalSection.h"
#include "game/Core/Random.h"
#include "game/Core/Singleton.h"
#include "game/Core/TavDebugger.h"
#include "game/SubSystem/script/vm/EventRecord.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/vm/ScriptFile.h"
#include "game/SubSystem/script/vm/VelProcess.h"

class CDataBaseTable;
class SharedVariableFile;
class CTaskEventBase;
class CTaskMap;
struct MapDrawItem;
using MapDrawList = std::vector<MapDrawItem>;
class CVelVariable;
namespace Qor {
class CSaveStream;
class CSoundLoader;
class CTask;
}

class CScriptManager : public Qor::singleton<CScriptManager> {
public:
  static constexpr uint32_t kGlobalFunction = 0x80000000u;
  static constexpr uint32_t kSaveVersion = kNewestSaveVersion;
  // The value that leaves a music property unchanged.
  static constexpr int32_t kKeepMusicValue = 65535;

  // Volume, pan and speed start as "leave unchanged", so that loading a save of a game that never
  // set them neither mutes the music nor stops it.
  struct MusicState {
    std::string name;
    int32_t volume = kKeepMusicValue;
    int32_t pan = kKeepMusicValue;
    int32_t speed = kKeepMusicValue;
    int32_t startMs = 0;
    bool loop = false;
    int32_t loopStartMs = 0;
  };

  // The outside debugger's registration call (tavdSetGlobalTracer): getter, setter, trace
  // reader (the three Tracer functions below) and the user pointer.
  using SetGlobalTracerFn = Qor::TavdSetGlobalTracerFunc;

  CScriptManager();
  virtual ~CScriptManager();

  // Reads the global script: its variables, code and function table; the map function table
  // becomes three empty entries; ids restart at 1 and the random generator is seeded with the
  // clock.
  void LoadGlobalScript(const std::string& path);
  // The code and entry offset of a function; empty (with a log line) when it does not exist.
  // Map functions resolve against the given map script, or the current one.
  CodePosition ResolveFunction(uint32_t functionId, const MapScriptRef* mapScript = nullptr);
  // The code and the function table that a function id resolves against, as held here (no
  // copies: the run loop's call path looks a function up without touching reference counts).
  const ByteArrayPtr& CodeFor(uint32_t functionId, const MapScriptRef* mapScript) const {
    if (functionId & 0x80000000u) return m_globalCode;
    return mapScript != nullptr ? mapScript->code : m_mapCode;
  }
  const FunctionTablePtr& FunctionsFor(uint32_t functionId, const MapScriptRef* mapScript) const {
    if (functionId & 0x80000000u) return m_globalFunctions;
    return mapScript != nullptr ? mapScript->functions : m_mapFunctions;
  }
  // The current map script (empty before the first map script is loaded).
  MapScriptRef GetMapScript() const { return MapScriptRef {m_mapCode, m_mapFunctions}; }

  // Changes to a map: ends the map events and map-function processes (except keep), replaces
  // the map and, unless skipMapScript, loads the map's script. A negative number does nothing.
  void ChangeMap(int mapNumber, bool skipMapScript, CVelProcess* keep);
  // Loads a map's compiled script: its cached (or new) variables, code, function table and
  // event records; starts map function 0 and then the events' start functions.
  void LoadMapScript(int mapNumber);

  // Events (the player is -1; 0xFFFF registers an unnumbered event).
  int RegisterEvent(int id, const boost::shared_ptr<CTaskEventBase>& event);
  boost::shared_ptr<CTaskEventBase> GetEvent(int id);
  void EndAllEvents();
  // Adds the characters of the events to a map layer's draw list: the player with the key -1,
  // unnumbered events with 0x10000, numbered events with their number.
  void AddEventsToDrawList(MapDrawList& list);
  const boost::shared_ptr<CTaskEventBase>& GetPlayerEvent() const { return m_player; }
  void SetPlayerEvent(const boost::shared_ptr<CTaskEventBase>& player) { m_player = player; }
  const boost::shared_ptr<CTaskMap>& GetMap() const { return m_map; }
  // The event records of the current map's script, in creation order with their numbers.
  const std::vector<MapEventSlot>& GetMapEventSlots() const { return m_mapEventSlots; }

  // Processes.
  void RegisterProcess(const boost::shared_ptr<CVelProcess>& process);
  bool RemoveProcess(CVelProcess* process);
  boost::shared_ptr<CVelProcess> FindProcess(int id);
  void FindProcessesByFunction(int functionId, std::list<boost::shared_ptr<CVelProcess>>& out);
  void StopMapProcesses(CVelProcess* keep);
  void StopAllProcesses();
  size_t GetProcessTableSize() const { return m_processes.size(); }

  // Hooks: 0 runs on every reset, 1 when the game ends.
  void SetHook(unsigned index, int functionId);
  void RunHook(unsigned index);
  const std::vector<int32_t>& GetHooks() const { return m_hooks; }

  // Music: the state is always recorded, whether or not the music could be opened (it is what
  // a save keeps). PlayMusic opens the named file under the game folder for the music stream
  // and sets its start position; SetMusicParams sets volume, pan and speed (65535 leaves one
  // unchanged) at once, or fades to them over timeMs.
  void PlayMusic(const std::string& name, int startMs, bool loop, int loopStartMs);
  void SetMusicParams(int volume, int pan, int speed, int timeMs);
  const MusicState& GetMusicState() const { return m_music; }
  // The holder of the music stream (its stream is null without a sound device).
  Qor::CSoundLoader& GetSoundLoader() { return *m_soundLoader; }
  // Whether music is open.
  bool IsMusicOpen() const;
  // Stops and closes the music stream and lets the open music's data go (the reset does this).
  void CloseMusic();

  // Debug mode only: appends to the trace the outside debugger reads.
  void DebugTrace(const std::string& text);
  std::string GetTraceText();

  // The outside debugger (debug mode only). The program sets its registration call once the
  // library is loaded; the manager registers after loading the global script and unregisters
  // in its destructor.
  static void SetGlobalTracerFunction(SetGlobalTracerFn function);
  static void TracerGetVariable(int type, int index, int element, void* out, void* user);
  static void TracerSetVariable(int type, int index, int element, const void* value, void* user);
  static void TracerGetTrace(const char** text, unsigned long* length, void* user);

  // The end and reset requests of scripts, handled by the map system's update.
  bool IsEndRequested() const { return m_endRequest; }
  void SetEndRequest(bool on) { m_endRequest = on; }
  bool IsResetRequested() const { return m_resetRequest; }
  void SetResetRequest(bool on) { m_resetRequest = on; }

  // A fatal script error stops the script system: no script code runs any more (not even the
  // hooks) and the halt handler asks the program to end in order, as when its window is closed.
  void Halt();
  bool IsHalted() const { return m_halted; }
  void SetHaltHandler(boost::function<void()> handler) { m_haltHandler = std::move(handler); }

  // The save file: the whole game state that scripts can observe. Save builds the image and
  // writes it only when it is complete; Load first stops every process, then restores the state
  // and restarts every restored process at its entry function. Names are relative to the game
  // folder and must stay inside it.
  void Save(const std::string& name);
  void Load(const std::string& name);

  // The shared variable file: while it is open, ranges of the global variables show its values
  // (the earlier values are put aside until it is closed). Opening another closes the first.
  void OpenSharedVariables(const std::string& name, int intStart, int boolStart, int stringStart, int intArrayStart,
                           int boolArrayStart, int stringArrayStart, int count, bool writeBack);
  void CloseSharedVariables();
  bool HasSharedVariables() const { return m_sharedVariables != nullptr; }

  // A database table by the name the script gives (compared as it is): read on first use and
  // kept for the rest of the run, also when its file was missing.
  CDataBaseTable* GetTable(const std::string& name);

  CVelVariable* GetGlobalVariables() { return m_globalVariables.get(); }
  CVelVariable* GetMapVariables() { return m_mapVariables.get(); }
  const std::map<int32_t, boost::shared_ptr<CVelVariable>>& GetMapVariableCache() const { return m_mapVariableCache; }
  Qor::CRandom& GetRandom() { return m_random; }
  uint32_t GetSaveVersion() const { return m_saveVersion; }
  // The version of the save being read: the manager's, or the newest when none lives.
  static uint32_t LoadedSaveVersion() {
    const CScriptManager* manager = GetSingleton();
    return manager != nullptr ? manager->GetSaveVersion() : kSaveVersion;
  }
  void SetSaveVersion(uint32_t version) { m_saveVersion = version; }
  uint32_t GetProcessCounter() const { return m_processCounter; }
  void SetProcessCounter(uint32_t counter) { m_processCounter = counter & 0x7FFFFFFFu; }

private:
  // Ends the map's events and processes (all but keep) and the map itself.
  void CloseMap(CVelProcess* keep);
  // The map's variables from the cache, or a new block from the script, cached, on a first visit.
  void UseMapVariables(int mapNumber, const CScriptFile& file);
  void ClearMapScript();
  // The load after the version check; false when the stream proved damaged (the load then
  // ends where it stood).
  bool LoadState(Qor::CSaveStream& stream, std::set<uint32_t>& parallel);
  // The map steps: the variable cache, the player, the map change and the numbered events.
  bool LoadMapSections(Qor::CSaveStream& stream, int mapNumber, bool drawEvents, bool drawChips);
  bool LoadEvents(Qor::CSaveStream& stream, const CScriptFile& file);
  // The processes, restarted at their entry functions, and the global parallel processes that
  // ran before the load and were not restored.
  bool LoadProcesses(Qor::CSaveStream& stream, std::set<uint32_t>& parallel);
  // Leaves the map without going to another (a save made before the first map change).
  void LeaveMap();
  // Drops ids from the exclusive-process stack that name no running process.
  void DropOrphanedExclusiveIds();
  void RegisterTracer();
  static SetGlobalTracerFn GetTracerRegistrar();

  std::unique_ptr<CVelVariable> m_globalVariables;
  ByteArrayPtr m_globalCode;
  FunctionTablePtr m_globalFunctions;
  ByteArrayPtr m_mapCode;
  FunctionTablePtr m_mapFunctions;
  boost::shared_ptr<CVelVariable> m_mapVariables;
  std::map<int32_t, boost::shared_ptr<CVelVariable>> m_mapVariableCache;
  boost::shared_ptr<CTaskMap> m_map;
  boost::shared_ptr<CTaskEventBase> m_player;
  std::vector<boost::weak_ptr<CTaskEventBase>> m_events;
  std::list<boost::weak_ptr<CTaskEventBase>> m_unnumberedEvents;
  std::vector<MapEventSlot> m_mapEventSlots;
  boost::shared_ptr<Qor::CTask> m_musicFade;
  Qor::CRandom m_random;
  std::map<int32_t, boost::weak_ptr<CVelProcess>> m_processes;
  uint32_t m_processCounter = 0;
  MusicState m_music;
  bool m_resetRequest = false;
  bool m_endRequest = false;
  bool m_halted = false;
  boost::function<void()> m_haltHandler;
  uint32_t m_saveVersion = kSaveVersion;
  std::string m_trace;
  std::string m_traceSnapshot;
  std::string m_none;
  Qor::CCriticalSection m_lock;
  std::vector<int32_t> m_hooks;
  bool m_tracerRegistered = false;
  std::unique_ptr<Qor::CSoundLoader> m_soundLoader;
  std::map<std::string, boost::shared_ptr<CDataBaseTable>> m_tables;
  // Declared after the global variables: it is closed (and written back) before they go.
  std::unique_ptr<SharedVariableFile> m_sharedVariables;
};
