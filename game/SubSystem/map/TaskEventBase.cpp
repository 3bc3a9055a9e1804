#include "game/SubSystem/map/TaskEventBase.h"

#include <algorithm>

#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

CScriptManager* Manager() { return CScriptManager::GetSingleton(); }

// A covered cell of an event: a cell a script placed at the end of the int range wraps around it
// instead of overflowing.
int32_t CellPlus(int32_t cell, int32_t by) {
  return static_cast<int32_t>(static_cast<uint32_t>(cell) + static_cast<uint32_t>(by));
}

// How many of an event's columns (or rows) can reach distinct cells of a map axis of mapSize
// cells; the ones after them only reach cells already covered. A looping axis wraps each
// further cell onto one already covered, and another axis clamps every cell past its edge to
// its first one, so one lap and the clamped cell cover everything; a run that wraps at the end
// of the int range starts a second lap, hence two. Every covered cell gets the same entry, so
// leaving out the repeats changes nothing in the grids, only the work (and the "too large"
// debug lines, written once per distinct clamped cell): an event of a damaged save's huge size
// costs the map's area, not its own.
int32_t ReachingSpan(int32_t size, int32_t mapSize) {
  const int64_t laps = 2 * static_cast<int64_t>(std::max(mapSize, 0)) + 1;
  return static_cast<int32_t>(std::min<int64_t>(size, laps));
}

}  // namespace

boost::shared_ptr<CTaskEventBase> CTaskEventBase::Create(const MapEventRecord& record, int number) {
  return NewTask<CTaskEventBase>(&record, number);
}

boost::shared_ptr<CTaskEventBase> CTaskEventBase::CreatePlayer() {
  return NewTask<CTaskEventBase>(nullptr, kPlayerNumber);
}

CTaskEventBase::CTaskEventBase(const MapEventRecord* record, int number, const MapScriptRef* mapScript, bool place)
    : Qor::CTask(kPriority), m_number(record != nullptr ? number : kPlayerNumber) {
  CScriptManager* manager = Manager();
  if (manager != nullptr) m_map = manager->GetMap();
  if (record != nullptr && (mapScript != nullptr || manager != nullptr)) {
    m_mapScript = mapScript != nullptr ? *mapScript : manager->GetMapScript();
    m_boundToScript = true;
  }
  if (record == nullptr) {
    if (place) SetPosition(0, 0, 0);
    return;
  }
  if (manager != nullptr) {
    if (boost::shared_ptr<CTaskEventBase> self = Self()) manager->RegisterEvent(m_number, self);
  }
  m_fields.priorityType = record->priorityType > 5 ? 0 : record->priorityType;
  m_fields.startFunction = record->startFunction;
  m_fields.endFunction = record->endFunction;
  m_pages.reserve(record->pages.size());
  for (const auto& page : record->pages) m_pages.push_back(page);
  if (place) SetPosition(record->x, record->y, record->floor);
}

CTaskEventBase::~CTaskEventBase() { RunEndFunction(); }

boost::shared_ptr<CTaskEventBase> CTaskEventBase::Self() {
  boost::shared_ptr<Qor::CTask> owner = weak_from_this().lock();
  return boost::static_pointer_cast<CTaskEventBase>(owner);
}

// --- functions -------------------------------------------------------------------------------

boost::shared_ptr<CTaskVelProcess> CTaskEventBase::StartFunction(int32_t function) {
  boost::shared_ptr<CTaskVelProcess> task =
      CTaskVelProcess::Start(static_cast<uint32_t>(function), m_boundToScript ? &m_mapScript : nullptr);
  if (boost::shared_ptr<CTaskEventBase> self = Self()) task->SetOwnerEvent(self);
  return task;
}

void CTaskEventBase::RunOnStart() {
  // Without a start function no process can be made.
  if (m_fields.startFunction == -1 || Manager() == nullptr) return;
  StartFunction(m_fields.startFunction)->RunFirstTick(true);
}

