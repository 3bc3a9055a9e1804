// A game folder, log, settings, script manager and task manager for script tests. Scripts are
// assembled with QorTest::VrbScript and written as the game's compiled files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/Core/Common.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/Task.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "game/SubSystem/system/SystemMap.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

namespace QorTest {

class IdleSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

class ScriptTestBed : public ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
    log = std::make_unique<Qor::CGDebug>(folder.Path());
    common = std::make_unique<CCommon>();
    InstallGameOps();
    manager = std::make_unique<CScriptManager>();
    tasks = std::make_unique<Qor::CTaskManager>();
    tasks->MakeCurrent();
    tasks->ChangeSystem([] { new IdleSystem; });
  }

  void TearDown() override {
    tasks.reset();
    manager.reset();
    common.reset();
    log.reset();
    ProcessFixture::TearDown();
  }

  // A fresh world (log, script manager, tasks) for one route of the interpreter: every opcode
  // through its handler, or the runs.
  void FreshWorld(bool handlerOnly) {
    tasks.reset();
    manager.reset();
    log.reset();
    ExclusiveProcessStack::Clear();
    vrb::SetHandlerOnlyPlans(handlerOnly);
    log = std::make_unique<Qor::CGDebug>(folder.Path());
    manager = std::make_unique<CScriptManager>();
    tasks = std::make_unique<Qor::CTaskManager>();
    tasks->MakeCurrent();
    tasks->ChangeSystem([] { new IdleSystem; });
  }

  void WriteScript(const std::string& name, const VrbScript& script) {
    folder.WriteFile("Data/Map/" + name, script.Build());
    Qor::CFileCache::Get().Reset();
  }

  // Writes the global script and loads it into the manager.
  void LoadGlobal(const VrbScript& script) {
    WriteScript("global.vrb", script);
    manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  }

  // A task for the function (no tick yet) and its process.
  boost::shared_ptr<CTaskVelProcess> Start(uint32_t function) { return CTaskVelProcess::Start(function); }

  // One frame of the task manager.
  void Frame() { tasks->Update(); }

  std::string Log() const { return folder.ReadFile("System.txt"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

  CVelVariable& Globals() { return *manager->GetGlobalVariables(); }

  TempGameFolder folder;
  std::unique_ptr<Qor::CGDebug> log;
  std::unique_ptr<CCommon> common;
  std::unique_ptr<CScriptManager> manager;
  std::unique_ptr<Qor::CTaskManager> tasks;
};

}  // namespace QorTest
