#include "game/SubSystem/script/windows/WindowActionChange.h"

#include "game/Core/GDebug.h"
#include "game/Core/SaveStream.h"
#include "game/SubSystem/anim/FrameCapture.h"
#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TaskChange.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

CWindowActionChange::CWindowActionChange(CTaskVelWindow* owner, int32_t kind, int32_t ms, int32_t p1, int32_t p2,
                                         bool show)
    : IWindowAction(owner), m_kind(kind), m_ms(ms), m_p1(p1), m_p2(p2), m_show(show) {}

void CWindowActionChange::Begin() {
  m_begun = true;
  const Qor::RECT region {m_owner->GetStoredX(), m_owner->GetStoredY(),
                          ScriptTime::WrapAdd(m_owner->GetStoredX(), m_owner->GetWidth()),
                          ScriptTime::WrapAdd(m_owner->GetStoredY(), m_owner->GetHeight())};
  // The rule-image dissolve writes into its capture; every other transition only draws it.
  const Qor::QorPtr<Qor::ID3DTexture> captured = FrameCapture::CaptureComposedFrame(m_kind != CTaskChange::KIND_RULE);
  boost::shared_ptr<CTaskChange> task = CTaskChange::Create(ScriptTime::WrapAdd(m_owner->GetPriority(), 1));
  if (task->Start(m_kind, captured, &region, m_p1, m_p2, ScriptTime::MsToFrames(m_ms), true)) {
    m_task = task;
  } else {
    // Without a frozen picture there is nothing to turn from: the window changes at once and
    // the action ends on its next update instead of keeping the window busy for ever.
    task->End();
    Qor::DebugPrintf("Script window: the %s transition (kind %d) could not start\n", m_show ? "show" : "hide",
                     static_cast<int>(m_kind));
  }
  m_owner->SetVisible(m_show);
}

bool CWindowActionChange::Update() {
  if (!m_begun) {
    Begin();
    return true;
  }
  if (!m_task) return false;
  const boost::shared_ptr<ITC>& transition = m_task->GetTransition();
  // A transition task ended from outside (its system went away) will never finish its work.
  const bool done = m_task->IsEnded() || (m_task->IsRunning() && transition && transition->IsDone());
  if (!done) return true;
  m_task->End();
  m_task.reset();
  return false;
}

void CWindowActionChange::Load(Qor::CSaveStream& stream) {
  uint8_t show = 0;
  stream.ReadInt(m_kind);
  stream.ReadInt(m_ms);
  stream.ReadInt(m_p1);
  stream.ReadInt(m_p2);
  stream.ReadByte(show);
  m_show = show != 0;
}

void CWindowActionChange::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_kind);
  stream.WriteInt(m_ms);
  stream.WriteInt(m_p1);
  stream.WriteInt(m_p2);
  stream.WriteByte(m_show ? 1 : 0);
}
