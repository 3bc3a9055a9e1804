// Arbitrary bytes as the code of a script function, run by the interpreter for a bounded number
// of instructions: a global script whose function 0 is the input (function 1 returns, function 2
// yields for ever) is loaded, the input runs as a process for a few frames, and each frame gives
// up its tick after a few thousand instructions, as a program that is closing does. Every
// operation must stay inside the code, the stacks and the variables, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/QuitWatch.h"
#include "game/Core/Task.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "platform/files/GameFiles.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/support/VrbAssembler.h"

namespace {

class IdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("interpreter");
  static CCommon common;
  QorTest::VrbScript script;
  script.Counts(8, 4, 4, 2, 2, 2);
  auto& body = script.Function(1, 4, true);
  for (size_t i = 0; i < size; ++i) body.U8(data[i]);
  script.Function().Return();
  script.Function().Label("top").Yield().JumpTo(QorTest::vrb::Jump, "top");
  const std::vector<uint8_t> bytes = script.Build();
  QorFuzz::WriteFile(Qor::Platform::GetGameRoot() + "Data/Map/global.vrb", bytes.data(), bytes.size());
  Qor::CFileCache::Get().Reset();

  Qor::CManualResetEvent quit;
  quit.Set();
  Qor::CQuitWatch watch(&quit);
  {
    InstallGameOps();
    CScriptManager manager;
    Qor::CTaskManager tasks;
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new IdleSystem; });
    manager.LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
    CTaskVelProcess::Start(0x80000000u)->RunFirstTick(true);
    for (int frame = 0; frame < 3; ++frame) tasks.Update();
  }
  ExclusiveProcessStack::Clear();
  return 0;
}
