/*
 * Draws a window with a sideways wave on each row and moves the wave's phase every frame. Update
 * only advances the phase. CustomDraw hands the rectangles, amplitude, step and phase to the
 * owner's drawer, together with the window's z and colour, after trimming very tall windows to the
 * screen rows. Save always writes the four-float record, while Load reads either that record or
 * the older speed-only one, depending on the loaded save version.
 */
#include "game/SubSystem/script/windows/WindowActionWave.h"

#include <algorithm>

#include "game/Core/SaveStream.h"
#include "game/Core/Screen.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {
// Saves older than this hold only the speed.
constexpr uint32_t kFullRecordVersion = 16;
// A window taller than this many rows is drawn only where it meets the screen: one quad a row
// would otherwise take the frame (and the memory) of a huge window.
constexpr int64_t kMaxRows = 65536;
constexpr int64_t kScreenHeight = Qor::kScreenHeight;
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
  return true;
}

void CWindowActionWave::CustomDraw(const Qor::RECT& src, const Qor::RECT& dst) {
  const boost::shared_ptr<CADraw>& drawer = m_owner->GetDrawer();
  if (!drawer) return;
  Qor::RECT source = src;
  Qor::RECT destination = dst;
  float phase = m_phase;
  // The height is taken in 64 bits so that bottom minus top cannot overflow.
  const int64_t rows = int64_t {dst.bottom} - dst.top;
  if (rows > kMaxRows) {
    // first is the number of rows above the screen top, and last stops at the screen bottom. For
    // dst from -100000 to 100000, first is 100000 and the drawn rows run from 0 to kScreenHeight.
    const int64_t first = std::clamp<int64_t>(-int64_t {dst.top}, 0, rows);
    const int64_t last = std::clamp<int64_t>(kScreenHeight - dst.top, first, rows);
    source.top = static_cast<int32_t>(src.top + first);
    destination.top = static_cast<int32_t>(dst.top + first);
    destination.bottom = static_cast<int32_t>(dst.top + last);
    // The phase moves on by the skipped rows times the step, so the visible rows get the same
    // offset they would have in the untrimmed draw.
    phase += static_cast<float>(first) * m_step;
  }
  drawer->DrawWave(&source, &destination, m_amplitude, m_step, phase, static_cast<uint32_t>(m_owner->GetZ()),
                   m_owner->GetColor());
}

void CWindowActionWave::Load(Qor::CSaveStream& stream) {
  // Older saves reset the amplitude and step to the old defaults and restart the phase at 0.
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
