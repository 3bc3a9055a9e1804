/*
 * Implements the commands' per-frame behaviour and how they build quads. The waits clear their
 * active flag from pad input or from a frame countdown. TextPaint turns a style into colours and
 * an outline extent. The two drawing commands build screen quads from their rectangle, line bottom
 * and offset, summing in 64 bits and clamping into int32 range so extreme values stop at the
 * limits instead of wrapping.
 */
#include "game/Drawing/TextCommand.h"

#include <algorithm>
#include <cmath>

#include "game/Core/Input.h"
#include "game/Drawing/TextLayout.h"

namespace Qor {
namespace {

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

CCommand::~CCommand() = default;

void CCommandKeyWait::Update() {
  const CInput* input = CInput::GetSingleton();
  // Checked on each update; the first update that sees either condition ends the wait for good.
  if (input && (input->IsPressed(BUTTON_1, 1) || input->IsHeld(BUTTON_1 + 1, 1))) m_active = false;
}

int32_t CCommandTimeWait::FramesFor(int64_t milliseconds) {
  // A negative time holds the text as briefly as no time at all.
  if (milliseconds <= 0) return 1;
  // Rounds half up: 25 ms gives 1.5 and so 2 frames, 40 ms gives 2.4 and so 2, and 10 ms gives
  // 0.6, which the line below lifts to 1.
  const double product = static_cast<double>(milliseconds) * 0.06;
  if (product < 1.0) return 1;
  const double frames = std::floor(product + 0.5);
  return frames >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(frames);
}

void CCommandTimeWait::Update() {
  // The flag clears only on the update that finds zero, so a count of 2 stays active for three
  // updates.
  if (m_frames == 0)
    m_active = false;
  else
    --m_frames;
}

TextPaint TextPaint::From(const TextStyle& style) {
  TextPaint paint;
  paint.fontColors = style.fontColors;
  if (style.shadowColors) {
    paint.hasShadow = true;
    paint.shadowColors = *style.shadowColors;
  }
  paint.shadowX = style.shadowX;
  paint.shadowY = style.shadowY;
  if (style.outlineColors) {
    paint.hasOutline = true;
    paint.outlineColors = *style.outlineColors;
  }
  paint.outlineX = std::clamp(style.outlineX, 0, TextStyle::kMaxOutlineSize);
  paint.outlineY = std::clamp(style.outlineY, 0, TextStyle::kMaxOutlineSize);
  return paint;
}

uint32_t TextPaint::QuadCount() const {
  uint32_t count = 1;
  if (hasShadow) count += 1;
  // The ring is the (2y+1) by (2x+1) grid without its centre: an outline of 1 by 1 gives 8, so a
  // shadowed cell needs 10 quads, which is what ForEachQuad draws.
  if (hasOutline) count += static_cast<uint32_t>((2 * outlineY + 1) * (2 * outlineX + 1) - 1);
  return count;
}

CCommandOutText::CCommandOutText(const RECT& cell, const TextPaint& paint, uint32_t z)
    : m_cell(cell), m_paint(paint), m_z(z) {
  m_lineBottom = cell.bottom;
}

void CCommandOutText::MakeQuad(SpriteQuad& quad, const POINT& position, int dx, int dy, const CornerColors& colors,
                               uint32_t mask) const {
  const int64_t left = static_cast<int64_t>(position.x) + m_offsetX + m_cell.left + dx;
  // The cell drops by its line bottom minus its own bottom. With top 10, bottom 30 and line bottom
  // 50, the quad top is 30 below the pen plus offset; before SetLineBottom the drop is 0.
  const int64_t top =
      static_cast<int64_t>(position.y) + m_offsetY + m_lineBottom - m_cell.bottom + m_cell.top + dy;
  const int64_t width = static_cast<int64_t>(m_cell.right) - m_cell.left;
  const int64_t height = static_cast<int64_t>(m_cell.bottom) - m_cell.top;
  const int32_t x0 = Saturate(left), x1 = Saturate(left + width);
  const int32_t y0 = Saturate(top), y1 = Saturate(top + height);
  quad.u[0] = quad.u[2] = m_cell.left;
  quad.u[1] = quad.u[3] = m_cell.right;
  quad.v[0] = quad.v[1] = m_cell.top;
  quad.v[2] = quad.v[3] = m_cell.bottom;
  quad.x[0] = quad.x[2] = x0;
  quad.x[1] = quad.x[3] = x1;
  quad.y[0] = quad.y[1] = y0;
  quad.y[2] = quad.y[3] = y1;
  for (int i = 0; i < 4; ++i) {
    quad.z[i] = m_z;
    quad.w[i] = 1.0f;
    // The corner's alpha byte is bitwise-ANDed with the given alpha; the colour bytes pass
    // unchanged.
    quad.color[i] = colors[i] & mask;
  }
}

CCommandOutImage::CCommandOutImage(int x, int y, QorPtr<ID3DTexture> texture, uint32_t width, uint32_t height)
    : m_x(x), m_width(width), m_height(height), m_texture(std::move(texture)) {
  m_batch = MakeImageBatch(m_texture);
  m_lineBottom = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(y) + height, INT32_MIN, INT32_MAX));
}

CCommandOutImage::~CCommandOutImage() { m_batch.reset(); }

SpriteQuad CCommandOutImage::MakeQuad(const POINT& position, uint8_t alpha) const {
  SpriteQuad quad;
  const int64_t left = static_cast<int64_t>(position.x) + m_x;
  // Hangs the image from the line bottom, so its bottom edge sits on the line like the text cells'
  // edges do.
  const int64_t top = static_cast<int64_t>(position.y) + m_lineBottom - static_cast<int64_t>(m_height);
  const int32_t w = Saturate(m_width);
  const int32_t h = Saturate(m_height);
  quad.u[0] = quad.u[2] = 0;
  quad.u[1] = quad.u[3] = w;
  quad.v[0] = quad.v[1] = 0;
  quad.v[2] = quad.v[3] = h;
  quad.x[0] = quad.x[2] = Saturate(left);
  quad.x[1] = quad.x[3] = Saturate(left + w);
  quad.y[0] = quad.y[1] = Saturate(top);
  quad.y[2] = quad.y[3] = Saturate(top + h);
  const uint32_t color = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    quad.z[i] = m_z;
    quad.w[i] = 1.0f;
    quad.color[i] = color;
  }
  return quad;
}

}  // namespace Qor
