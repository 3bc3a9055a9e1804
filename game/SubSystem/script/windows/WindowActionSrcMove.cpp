/*
 * Moves and resizes a window's source rectangle to a target over a number of frames. The
 * constructor takes the current rectangle and derives a per-frame step for each of x, y, width and
 * height. Update adds the steps each frame and snaps to the target on the last frame.
 */
#include "game/SubSystem/script/windows/WindowActionSrcMove.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

using ScriptTime::TruncToInt;

CWindowActionSrcMove::CWindowActionSrcMove(CTaskVelWindow* owner, int32_t x, int32_t y, int32_t w, int32_t h,
                                           int32_t ms)
    : IWindowAction(owner), m_target {x, y, w, h}, m_frames(ScriptTime::MsToFrames(ms)) {
  m_current[0] = static_cast<float>(owner->GetSourceX());
  m_current[1] = static_cast<float>(owner->GetSourceY());
  m_current[2] = static_cast<float>(owner->GetSourceWidth());
  m_current[3] = static_cast<float>(owner->GetSourceHeight());
  const float t = ScriptTime::MsToFrameTime(ms);
  // Example: a width of 100 going to 200 with a frame time of 20 gives a step of 5 per frame.
  for (int i = 0; i < 4; ++i) m_step[i] = (static_cast<float>(m_target[i]) - m_current[i]) / t;
}

bool CWindowActionSrcMove::Update() {
  // N frames give N − 1 steps and then the exact target; 0 frames set the target on the first
  // call.
  if (m_frames > 0) --m_frames;
  if (m_frames == 0) {
    m_owner->SetSourceOffset(m_target[0], m_target[1]);
    m_owner->SetSourceSize(m_target[2], m_target[3]);
    return false;
  }
  for (int i = 0; i < 4; ++i) m_current[i] += m_step[i];
  m_owner->SetSourceOffset(TruncToInt(m_current[0]), TruncToInt(m_current[1]));
  m_owner->SetSourceSize(TruncToInt(m_current[2]), TruncToInt(m_current[3]));
  return true;
}

// The order is target, current, step, then frames, the same as Save.
void CWindowActionSrcMove::Load(Qor::CSaveStream& stream) {
  for (int32_t& v : m_target) stream.ReadInt(v);
  for (float& v : m_current) stream.ReadFloat(v);
  for (float& v : m_step) stream.ReadFloat(v);
  stream.ReadInt(m_frames);
}

void CWindowActionSrcMove::Save(Qor::CSaveStream& stream) const {
  for (int32_t v : m_target) stream.WriteInt(v);
  for (float v : m_current) stream.WriteFloat(v);
  for (float v : m_step) stream.WriteFloat(v);
  stream.WriteInt(m_frames);
}
