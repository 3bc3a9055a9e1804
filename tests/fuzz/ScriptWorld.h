// The world the script-side fuzz targets run in: a temporary game folder, a script manager and
// a task manager with an idle system current, made once per process.
#pragma once

#include <string>

#include "game/Core/Task.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "tests/fuzz/FuzzFolder.h"

namespace QorFuzz {

class IdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

struct ScriptWorld {
  // name: what the scratch folder is called after (see Folder).
  explicit ScriptWorld(const std::string& name) : folder(name) {
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new IdleSystem; });
  }
  Folder folder;
  bool gameOpsInstalled = (InstallGameOps(), true);
  CScriptManager manager;
  Qor::CTaskManager tasks;
};

}  // namespace QorFuzz
