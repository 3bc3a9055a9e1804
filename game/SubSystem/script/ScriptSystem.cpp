/*
 * Creates the script manager behind an untyped owning pointer with an optional fatal-error
 * handler, creates the map system, and runs the end hook when a manager exists.
 */
#include "game/SubSystem/script/ScriptSystem.h"

#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/SystemMap.h"

std::shared_ptr<void> MakeScriptSystem(std::function<void()> onFatalError) {
  auto manager = std::make_shared<CScriptManager>();
  if (onFatalError) manager->SetHaltHandler(std::move(onFatalError));
  return manager;
}

void CreateMapSystem() { CSystemMap::Create(); }

void RunScriptEndHook() {
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->RunHook(1);
}
