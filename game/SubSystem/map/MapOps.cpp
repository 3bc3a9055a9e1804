// The interpreter's map operations: the current map's number, its two "shown" switches, the chip
// number of a cell, the event standing in a cell, and the map change.
#include "game/SubSystem/map/MapOps.h"
#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/map/TaskMapChange.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

CTaskMap* CurrentMap() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  return manager != nullptr ? manager->GetMap().get() : nullptr;
}

// 99: -> int. Before the first map change there is no map: -1.
OpResult MapNumber(CVelProcess& p, uint8_t) {
  CTaskMap* map = CurrentMap();
  p.PushInt(map != nullptr ? map->GetMapNumber() : -1);
  return OpResult::Continue;
}

// 108 / 110: -> bool, the chips-shown / events-shown switch.
OpResult MapShown(CVelProcess& p, uint8_t op) {
  CTaskMap* map = CurrentMap();
  bool shown = false;
  if (map != nullptr) shown = op == vrb::ChipsShown ? map->IsChipsShown() : map->IsEventsShown();
  p.PushBool(shown);
  return OpResult::Continue;
}

// 109 / 111: v ->.
OpResult SetMapShown(CVelProcess& p, uint8_t op) {
  const bool shown = p.GetBoolByStack();
  if (CTaskMap* map = CurrentMap()) {
    if (op == vrb::SetChipsShown) {
      map->SetChipsShown(shown);
    } else {
      map->SetEventsShown(shown);
    }
  }
  return OpResult::Continue;
}

// 112: x y floor layer -> int.
OpResult ChipNumber(CVelProcess& p, uint8_t) {
  const int32_t layer = p.GetIntByStack();
  const int32_t floor = p.GetIntByStack();
  const int32_t y = p.GetIntByStack();
  const int32_t x = p.GetIntByStack();
  CTaskMap* map = CurrentMap();
  p.PushInt(map != nullptr ? map->GetChipNumber(x, y, floor, layer) : -1);
  return OpResult::Continue;
}

// 113: floor x y walkOn -> int, the number of the event in that cell of the walk-on grid (true)
// or the solid grid; -2 without a map or an event there.
OpResult EventAt(CVelProcess& p, uint8_t) {
  const bool walkOn = p.GetBoolByStack();
  const int32_t y = p.GetIntByStack();
  const int32_t x = p.GetIntByStack();
  const int32_t floor = p.GetIntByStack();
  int32_t number = -2;
  if (CTaskMap* map = CurrentMap()) {
    if (boost::shared_ptr<CTaskEventBase> event = map->GetEventAt(floor, x, y, walkOn)) number = event->GetNumber();
  }
  p.PushInt(number);
  return OpResult::Continue;
}

// 100: map x y floor mode p1 p2 frames direction ->. Moves the player to a cell of a map behind
// a screen transition (mode 0 fade, 1 slide, 2 mosaic, 3 rule image; any other mode changes at
// once); the tick ends.
OpResult ChangeMap(CVelProcess& p, uint8_t) {
  const int32_t direction = p.GetIntByStack();
  const int32_t frames = p.GetIntByStack();
  const int32_t p2 = p.GetIntByStack();
  const int32_t p1 = p.GetIntByStack();
  int32_t mode = p.GetIntByStack();
  const int32_t floor = p.GetIntByStack();
  const int32_t y = p.GetIntByStack();
  const int32_t x = p.GetIntByStack();
  const int32_t map = p.GetIntByStack();
  if (mode < 0 || mode > 3) mode = CTaskMapChange::kModeAtOnce;
  if (!CTaskMapChange::Create(map, x, y, floor, mode, p1, p2, frames, direction, &p)) {
    Qor::ErrorLog(Qor::Texts::kMapChangeTaskFailed);
  }
  return OpResult::EndTick;
}

}  // namespace

void RegisterMapOps(OpHandler* table) {
  table[vrb::MapNumber] = &MapNumber;
  table[vrb::ChangeMap] = &ChangeMap;
  table[vrb::ChipsShown] = &MapShown;
  table[vrb::SetChipsShown] = &SetMapShown;
  table[vrb::EventsShown] = &MapShown;
  table[vrb::SetEventsShown] = &SetMapShown;
  table[vrb::ChipNumber] = &ChipNumber;
  table[vrb::EventAt] = &EventAt;
}
