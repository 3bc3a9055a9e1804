// The world the script-side fuzz targets run in: a temporary game folder, a script manager and
// a task manager with an idle system current, made once per process (or the two managers alone,
// made per input in a folder the target keeps).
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

// A script manager and a task manager with an idle system current, in the game folder already set.
struct ScriptSystems {
  ScriptSystems() {
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new IdleSystem; });
  }
  bool gameOpsInstalled = (InstallGameOps(), true);
  CScriptManager manager;
  Qor::CTaskManager tasks;
};

// The folder comes first: it is the game root before the managers are made.
struct ScriptFolder {
  explicit ScriptFolder(const std::string& name) : folder(name) {}
  Folder folder;
};

struct ScriptWorld : ScriptFolder, ScriptSystems {
  // name: what the scratch folder is called after (see Folder).
  explicit ScriptWorld(const std::string& name) : ScriptFolder(name) {}
};

}  // namespace QorFuzz
