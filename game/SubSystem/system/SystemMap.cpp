#include "game/SubSystem/system/SystemMap.h"

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "platform/files/GameFiles.h"

namespace {

// The quick save of the debug keys.
constexpr const char* kDefaultSave = "save/Defaults.save";

// A key acts once per press: when it is down and its latch is set; the latch is cleared then and
// set again while the key is up.
struct KeyLatches {
  bool f3 = false;
  bool f2 = false;
  bool f4 = false;
  bool f12 = false;
  bool l = true;
};

KeyLatches& Latches() {
  static KeyLatches latches;
  return latches;
}

const Qor::ProcessStateEntry kLatchesEntry{"map-system key latches", &CSystemMap::ResetKeyLatches};

bool KeyDown(uint8_t code) {
  const Qor::CInput* input = Qor::CInput::GetSingleton();
  return input != nullptr && input->IsKeyDown(code);
}

bool Pressed(uint8_t code, bool& latch) {
  if (!KeyDown(code)) {
    latch = true;
    return false;
  }
  if (!latch) return false;
  latch = false;
  return true;
}

}  // namespace

void CSystemMap::ResetKeyLatches() { Latches() = KeyLatches(); }

void CSystemMap::Create() { new CSystemMap(); }

CSystemMap::CSystemMap() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;
  manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  manager->SetPlayerEvent(CTaskEventBase::CreatePlayer());
  CTaskVelProcess::Start(CScriptManager::kGlobalFunction)->RunFirstTick(true);
}

CSystemMap::~CSystemMap() = default;

void CSystemMap::Update() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;

  if (manager->IsEndRequested()) {
    manager->SetEndRequest(false);
    manager->RunHook(1);
    GetManager()->ReturnSystem();
    return;
  }

  KeyLatches& latches = Latches();
  CCommon* common = CCommon::GetSingleton();
  if (common != nullptr && common->debugMode) {
    if (Pressed(Qor::DIK_F3, latches.f3)) common->debugToggle = !common->debugToggle;
    if (Pressed(Qor::DIK_F2, latches.f2)) manager->Save(kDefaultSave);
    if (Pressed(Qor::DIK_L, latches.l)) {
      if (const auto& player = manager->GetPlayerEvent()) player->SetFloor((player->GetFloor() + 1) % 3);
    }
  }
  if (Pressed(Qor::DIK_F4, latches.f4)) {
    manager->Load(kDefaultSave);
    // Outside debug mode the quick save is used once: the file the load read is deleted (the one
    // under the game folder, whatever the current directory is).
    if (common == nullptr || !common->debugMode) {
      Qor::Platform::DeleteGameFile(Qor::MakePath(Qor::FolderKind::Root, kDefaultSave));
    }
  }

  const bool f12 = KeyDown(Qor::DIK_F12);
  if ((f12 || manager->IsResetRequested()) && latches.f12) {
    manager->RunHook(0);
    manager->SetResetRequest(false);
    manager->CloseMusic();
    manager->StopAllProcesses();
    latches.f12 = false;
    GetManager()->ChangeSystem(&CSystemMap::Create);
  } else if (!f12 && !manager->IsResetRequested()) {
    latches.f12 = true;
  }
}
