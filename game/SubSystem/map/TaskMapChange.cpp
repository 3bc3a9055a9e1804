#include "game/SubSystem/map/TaskMapChange.h"

#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/anim/FrameCapture.h"
#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TaskChange.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

boost::shared_ptr<CTaskMapChange> CTaskMapChange::Create(int32_t mapNumber, int32_t x, int32_t y, int32_t floor,
                                                         int32_t mode, int32_t p1, int32_t p2, int32_t frames,
                                                         int32_t direction, CVelProcess* asking) {
  // Without a system nothing would own (and update) the task, and a change at once would be
  // made without anyone ending it.
  Qor::CTaskManager* tasks = Qor::CTaskManager::GetCurrent();
  if (tasks == nullptr || tasks->GetCurrentSystem() == nullptr) return {};
  auto* task = new CTaskMapChange(mapNumber, x, y, floor, mode, p1, p2, frames, direction, asking);
  return boost::static_pointer_cast<CTaskMapChange>(task->weak_from_this().lock());
}

CTaskMapChange::CTaskMapChange(int32_t mapNumber, int32_t x, int32_t y, int32_t floor, int32_t mode, int32_t p1,
                               int32_t p2, int32_t frames, int32_t direction, CVelProcess* asking)
    : Qor::CTask(kPriority),
      m_mapNumber(mapNumber),
      m_x(x),
      m_y(y),
      m_floor(floor),
      m_mode(mode >= 0 && mode <= 3 ? mode : kModeAtOnce),
      m_p1(p1),
      m_p2(p2),
      m_frames(frames),
      m_direction(direction),
      m_asking(asking),
      m_askingId(asking != nullptr ? asking->GetId() : -1) {
  if (m_mode == kModeAtOnce) DoMapChange();
}

CTaskMapChange::~CTaskMapChange() { m_change.reset(); }

CVelProcess* CTaskMapChange::AskingProcess() const {
  if (m_asking == nullptr) return nullptr;
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return nullptr;
  // The process may have ended since it asked; only the same live process is kept running.
  boost::shared_ptr<CVelProcess> process = manager->FindProcess(m_askingId);
  return process.get() == m_asking ? m_asking : nullptr;
}

void CTaskMapChange::DoMapChange() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;
  if (!manager->GetMap() || manager->GetMap()->GetMapNumber() != m_mapNumber) {
    manager->ChangeMap(m_mapNumber, false, AskingProcess());
  }
  const boost::shared_ptr<CTaskEventBase>& player = manager->GetPlayerEvent();
  if (!player) return;
  player->SetPosition(m_x, m_y, m_floor);
  if (const boost::shared_ptr<CMapChara>& chara = player->GetChara()) {
    if (m_direction >= 0 && m_direction <= 3) chara->SetDirection(m_direction);
  }
  // The camera follows the player to the new place at once, so that the first frame drawn on
  // the new map is already centred.
  if (const boost::shared_ptr<CTaskMap>& map = manager->GetMap()) map->ScrollToPlayer();
}

void CTaskMapChange::Update() {
  if (m_mode == kModeAtOnce) {
    End();
    return;
  }
  --m_countdown;
  if (m_countdown >= 0) return;

  if (m_change) {
    const boost::shared_ptr<ITC>& transition = m_change->GetTransition();
    if (transition && transition->IsDone()) {
      m_change->End();
      End();
    }
    return;
  }

  // The rule-image dissolve writes into its capture; every other transition only draws it.
  Qor::QorPtr<Qor::ID3DTexture> captured = FrameCapture::CaptureComposedFrame(m_mode != CTaskChange::KIND_RULE);
  boost::shared_ptr<CTaskChange> change = CTaskChange::Create(CTaskChange::kMapChangePriority);
  if (change->Start(m_mode, captured, nullptr, m_p1, m_p2, m_frames, false)) {
    m_change = change;
  } else {
    change->End();
    Qor::DebugPrintf(Qor::Texts::kMapChangeFailed, m_mode, m_p1, m_p2);
    if (!captured) Qor::DebugPrintf(Qor::Texts::kMapChangeNoCapture);
    Qor::DebugPrintf("\n");
  }
  DoMapChange();
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager != nullptr && manager->GetMap()) manager->GetMap()->SetTransition(weak_from_this());
  // Without a transition there is nothing to wait for: the change is made, so the task ends
  // now instead of capturing and placing the player again at every following frame.
  if (!m_change) End();
}
