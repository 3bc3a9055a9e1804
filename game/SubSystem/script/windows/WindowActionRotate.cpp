/*
 * Turns a window's three angles either toward targets over a number of frames, or by fixed amounts
 * every frame for ever. The constructor picks the mode from the sign of the time, and Update adds
 * the steps to the window's current angles, snapping to the targets when the count ends. Load also
 * reads older saves that held only the Z axis.
 */
#include "game/SubSystem/script/windows/WindowActionRotate.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {
// Saves up to this version lack the X and Y targets and steps.
constexpr uint32_t kZOnlyVersion = 14;
}  // namespace

CWindowActionRotate::CWindowActionRotate(CTaskVelWindow* owner, float dx, float dy, float dz, int32_t ms)
    : IWindowAction(owner) {
  // A negative time makes the deltas per-frame steps and sets frames to −1, which IsEndless
  // reports; the targets stay 0 and are never applied.
  if (ms <= -1) {
    m_stepX = dx;
    m_stepY = dy;
    m_stepZ = dz;
    m_frames = -1;
    return;
  }
  const float t = ScriptTime::MsToFrameTime(ms);
  m_targetX = owner->GetAngleX() + dx;
  m_targetY = owner->GetAngleY() + dy;
  m_targetZ = owner->GetAngleZ() + dz;
  // Example: dz 90 with a frame time of 30 gives a step of 3; 29 calls add 3 each, and the 30th
  // adds 3 and then snaps to start + 90.
  m_stepX = dx / t;
  m_stepY = dy / t;
  m_stepZ = dz / t;
  m_frames = ScriptTime::TruncToInt(t);
}

bool CWindowActionRotate::Update() {
  // The steps are added to the window's angles as they are now, so angles changed elsewhere during
  // the run shift the path, though the final snap still reaches the targets.
  m_owner->SetAngles(m_owner->GetAngleX() + m_stepX, m_owner->GetAngleY() + m_stepY, m_owner->GetAngleZ() + m_stepZ);
  if (m_frames > 0) {
    --m_frames;
    if (m_frames != 0) return true;
  }
  if (m_frames == 0) {
    m_owner->SetAngles(m_targetX, m_targetY, m_targetZ);
    return false;
  }
  return true;
}

void CWindowActionRotate::Load(Qor::CSaveStream& stream) {
  const uint32_t version = CScriptManager::LoadedSaveVersion();
  stream.ReadInt(m_frames);
  // In older saves the X and Y targets and steps keep their initial values.
  if (version > kZOnlyVersion) {
    stream.ReadFloat(m_targetX);
    stream.ReadFloat(m_stepX);
    stream.ReadFloat(m_targetY);
    stream.ReadFloat(m_stepY);
  }
  stream.ReadFloat(m_targetZ);
  stream.ReadFloat(m_stepZ);
}

void CWindowActionRotate::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_targetX);
  stream.WriteFloat(m_stepX);
  stream.WriteFloat(m_targetY);
  stream.WriteFloat(m_stepY);
  stream.WriteFloat(m_targetZ);
  stream.WriteFloat(m_stepZ);
}
