/*
 * Resizes the owning window toward a target width and height in equal float steps, one step per
 * Update, then snaps to the exact target. The constructor takes the start size from the owner and
 * spreads the difference over a frame time worked out from the milliseconds. Update returns false
 * once it has snapped. Load and Save carry all seven fields in the same order.
 */
#include "game/SubSystem/script/windows/WindowActionStretch.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

using ScriptTime::TruncToInt;

CWindowActionStretch::CWindowActionStretch(CTaskVelWindow* owner, int32_t w, int32_t h, int32_t ms)
    : IWindowAction(owner),
      m_w(static_cast<float>(owner->GetWidth())),
      m_h(static_cast<float>(owner->GetHeight())),
      m_targetW(w),
      m_targetH(h) {
  const float t = ScriptTime::MsToFrameTime006(ms);
  m_stepW = (static_cast<float>(w) - m_w) / t;
  m_stepH = (static_cast<float>(h) - m_h) / t;
  // When the owner already has the target size, the count is 0, so the first Update snaps and
  // ends.
  m_frames = (owner->GetWidth() == w && owner->GetHeight() == h) ? 0 : TruncToInt(t);
}

bool CWindowActionStretch::Update() {
  // The count before the decrement decides. With 3 frames and a width going from 100 to 160 (step
  // 20), updates give 120, 140 and 160, and the fourth update snaps and returns false.
  const int32_t n = m_frames;
  m_frames = ScriptTime::WrapSub(n, 1);
  if (n == 0) {
    m_owner->SetSize(m_targetW, m_targetH);
    return false;
  }
  m_w += m_stepW;
  m_h += m_stepH;
  m_owner->SetSize(TruncToInt(m_w), TruncToInt(m_h));
  return true;
}

void CWindowActionStretch::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_frames);
  stream.ReadFloat(m_w);
  stream.ReadFloat(m_h);
  stream.ReadFloat(m_stepW);
  stream.ReadFloat(m_stepH);
  stream.ReadInt(m_targetW);
  stream.ReadInt(m_targetH);
}

void CWindowActionStretch::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_w);
  stream.WriteFloat(m_h);
  stream.WriteFloat(m_stepW);
  stream.WriteFloat(m_stepH);
  stream.WriteInt(m_targetW);
  stream.WriteInt(m_targetH);
}
