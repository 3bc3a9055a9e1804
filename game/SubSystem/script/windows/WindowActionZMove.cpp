/*
 * Moves the owner's depth toward a target in float steps, one per Update. Each frame it sets the
 * truncated value, and on the last frame it sets the exact target.
 */
#include "game/SubSystem/script/windows/WindowActionZMove.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

CWindowActionZMove::CWindowActionZMove(CTaskVelWindow* owner, int32_t z, int32_t ms)
    : IWindowAction(owner),
      m_target(z),
      m_current(static_cast<float>(owner->GetZ())),
      m_step((static_cast<float>(z) - m_current) / ScriptTime::MsToFrameTime(ms)),
      m_frames(ScriptTime::MsToFrames(ms)) {}

bool CWindowActionZMove::Update() {
  // The count goes down before the test. 3 frames give two steps and a snap on the third update,
  // and a count of 0 stays 0 and snaps at once.
  if (m_frames > 0) --m_frames;
  if (m_frames == 0) {
    m_owner->SetZNow(m_target);
    return false;
  }
  m_current += m_step;
  m_owner->SetZNow(ScriptTime::TruncToInt(m_current));
  return true;
}

void CWindowActionZMove::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_target);
  stream.ReadFloat(m_current);
  stream.ReadFloat(m_step);
  m_frames = 0;
}

void CWindowActionZMove::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_target);
  stream.WriteFloat(m_current);
  stream.WriteFloat(m_step);
}
