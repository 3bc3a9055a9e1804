/*
 * Runs one screen transition over a captured picture. Start makes the transition task for the kind
 * (fade, move, mosaic or rule image) and hands it the picture, rectangle, two parameters and frame
 * count. Update ends this task once the transition reports done, but only if Start asked it to end
 * with the transition. A new Start or the destructor ends a transition that is still running.
 */
#include "game/SubSystem/map/TaskChange.h"

#include "game/SubSystem/map/ITC.h"
#include "game/SubSystem/map/TCFade.h"
#include "game/SubSystem/map/TCMosaic.h"
#include "game/SubSystem/map/TCMove.h"
#include "game/SubSystem/map/TCTransitions.h"

namespace {

// A task made with new joins the current system, which owns it; without a system the returned
// pointer is its only owner.
template <typename T, typename Result = T>
boost::shared_ptr<Result> MakeTask(int priority) {
  auto* task = new T(priority);
  // The lock succeeds only when construction already made a shared owner. Casting that owner keeps
  // one reference count, where wrapping the raw pointer again would make a second one.
  if (boost::shared_ptr<Qor::CTask> owner = task->weak_from_this().lock()) {
    return boost::static_pointer_cast<Result>(boost::static_pointer_cast<T>(owner));
  }
  return boost::shared_ptr<Result>(task);
}

// An unknown kind gives null, and Start then returns false.
boost::shared_ptr<ITC> MakeTransition(int32_t kind, int priority) {
  switch (kind) {
    case CTaskChange::KIND_FADE:
      return MakeTask<CTCFade, ITC>(priority);
    case CTaskChange::KIND_MOVE:
      return MakeTask<CTCMove, ITC>(priority);
    case CTaskChange::KIND_MOSAIC:
      return MakeTask<CTCMosaic, ITC>(priority);
    case CTaskChange::KIND_RULE:
      return MakeTask<CTCTransitions, ITC>(priority);
    default:
      return {};
  }
}

}  // namespace

boost::shared_ptr<CTaskChange> CTaskChange::Create(int priority) { return MakeTask<CTaskChange>(priority); }

CTaskChange::CTaskChange(int priority) : Qor::CTask(priority) {}

CTaskChange::~CTaskChange() {
  if (m_running && m_transition) m_transition->End();
  m_transition.reset();
}

bool CTaskChange::Start(int32_t kind, const Qor::QorPtr<Qor::ID3DTexture>& captured, const Qor::RECT* rect,
                        int32_t p1, int32_t p2, int32_t frames, bool endWithTransition) {
  // A null picture is refused before the running transition is touched.
  if (!captured) return false;
  // The old transition ends even if the new one cannot be made. In that case the task is left with
  // no transition and not running.
  if (m_transition) m_transition->End();
  m_transition.reset();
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
  // With endWithTransition false, the task outlives the finished transition until something else
  // ends it.
  if (m_running && m_transition && m_transition->IsDone() && m_endWithTransition) End();
}
