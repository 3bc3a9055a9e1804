/*
 * Fades the owner's alpha in even float steps from its current value, one step per Update, and
 * writes the exact target on the last frame.
 */
#include "game/SubSystem/script/windows/WindowActionAlpha.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

// m_current is declared before m_step, so it is already set when the step is worked out. Example:
// from 255 to 0 over a frame time of 30, the step is -8.5.
CWindowActionAlpha::CWindowActionAlpha(CTaskVelWindow* owner, int32_t alpha, int32_t ms)
    : IWindowAction(owner),
      m_frames(ScriptTime::MsToFrames(ms)),
      m_current(static_cast<float>(owner->GetColor() >> 24)),
      m_step((static_cast<float>(alpha) - m_current) / ScriptTime::MsToFrameTime(ms)),
      m_target(alpha) {}

bool CWindowActionAlpha::Update() {
  if (m_frames > 0) --m_frames;
  if (m_frames == 0) {
    m_owner->SetAlphaNow(m_target);
    return false;
  }
  m_current += m_step;
  m_owner->SetAlphaNow(ScriptTime::TruncToInt(m_current));
  return true;
}

void CWindowActionAlpha::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_frames);
  stream.ReadFloat(m_current);
  stream.ReadFloat(m_step);
  stream.ReadInt(m_target);
}

void CWindowActionAlpha::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_current);
  stream.WriteFloat(m_step);
  stream.WriteInt(m_target);
}
