/*
 * Defers an event's talk trigger: each update returns while the exclusive-process stack is
 * non-empty, then turns the event toward the player, starts its trigger and ends the task.
 */
#include "game/SubSystem/map/TaskWaitCS.h"

#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"

CTaskWaitCS::CTaskWaitCS(const boost::shared_ptr<CTaskEventBase>& event, int trigger)
    : Qor::CTask(kPriority), m_event(event), m_trigger(trigger) {}

CTaskWaitCS::~CTaskWaitCS() = default;

void CTaskWaitCS::Update() {
  if (!ExclusiveProcessStack::IsEmpty()) return;
  if (m_event) {
    CScriptManager* manager = CScriptManager::GetSingleton();
    // With no player event, the trigger starts without turning.
    if (manager != nullptr && manager->GetPlayerEvent()) m_event->FaceTowards(*manager->GetPlayerEvent());
    m_event->StartTrigger(m_trigger);
  }
  End();
}
