/*
 * Moves a window toward a target point by a per-frame velocity that grows by a constant
 * acceleration. The constructor derives the first velocity from the distance and the frame time,
 * and Update adds it to a float position each frame. Save and Load carry the full float state, so
 * a restored move goes on from where it was.
 */
#include "game/SubSystem/script/windows/WindowActionMove.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

using ScriptTime::TruncToInt;

CWindowActionMove::CWindowActionMove(CTaskVelWindow* owner, int32_t x, int32_t y, int32_t ms, float ax, float ay)
    : IWindowAction(owner),
      m_targetX(x),
      m_targetY(y),
      m_x(static_cast<float>(owner->GetX())),
      m_y(static_cast<float>(owner->GetY())),
      m_ax(ax),
      m_ay(ay),
      m_frames(ScriptTime::MsToFrames(ms)) {
  const float t = ScriptTime::MsToFrameTime(ms);
  const float inverse = 1.0f / t;
  // The velocity is chosen so that start + v·t + a·t²/2 lands on the target: start 0, target 100,
  // t 10 and a 2 give v = 10 − 10 = 0.
  m_vx = static_cast<float>(static_cast<double>((static_cast<float>(x) - m_x) * inverse) -
                            static_cast<double>(t) * ax * 0.5);
  m_vy = static_cast<float>(static_cast<double>((static_cast<float>(y) - m_y) * inverse) -
                            static_cast<double>(t) * ay * 0.5);
}

bool CWindowActionMove::Update() {
  // The count goes down first, so a move of N frames takes N − 1 steps and lands on the target on
  // the Nth call; a move of 0 frames lands there on the first call.
  if (m_frames > 0) --m_frames;
  if (m_frames == 0) {
    m_owner->Place(m_targetX, m_targetY);
    return false;
  }
  // The position moves before the velocity grows, so the first step uses the velocity from the
  // constructor.
  m_x += m_vx;
  m_y += m_vy;
  m_owner->Place(TruncToInt(m_x), TruncToInt(m_y));
  m_vx += m_ax;
  m_vy += m_ay;
  return true;
}

// Reads in the order Save writes, so any change must be made to both.
void CWindowActionMove::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_targetX);
  stream.ReadInt(m_targetY);
  stream.ReadFloat(m_x);
  stream.ReadFloat(m_y);
  stream.ReadFloat(m_ax);
  stream.ReadFloat(m_ay);
  stream.ReadFloat(m_vx);
  stream.ReadFloat(m_vy);
  stream.ReadInt(m_frames);
}

void CWindowActionMove::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_targetX);
  stream.WriteInt(m_targetY);
  stream.WriteFloat(m_x);
  stream.WriteFloat(m_y);
  stream.WriteFloat(m_ax);
  stream.WriteFloat(m_ay);
  stream.WriteFloat(m_vx);
  stream.WriteFloat(m_vy);
  stream.WriteInt(m_frames);
}
