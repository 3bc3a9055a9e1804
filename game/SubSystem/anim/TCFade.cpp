#include "game/SubSystem/anim/TCFade.h"

#include <algorithm>

#include "game/Drawing/GDraw.h"

void CTCFade::Init() {
  MakeDrawer(1);
  m_drawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
}

int32_t CTCFade::AlphaFor(int32_t remaining, int32_t frames) {
  // A length of -1 would divide by zero and other negative lengths give negative alphas; such a
  // transition is over at its first update, so it shows nothing.
  if (frames < 0) return 0;
  const int64_t alpha = static_cast<int64_t>(remaining) * 255 / (static_cast<int64_t>(frames) + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(alpha, 0, 255));
}

void CTCFade::Draw() {
  if (!m_drawer) return;
  const uint32_t alpha = static_cast<uint32_t>(AlphaFor(Remaining(), m_frames));
  m_drawer->Draw(&m_rect, &m_rect, kDepth, (alpha << 24) | 0xFFFFFFu);
  m_drawer->Flush();
}
