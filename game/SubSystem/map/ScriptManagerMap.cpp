// The script manager's side of maps: changing the map, loading a map's compiled script with its
// variables and events. It lives with the maps, so that the script library links nothing of them.
#include <boost/make_shared.hpp>

#include "game/Core/GDebug.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

// A negative number leaves the current map running. The new map is stored before the map script
// loads, because each event made there takes the manager's map in its constructor. Scrolling comes
// last, after start functions may have moved the player. If Create gives no map, the player gets a
// null map and nothing scrolls.
void CScriptManager::ChangeMap(int mapNumber, bool skipMapScript, CVelProcess* keep) {
  if (mapNumber < 0) return;
  CloseMap(keep);
  m_map = CTaskMap::Create(mapNumber);
  if (m_player) m_player->SetMap(m_map);
  if (!skipMapScript) LoadMapScript(mapNumber);
  if (m_map) m_map->ScrollToPlayer();
}

// Events end and processes stop before the map task ends, except the process passed as keep. The
// player then gets a null map, so its updates return early until a new map is set.
void CScriptManager::CloseMap(CVelProcess* keep) {
  EndAllEvents();
  StopMapProcesses(keep);
  if (m_map) {
    m_map->End();
    m_map.reset();
  }
  if (m_player) m_player->SetMap(nullptr);
}

// Variables are kept per map number, so a map entered again gets back the variables it had. A
// missing or null cache entry gets fresh variables built from the file's counts.
void CScriptManager::UseMapVariables(int mapNumber, const CScriptFile& file) {
  auto cached = m_mapVariableCache.find(mapNumber);
  if (cached != m_mapVariableCache.end() && cached->second) {
    m_mapVariables = cached->second;
  } else {
    m_mapVariables = boost::make_shared<CVelVariable>(file.counts, file.classKinds);
    m_mapVariableCache[mapNumber] = m_mapVariables;
  }
}

void CScriptManager::ClearMapScript() {
  m_mapVariables.reset();
  m_mapCode.reset();
  m_mapFunctions.reset();
  m_mapEventSlots.clear();
}

// Any earlier script is cleared first, so a failed read leaves no old code or slots behind. A
// truncated record block still yields the slots walked before the cut, and only a debug line is
// written.
void CScriptManager::LoadMapScript(int mapNumber) {
  ClearMapScript();
  CScriptFile file = ReadMapScript(mapNumber, false);
  UseMapVariables(mapNumber, file);
  m_mapCode = file.bytecode;
  m_mapFunctions = file.functions;

  if (file.eventRecords) {
    bool truncated = false;
    m_mapEventSlots = WalkMapEventRecords(file.eventRecords->data(), file.eventRecords->size(), &truncated);
    if (truncated) Qor::DebugPrintf("Map %d: an event record runs past the end of its block\n", mapNumber);
  }
  // Each event registers itself under its number as it is made; the owners kept here let the
  // start functions run after map function 0.
  std::vector<boost::shared_ptr<CTaskEventBase>> created;
  created.reserve(m_mapEventSlots.size());
  for (const MapEventSlot& slot : m_mapEventSlots) {
    if (auto event = CTaskEventBase::Create(slot.record, slot.number)) created.push_back(event);
  }

  // Map function 0 runs its first tick before any event's start function.
  if (m_mapFunctions && !m_mapFunctions->empty()) CTaskVelProcess::Start(0)->RunFirstTick(true);
  for (const auto& event : created) event->RunOnStart();
}

// Events already destroyed are skipped, and both lists are emptied even so.
void CScriptManager::EndAllEvents() {
  for (const auto& weak : m_events) {
    if (auto event = weak.lock()) event->End();
  }
  for (const auto& weak : m_unnumberedEvents) {
    if (auto event = weak.lock()) event->End();
  }
  m_events.clear();
  m_unnumberedEvents.clear();
}

// The second argument is the key each character is added with: -1 for the player, 0x10000 for
// every unnumbered event and the slot index for a numbered one.
void CScriptManager::AddEventsToDrawList(MapDrawList& list) {
  if (m_player && m_player->GetChara()) m_player->GetChara()->AddToDrawList(list, -1);
  for (const auto& weak : m_unnumberedEvents) {
    auto event = weak.lock();
    if (event && event->GetChara()) event->GetChara()->AddToDrawList(list, 0x10000);
  }
  for (size_t id = 0; id < m_events.size(); ++id) {
    auto event = m_events[id].lock();
    if (event && event->GetChara()) event->GetChara()->AddToDrawList(list, static_cast<int32_t>(id));
  }
}