bool CTaskEventBase::StartTrigger(int trigger) {
  if (m_pages.empty() || trigger < 0 || trigger >= kTriggerCount) return false;
  CScriptManager* manager = Manager();
  if (manager == nullptr) return false;
  int32_t& running = m_fields.triggers[static_cast<size_t>(trigger)];
  if (running != -1) {
    // The last run finishes and is not started again.
    if (boost::shared_ptr<CVelProcess> process = manager->FindProcess(running)) process->SetRepeat(false);
    running = -1;
  }
  if (m_fields.page < 0 || static_cast<size_t>(m_fields.page) >= m_pages.size()) return false;
  const int32_t function = m_pages[static_cast<size_t>(m_fields.page)][static_cast<size_t>(trigger)];
  if (function == -1) return false;

  boost::shared_ptr<CTaskVelProcess> task = StartFunction(function);
  running = task->GetProcess() ? task->GetProcess()->GetId() : -1;
  if (trigger == 4) {
    task->SetRepeat();
    task->RunFirstTick(false);
  } else {
    task->RunFirstTick(true);
  }
  return true;
}

void CTaskEventBase::SetPage(int page) {
  // A negative page names no page.
  if (page < 0 || static_cast<size_t>(page) >= m_pages.size()) return;
  m_fields.page = page;
  StartTrigger(0);
  StartTrigger(4);
}

void CTaskEventBase::StartScript(int function) {
  if (boost::shared_ptr<Qor::CTask> previous = m_ownScript.lock()) previous->End();
  m_ownScript.reset();
  if (Manager() == nullptr) return;
  boost::shared_ptr<CTaskVelProcess> task = StartFunction(function);
  m_ownScript = task;
  task->RunFirstTick(false);
}

void CTaskEventBase::StopScript() {
  if (boost::shared_ptr<Qor::CTask> task = m_ownScript.lock()) task->End();
}

void CTaskEventBase::RunEndFunction() {
  if (m_fields.endFunction == -1) return;
  CScriptManager* manager = Manager();
  if (manager == nullptr || manager->IsHalted()) return;
  CVelProcess process(static_cast<uint32_t>(m_fields.endFunction), m_boundToScript ? &m_mapScript : nullptr);
  // The one tick runs whoever holds the game.
  process.SetRunNow(true);
  if (process.Run()) {
    Qor::DebugPrintf(Qor::Texts::kEventOnEndTooLong, m_number);
  }
}

// --- update ----------------------------------------------------------------------------------

void CTaskEventBase::Update() {
  if (m_map.expired()) {
    if (!IsPlayer()) End();
    return;
  }
  // A script may set the counter to the top of the int range; it wraps around it.
  m_fields.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(m_fields.frameCounter) + 1u);
  RegisterOnGrid();
  if (m_fields.x < 0) return;
  if (m_fields.stepState == 0) {
    m_fields.stepDx = 0;
    m_fields.stepDy = 0;
    m_fields.progressX = 0;
    m_fields.progressY = 0;
  } else {
    Walk();
  }
  if (m_chara) {
    m_chara->Update();
    RefreshCharaPosition();
  }
}

// --- placement -------------------------------------------------------------------------------

void CTaskEventBase::RefreshCharaPosition() {
  if (!m_chara) return;
  // A cell a script placed far off the map wraps around the 32-bit range instead of overflowing.
  int32_t px = static_cast<int32_t>((static_cast<int64_t>(m_fields.x) - m_fields.stepDx) * 32 + (m_fields.progressX >> 16));
  int32_t py = static_cast<int32_t>((static_cast<int64_t>(m_fields.y) - m_fields.stepDy) * 32 + (m_fields.progressY >> 16));
  if (boost::shared_ptr<CTaskMap> map = m_map.lock()) {
    if (map->LoopsX()) px = CTaskMap::Mod(px, map->GetPixelWidth());
    if (map->LoopsY()) py = CTaskMap::Mod(py, map->GetPixelHeight());
  }
  m_chara->SetPosition(static_cast<int32_t>(static_cast<int64_t>(px) + m_fields.offsetX),
                       static_cast<int32_t>(static_cast<int64_t>(py) + m_fields.offsetY));
  m_chara->SetLayer(m_fields.floor);
}

