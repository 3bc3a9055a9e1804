// The map's answers to script windows (see script/MapQueries.h).
#include "game/SubSystem/script/windows/MapQueries.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// Gives the player's position less the player event's graphic offsets, with the subtraction done
// in 64 bits so that it cannot overflow before the float conversion. It returns false, leaving x
// and y as they were, when there is no manager, no player event or no character.
bool PlayerPosition(float& x, float& y) {
  const CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return false;
  const boost::shared_ptr<CTaskEventBase>& player = manager->GetPlayerEvent();
  if (!player || !player->GetChara()) return false;
  const CMapChara& chara = *player->GetChara();
  x = static_cast<float>(static_cast<int64_t>(chara.GetX()) - player->GetGraphicOffsetX());
  y = static_cast<float>(static_cast<int64_t>(chara.GetY()) - player->GetGraphicOffsetY());
  return true;
}

// Returns false, leaving both sizes as they were, without a manager or a current map. Each pixel
// size passes through uint32_t before it becomes a float.
bool MapPixelSize(float& width, float& height) {
  const CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr || !manager->GetMap()) return false;
  const CTaskMap& map = *manager->GetMap();
  width = static_cast<float>(static_cast<uint32_t>(map.GetPixelWidth()));
  height = static_cast<float>(static_cast<uint32_t>(map.GetPixelHeight()));
  return true;
}

}  // namespace

void InstallMapQueries() { SetMapQueries(MapQueries {&PlayerPosition, &MapPixelSize}); }
