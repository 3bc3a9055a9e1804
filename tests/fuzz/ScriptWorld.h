// The world the script-side fuzz targets run in: a temporary game folder, a script manager and
// a task manager with an idle system current, made once per process (or the two managers alone,
// made per input in a folder the target keeps).
#pragma once

#include <cstdlib>
#include <string>

#include "game/Core/Task.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "platform/files/GameFiles.h"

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

struct ScriptWorld : ScriptSystems {
  // folderTemplate: a mkdtemp template ("/tmp/name_XXXXXX").
  explicit ScriptWorld(std::string folderTemplate) {
    if (mkdtemp(folderTemplate.data()) != nullptr) Qor::Platform::SetGameRoot(folderTemplate + "/");
    // Many saves a second: no flush to the disk each time.
    Qor::Platform::SetSyncedWrites(false);
  }
};

}  // namespace QorFuzz
