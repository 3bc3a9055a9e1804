/*
 * Shakes a window's draw offset on two axes. Each frame, Step moves each offset by its speed,
 * clamps it at ±amplitude and reverses the speed there. Update sends the truncated offsets to the
 * window and resets them to 0 on the last frame of a timed shake.
 */
#include "game/SubSystem/script/windows/WindowActionShake.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// One axis: the offset moves by the speed and turns back at the amplitude.
float Step(float offset, float& speed, float amplitude) {
  // Example: amplitude 4 and speed 3 from 0 give 3, 4 (clamped, speed −3), 1, −2, −4 (clamped,
  // speed 3), −1.
  float next = offset + speed;
  if (speed > 0.0f && next >= amplitude) {
    next = amplitude;
    speed = -speed;
  }
  if (speed < 0.0f && -next >= amplitude) {
    next = -amplitude;
    speed = -speed;
  }
  return next;
}

}  // namespace

CWindowActionShake::CWindowActionShake(CTaskVelWindow* owner, int32_t ampX, int32_t ampY, float vx, float vy,
                                       int32_t ms)
    : IWindowAction(owner),
      m_amplitudeX(static_cast<float>(ampX)),
      m_amplitudeY(static_cast<float>(ampY)),
      m_speedX(vx),
      m_speedY(vy) {
  // A positive time runs for at least one frame; otherwise frames is −1, which IsEndless reports,
  // and Update never finishes.
  if (ms > 0) {
    m_frames = ScriptTime::MsToFrames(ms);
    if (m_frames == 0) m_frames = 1;
  } else {
    m_frames = -1;
  }
}

bool CWindowActionShake::Update() {
  float x = Step(m_offsetX, m_speedX, m_amplitudeX);
  float y = Step(m_offsetY, m_speedY, m_amplitudeY);
  bool finished = false;
  if (m_frames > 0) {
    --m_frames;
    // The last frame shows offset 0 instead of a stepped one, so the window is left unshaken.
    if (m_frames == 0) {
      x = 0.0f;
      y = 0.0f;
      finished = true;
    }
  }
  m_owner->SetDrawOffset(ScriptTime::TruncToInt(x), ScriptTime::TruncToInt(y));
  m_offsetX = x;
  m_offsetY = y;
  return !finished;
}

// Reads in Save's order; each speed keeps its saved sign, so a restored shake goes on in the same
// direction.
void CWindowActionShake::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_frames);
  stream.ReadFloat(m_amplitudeX);
  stream.ReadFloat(m_amplitudeY);
  stream.ReadFloat(m_speedX);
  stream.ReadFloat(m_speedY);
  stream.ReadFloat(m_offsetX);
  stream.ReadFloat(m_offsetY);
}

void CWindowActionShake::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_amplitudeX);
  stream.WriteFloat(m_amplitudeY);
  stream.WriteFloat(m_speedX);
  stream.WriteFloat(m_speedY);
  stream.WriteFloat(m_offsetX);
  stream.WriteFloat(m_offsetY);
}
