/*
 * Draws a wave effect over a window. Update advances the phase by the speed on each call, and
 * CustomDraw passes the rectangles, amplitude, step, phase and the window's z and color to the
 * window's drawer. Load and Save handle the four values in one order.
 */
#include "game/SubSystem/script/WindowActionWave.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/ADraw.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/TaskVelWindow.h"

namespace {
// Saves older than this hold only the speed.
constexpr uint32_t kFullRecordVersion = 16;
}  // namespace

CWindowActionWave::CWindowActionWave(CTaskVelWindow* owner, float amplitude, float step, float speed)
    : IWindowActionCustomDraw(owner) {
  Set(amplitude, step, speed);
}

void CWindowActionWave::Set(float amplitude, float step, float speed) {
  m_amplitude = amplitude;
  m_step = step;
  m_speed = speed;
}

bool CWindowActionWave::Update() {
  m_phase += m_speed;
  // Always true, so the wave never ends by itself.
  return true;
}

void CWindowActionWave::CustomDraw(const Qor::RECT& src, const Qor::RECT& dst) {
  const boost::shared_ptr<CADraw>& drawer = m_owner->GetDrawer();
  // Without a drawer nothing is drawn, but the phase still advances.
  if (!drawer) return;
  drawer->DrawWave(&src, &dst, m_amplitude, m_step, m_phase, static_cast<uint32_t>(m_owner->GetZ()),
                   m_owner->GetColor());
}

void CWindowActionWave::Load(Qor::CSaveStream& stream) {
  // These saves store only the speed: amplitude and step take the fixed old values, and the phase
  // restarts at zero.
  if (CScriptManager::LoadedSaveVersion() < kFullRecordVersion) {
    m_amplitude = kOldAmplitude;
    m_step = kOldStep;
    m_phase = 0.0f;
    stream.ReadFloat(m_speed);
    return;
  }
  stream.ReadFloat(m_amplitude);
  stream.ReadFloat(m_step);
  stream.ReadFloat(m_phase);
  stream.ReadFloat(m_speed);
}

void CWindowActionWave::Save(Qor::CSaveStream& stream) const {
  stream.WriteFloat(m_amplitude);
  stream.WriteFloat(m_step);
  stream.WriteFloat(m_phase);
  stream.WriteFloat(m_speed);
}
