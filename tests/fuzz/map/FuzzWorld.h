// What the map fuzz targets share: a game folder of their own, a task manager with an idle system
// and the script manager, made once per process.
#pragma once

#include <cstdlib>
#include <string>

#include "game/Core/Task.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "platform/files/GameFiles.h"

class FuzzIdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

struct FuzzWorld {
  FuzzWorld() {
    char folder[] = "/tmp/qor_fuzz_map_XXXXXX";
    if (mkdtemp(folder) != nullptr) Qor::Platform::SetGameRoot(std::string(folder) + "/");
    // Many saves a second: no flush to the disk each time.
    Qor::Platform::SetSyncedWrites(false);
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new FuzzIdleSystem; });
  }
  // Runs the update pass twice, so that ended tasks (and the tasks that end when they see them
  // gone) are erased.
  void Settle() {
    tasks.Update();
    tasks.Update();
  }

  bool gameOpsInstalled = (InstallGameOps(), true);
  CScriptManager manager;
  Qor::CTaskManager tasks;
};

inline FuzzWorld& World() {
  static FuzzWorld world;
  return world;
}
