/*
 * Drives the drawer's flash strength. Start prepares the overlay and works out a float step.
 * Update adds the step once per frame until the frame count runs out, then writes the exact target
 * and either ends or, when asked to go back, starts again from the target down to 0.
 */
#include "game/SubSystem/script/windows/WindowActionFlash.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/ColorTone.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

bool CWindowActionFlash::PrepareOverlay(int32_t kind, uint32_t color) {
  CADraw* drawer = m_owner->GetDrawer().get();
  switch (kind) {
    case KIND_COLOR:
      if (drawer != nullptr) drawer->SetFlashColor(color);
      return true;
    case KIND_GRAY:
      if (drawer != nullptr) ApplyGrayscaleTone(*drawer);
      return true;
    case KIND_SEPIA:
      if (drawer != nullptr) ApplySepiaTone(*drawer);
      return true;
    default:
      return false;
  }
}

bool CWindowActionFlash::Start(int32_t kind, int32_t ms, int32_t from, int32_t to, uint32_t color, bool back) {
  // Kind 0 or less, or a kind PrepareOverlay does not know, leaves every field as it was.
  if (kind <= 0 || !PrepareOverlay(kind, color)) return false;
  m_started = true;
  m_kind = kind;
  m_ms = ms;
  m_to = to;
  m_color = color;
  m_back = back;
  const int32_t frames = ScriptTime::MsToFrames(ms);
  // Equal start and end give no frames, so the first update writes the end value at once; any
  // other run takes at least one frame.
  m_frames = from == to ? 0 : (frames < 1 ? 1 : frames);
  m_from = from;
  m_current = static_cast<float>(from);
  // The difference is taken in 64 bits so that a large span cannot overflow. Example: 0 to 255
  // over a frame time of 30 steps by 8.5.
  const float t = ScriptTime::MsToFrameTime(ms);
  // A time of no frames (only a restored record can have one) jumps in one step.
  m_step = t != 0.0f ? static_cast<float>(to - int64_t {from}) / t : static_cast<float>(to - int64_t {from});
  return true;
}

void CWindowActionFlash::SetStrength(int32_t strength) {
  if (CADraw* drawer = m_owner->GetDrawer().get()) drawer->flashStrength = static_cast<uint8_t>(strength);
}

bool CWindowActionFlash::Update() {
  if (!m_started) return false;
  if (m_frames == 0) {
    SetStrength(m_to);
    if (m_back) {
      // The return run is started with back false, so a flash goes back to 0 at most once.
      Start(m_kind, m_ms, m_to, 0, m_color, false);
      return true;
    }
    // Only a flash that ends at strength 0 turns the overlay off.
    if (m_to == 0) {
      if (CADraw* drawer = m_owner->GetDrawer().get()) drawer->flashOn = false;
    }
    return false;
  }
  m_current += m_step;
  m_frames = ScriptTime::WrapSub(m_frames, 1);
  SetStrength(ScriptTime::TruncToInt(m_current));
  return true;
}

void CWindowActionFlash::Load(Qor::CSaveStream& stream) {
  int32_t color = 0;
  uint8_t back = 0;
  stream.ReadInt(m_kind);
  stream.ReadFloat(m_current);
  stream.ReadFloat(m_step);
  stream.ReadInt(color);
  stream.ReadByte(back);
  stream.ReadInt(m_frames);
  // The start value is written three times; the last one read stands.
  stream.ReadInt(m_from);
  stream.ReadInt(m_from);
  stream.ReadInt(m_to);
  stream.ReadInt(m_from);
  stream.ReadInt(m_ms);
  m_color = static_cast<uint32_t>(color);
  m_back = back != 0;
  // Saves carry no started flag: a record with a kind outside 1 to 3 loads as unstarted and ends
  // at its first update.
  m_started = m_kind >= KIND_COLOR && m_kind <= KIND_SEPIA;
}

void CWindowActionFlash::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_kind);
  stream.WriteFloat(m_current);
  stream.WriteFloat(m_step);
  stream.WriteInt(static_cast<int32_t>(m_color));
  stream.WriteByte(m_back ? 1 : 0);
  stream.WriteInt(m_frames);
  stream.WriteInt(m_from);
  stream.WriteInt(m_from);
  stream.WriteInt(m_to);
  stream.WriteInt(m_from);
  stream.WriteInt(m_ms);
}
