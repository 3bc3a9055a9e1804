/*
 * Runs one screen transition at a time for its owner. Start ends any earlier transition, builds a
 * new one of the chosen kind at this task's own priority and starts it over the captured picture.
 * Update can end the task once the transition reports it is done. The destructor ends a transition
 * that is still running.
 */
#include "game/SubSystem/anim/TaskChange.h"

#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TCFade.h"
#include "game/SubSystem/anim/TCMosaic.h"
#include "game/SubSystem/anim/TCMove.h"
#include "game/SubSystem/anim/TCTransitions.h"
#include "game/Core/TaskOwner.h"

namespace {

// Any other kind gives an empty pointer, and Start returns false.
boost::shared_ptr<ITC> MakeTransition(int32_t kind, int priority) {
  switch (kind) {
    case CTaskChange::KIND_FADE:
      return NewTask<CTCFade>(priority);
    case CTaskChange::KIND_MOVE:
      return NewTask<CTCMove>(priority);
    case CTaskChange::KIND_MOSAIC:
      return NewTask<CTCMosaic>(priority);
    case CTaskChange::KIND_RULE:
      return NewTask<CTCTransitions>(priority);
    default:
      return {};
  }
}

}  // namespace

boost::shared_ptr<CTaskChange> CTaskChange::Create(int priority) { return NewTask<CTaskChange>(priority); }

CTaskChange::CTaskChange(int priority) : Qor::CTask(priority) {}

CTaskChange::~CTaskChange() {
  if (m_running && m_transition) m_transition->End();
  m_transition.reset();
}

bool CTaskChange::Start(int32_t kind, const Qor::QorPtr<Qor::ID3DTexture>& captured, const Qor::RECT* rect,
                        int32_t p1, int32_t p2, int32_t frames, bool endWithTransition) {
  if (!captured) return false;
  if (m_transition) m_transition->End();
  m_transition.reset();
  // Cleared before the kind is checked, so a failed Start leaves the task not running and with no
  // transition.
  m_running = false;
  boost::shared_ptr<ITC> transition = MakeTransition(kind, GetPriority());
  if (!transition) return false;
  m_transition = transition;
  m_endWithTransition = endWithTransition;
  m_transition->Start(captured, rect, p1, p2, frames);
  m_running = true;
  return true;
}

void CTaskChange::Update() {
  // Without endWithTransition, a finished transition stays until the owner ends this task.
  if (m_running && m_transition && m_transition->IsDone() && m_endWithTransition) End();
}
