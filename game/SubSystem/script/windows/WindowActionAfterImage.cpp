/*
 * Keeps a trail of fading copies of the window image as an action. The constructor and Load build
 * a Qor::CAfterImage on the owner's drawer, and Update ages it once per frame. Save writes the
 * trail's own settings back, so Load can build it again.
 */
#include "game/SubSystem/script/windows/WindowActionAfterImage.h"

#include <boost/make_shared.hpp>
#include <limits>

#include "game/Core/SaveStream.h"
#include "game/Drawing/AfterImage.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// A fade that takes nothing away (0, negative, or not a number from a damaged save) would keep
// every copy for ever, and the trail would grow without end.
float UsableFade(float fade) { return fade > 0.0f ? fade : CWindowActionAfterImage::kSmallestFade; }

}  // namespace

CWindowActionAfterImage::CWindowActionAfterImage(CTaskVelWindow* owner, int32_t interval, int32_t alpha,
                                                 int32_t blend, int32_t flash, uint32_t color, float fade)
    : IWindowAction(owner),
      m_trail(boost::make_shared<Qor::CAfterImage>(owner->GetDrawer(), interval, alpha, blend,
                                                   static_cast<uint8_t>(flash), color, fade)) {}

// Example: alpha 255 over a frame time of 60 gives 4.25 per frame. Alpha 0, or a negative alpha
// over a positive time, gives 0 or less, and UsableFade turns that into kSmallestFade.
float CWindowActionAfterImage::FadeStep(int32_t alpha, int32_t ms) {
  const float t = ScriptTime::MsToFrameTime(ms);
  float fade = 0.0f;
  if (t != 0.0f) {
    fade = static_cast<float>(alpha) / t;
  } else if (alpha != 0) {
    // No time at all: every copy is gone at the trail's next update.
    fade = alpha > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return UsableFade(fade);
}

bool CWindowActionAfterImage::Update() {
  if (m_trail) m_trail->Update();
  // Always true: the action never finishes by itself, even when it has no trail.
  return true;
}

void CWindowActionAfterImage::Load(Qor::CSaveStream& stream) {
  int32_t interval = 0;
  int32_t alpha = 0;
  float fade = 0.0f;
  int32_t blend = 0;
  uint8_t flash = 0;
  int32_t color = 0;
  stream.ReadInt(interval);
  stream.ReadInt(alpha);
  stream.ReadFloat(fade);
  stream.ReadInt(blend);
  stream.ReadByte(flash);
  stream.ReadInt(color);
  m_trail.reset();
  // An interval of 0 means no trail. Save writes exactly that when there is none, so an action
  // without a trail stays without one across a save.
  if (interval != 0) {
    m_trail = boost::make_shared<Qor::CAfterImage>(m_owner->GetDrawer(), interval, alpha, blend, flash,
                                                   static_cast<uint32_t>(color), UsableFade(fade));
  }
}

void CWindowActionAfterImage::Save(Qor::CSaveStream& stream) const {
  if (!m_trail) {
    stream.WriteInt(0);
    stream.WriteInt(0);
    stream.WriteFloat(0.0f);
    stream.WriteInt(0);
    stream.WriteByte(0);
    stream.WriteInt(0);
    return;
  }
  stream.WriteInt(m_trail->GetInterval());
  stream.WriteInt(m_trail->GetInitialAlpha());
  stream.WriteFloat(static_cast<float>(m_trail->GetFadeStep()));
  stream.WriteInt(m_trail->GetBlendType());
  stream.WriteByte(m_trail->GetFlashStrength());
  stream.WriteInt(static_cast<int32_t>(m_trail->GetColor()));
}
