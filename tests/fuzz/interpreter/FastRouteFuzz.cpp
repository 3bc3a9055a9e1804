// Arbitrary bytes as the code of a script function, run twice from the same start: once with
// every opcode going to its handler, once with the run loop's own steps (sequences run as one
// step, the call memo, the int return). The two runs must leave the same variables, the same
// process records and pcs, the same log and the same halt; any difference traps. The program is
// closing throughout, so every tick gives up at its first quit check and a run stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "platform/files/GameFiles.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/fuzz/ScriptWorld.h"
#include "tests/support/ScriptOutcome.h"
#include "tests/support/VrbAssembler.h"

namespace {


// The process and the folder as a fresh start of the game would find them: what one run left
// (saves, copies, logs, cached tables and files) must not reach the other.
void ResetFolder(const std::string& root, const std::vector<uint8_t>& script) {
  Qor::ResetProcessState();
  Qor::Platform::SetGameRoot(root);
  Qor::SetDataRoot(root);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) std::filesystem::remove_all(entry, error);
  for (const char* folder : {"Data/Map/", "Data/database/", "Packages/", "img/", "Transition/"}) {
    Qor::Platform::CreateDirectories(folder);
  }
  QorFuzz::WriteFile(root + "Data/Map/global.vrb", script.data(), script.size());
  Qor::CFileCache::Get().Reset();
}

QorTest::ScriptOutcome Play(const std::string& root, const std::vector<uint8_t>& script, bool handlerOnly) {
  ResetFolder(root, script);
  vrb::SetHandlerOnlyPlans(handlerOnly);
  Qor::CManualResetEvent quit;
  quit.Set();
  Qor::CQuitWatch watch(&quit);
  QorTest::ScriptOutcome out;
  {
    Qor::CGDebug log(root);
    QorFuzz::ScriptSystems scripts;
    CScriptManager& manager = scripts.manager;
    manager.LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
    manager.GetRandom().Seed(1);
    CTaskVelProcess::Start(0x80000000u)->RunFirstTick(true);
    for (int frame = 0; frame < 3; ++frame) scripts.tasks.Update();

    out = QorTest::CaptureOutcome(manager, "");
  }
  ExclusiveProcessStack::Clear();
  if (std::FILE* file = std::fopen((root + "System.txt").c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.log.append(buffer, n);
    std::fclose(file);
  }
  vrb::SetHandlerOnlyPlans(false);
  return out;
}

void Report(const char* what, const std::string& plain, const std::string& fast) {
  if (plain == fast) return;
  std::fprintf(stderr, "%s differs\n--- plain route (%zu bytes)\n", what, plain.size());
  std::fwrite(plain.data(), 1, plain.size(), stderr);
  std::fprintf(stderr, "\n--- fast route (%zu bytes)\n", fast.size());
  std::fwrite(fast.data(), 1, fast.size(), stderr);
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("fast_route");
  static CCommon common;
  // Function 0 is the input with 4 locals; 1 returns its parameter plus 1 (a call in the same
  // code, with the int return); 2 yields for ever; 3 counts local 0 up to 50 in a loop.
  QorTest::VrbScript script;
  script.Counts(8, 4, 4, 2, 2, 2);
  auto& body = script.Function(0, 4);
  for (size_t i = 0; i < size; ++i) body.U8(data[i]);
  script.Function(1, 0, true).Var(QorTest::vrb::IntValue, QorTest::VScope::Local, 0).Op(QorTest::vrb::PushU8).U8(1)
      .Op(QorTest::vrb::Add).Return();
  script.Function().Label("top").Yield().JumpTo(QorTest::vrb::Jump, "top");
  auto& count = script.Function(0, 1);
  count.Label("top").Var(QorTest::vrb::IntValue, QorTest::VScope::Local, 0).Op(QorTest::vrb::PushU8).U8(50)
      .Op(QorTest::vrb::Ge).JumpTo(QorTest::vrb::JumpIfTrue, "end");
  count.Var(QorTest::vrb::IntRef, QorTest::VScope::Local, 0).Var(QorTest::vrb::IntValue, QorTest::VScope::Local, 0)
      .Op(QorTest::vrb::PushU8).U8(1).Op(QorTest::vrb::Add).Op(QorTest::vrb::AssignInt).JumpTo(QorTest::vrb::Jump, "top");
  count.Label("end").Return();
  const std::vector<uint8_t> bytes = script.Build();

  const QorTest::ScriptOutcome plain = Play(folder.path, bytes, true);
  const QorTest::ScriptOutcome fast = Play(folder.path, bytes, false);
  if (!(plain == fast)) {
    Report("variables", plain.globals, fast.globals);
    Report("processes", plain.processes, fast.processes);
    Report("log", plain.log, fast.log);
    Report("halt", plain.halted ? "halted" : "running", fast.halted ? "halted" : "running");
    __builtin_trap();
  }
  return 0;
}