void CTaskEventBase::RegisterOnGrid() {
  if (m_fields.x < 0 || !m_fields.onGrid) return;
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  if (!map) return;
  if (m_fields.registeredX >= 0) UnregisterFromGrid();
  m_fields.registeredX = m_fields.x;
  m_fields.registeredY = m_fields.y;
  m_fields.registeredFloor = m_fields.floor;
  if (m_fields.priorityType >= 6) return;
  boost::shared_ptr<CTaskEventBase> self = Self();
  if (!self) return;
  const int32_t columns = ReachingSpan(m_fields.width, map->GetWidth());
  const int32_t rows = ReachingSpan(m_fields.height, map->GetHeight());
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) map->SetEventAt(m_fields.floor, CellPlus(m_fields.x, i), CellPlus(m_fields.y, j), m_fields.walkOn, self);
  }
}

void CTaskEventBase::UnregisterFromGrid() {
  if (m_fields.x < 0) return;
  const int32_t rx = m_fields.registeredX;
  const int32_t ry = m_fields.registeredY;
  const int32_t rf = m_fields.registeredFloor;
  m_fields.registeredX = -1;
  m_fields.registeredY = -1;
  m_fields.registeredFloor = 0;
  if (rx < 0) return;
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  if (!map) return;
  const int32_t columns = ReachingSpan(m_fields.width, map->GetWidth());
  const int32_t rows = ReachingSpan(m_fields.height, map->GetHeight());
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) {
      const int32_t cx = CellPlus(rx, i);
      const int32_t cy = CellPlus(ry, j);
      boost::shared_ptr<CTaskEventBase> there = map->GetEventAt(rf, cx, cy, m_fields.walkOn);
      if (there.get() == this) map->SetEventAt(rf, cx, cy, m_fields.walkOn, boost::weak_ptr<CTaskEventBase>());
    }
  }
}

void CTaskEventBase::SetOnGrid(bool on) {
  m_fields.onGrid = on;
  if (on) {
    RegisterOnGrid();
  } else {
    UnregisterFromGrid();
  }
}

void CTaskEventBase::SetWalkOn(bool on) {
  if (on == m_fields.walkOn) return;
  UnregisterFromGrid();
  m_fields.walkOn = on;
  RegisterOnGrid();
}

void CTaskEventBase::SetPosition(int x, int y, int floor) {
  if (x >= 0) m_fields.x = x;
  if (y >= 0) m_fields.y = y;
  if (floor >= 0) m_fields.floor = floor;
  m_fields.stepState = 0;
  if (m_chara && !m_fields.animateAlways) m_chara->StopAtNeutral();
  m_fields.stepDx = 0;
  m_fields.stepDy = 0;
  m_fields.progressX = 0;
  m_fields.progressY = 0;
  m_stepCommands.clear();
  if (!m_map.expired()) RegisterOnGrid();
  RefreshCharaPosition();
}

void CTaskEventBase::SetFloor(int floor) {
  if (m_fields.x < 0 || m_map.expired()) return;
  m_fields.floor = floor;
  RegisterOnGrid();
  if (m_chara) m_chara->SetLayer(floor);
}

void CTaskEventBase::SetMap(const boost::shared_ptr<CTaskMap>& map) {
  m_map = map;
  if (!map) return;
  // A new map has none of the old map's grid entries.
  m_fields.registeredX = -1;
  m_fields.registeredY = -1;
  m_fields.registeredFloor = 0;
  RegisterOnGrid();
  RefreshCharaPosition();
}

void CTaskEventBase::SetChara(const boost::shared_ptr<CMapChara>& chara) {
  m_chara = chara;
  RecenterChara();
  RefreshCharaPosition();
}

void CTaskEventBase::RecenterChara() {
  if (m_chara) {
    // Frame sizes come from scripts and saves; the offsets wrap around the int range instead of
    // overflowing.
    m_fields.offsetX = static_cast<int32_t>((32 - static_cast<int64_t>(m_chara->GetFrameWidth())) / 2);
    m_fields.offsetY = static_cast<int32_t>(32 - static_cast<int64_t>(m_chara->GetFrameHeight()));
  } else {
    m_fields.offsetX = 0;
    m_fields.offsetY = 0;
  }
}

void CTaskEventBase::StopCharaAtNeutral() {
  if (m_chara && !m_fields.animateAlways) m_chara->StopAtNeutral();
}
