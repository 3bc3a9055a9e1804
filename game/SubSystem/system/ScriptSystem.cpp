/*
 * Provides the start-up entry points: it installs the game operations before building the script
 * manager, names the map system's factory, and runs end hook 1 when a manager exists.
 */
#include "game/SubSystem/system/ScriptSystem.h"

#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/SystemMap.h"
#include "game/SubSystem/system/GameOps.h"

std::shared_ptr<void> MakeScriptSystem(std::function<void()> onFatalError) {
  InstallGameOps();
  auto manager = std::make_shared<CScriptManager>();
  // An empty std::function is never installed as the halt handler.
  if (onFatalError) manager->SetHaltHandler(std::move(onFatalError));
  return manager;
}

void CreateMapSystem() { CSystemMap::Create(); }

void RunScriptEndHook() {
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->RunHook(1);
}
