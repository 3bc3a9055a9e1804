/*
 * Stands between a window's draw calls and the base sprite batch. Each call records its rectangle,
 * then follows the mode: pass-through forwards it to CGDraw, collect runs the quad through the
 * frame's TARGET requests in ApplyRequests, and every other mode draws nothing. SetBlendMode
 * decides the flash mode that ApplyRequests reads afterwards. Flush and BeginTargetFrame clear the
 * requests and return to pass-through, so requests live for one frame only.
 */
#include "game/SubSystem/anim/ADraw.h"

#include <algorithm>

#include "game/SubSystem/anim/Operator.h"

namespace {

// Integer division truncates toward zero: a sum of -6 gives -1. The sums are formed in 64 bits so
// that four coordinates cannot overflow.
int32_t Quarter(int64_t sum) { return static_cast<int32_t>(sum / 4); }
int32_t Half(int64_t sum) { return static_cast<int32_t>(sum / 2); }

// The mean of the four corners: x values 0, 10, 0, 10 give 5.
Qor::POINT Centre(const Qor::SpriteQuad& q) {
  return Qor::POINT {Quarter(int64_t {q.x[0]} + q.x[1] + q.x[2] + q.x[3]),
                     Quarter(int64_t {q.y[0]} + q.y[1] + q.y[2] + q.y[3])};
}

}  // namespace

CADraw::CADraw(uint32_t capacity, Qor::QorPtr<Qor::ID3DTexture> texture) : CGDraw(capacity, std::move(texture)) {}

CADraw::~CADraw() = default;

Qor::RECT CADraw::BoundingBox(const Qor::SpriteQuad& q) {
  Qor::RECT box;
  box.left = *std::min_element(q.x, q.x + 4);
  box.right = *std::max_element(q.x, q.x + 4);
  box.top = *std::min_element(q.y, q.y + 4);
  box.bottom = *std::max_element(q.y, q.y + 4);
  return box;
}

// Flash mode is worked out again on every call. With no requests, or with every request matching
// op and type, the base mode is used unchanged.
void CADraw::SetBlendMode(int32_t op, bool alphaBlend, int32_t type) {
  m_flashMode = false;
  const TARGET* override = nullptr;
  for (const TARGET& request : m_requests) {
    // The loop does not stop, so the last request that differs wins: of [matching, differing A,
    // differing B], B overrides.
    if (request.colorOp != op || request.blendType != type) override = &request;
  }
  if (override == nullptr) {
    CGDraw::SetBlendMode(op, alphaBlend, type);
  } else if (override->colorOp == Qor::COLOR_OP_DIFFUSE) {
    m_flashMode = true;
    CGDraw::SetBlendMode(op, alphaBlend, type);
  } else {
    CGDraw::SetBlendMode(override->colorOp, true, override->blendType);
  }
}

void CADraw::Flush() {
  // The batch is drawn first, while the requests that shaped it are still held.
  CGDraw::Flush();
  m_requests.clear();
  m_mode = MODE_PASS;
  m_targetPending = false;
}

void CADraw::BeginTargetFrame() {
  // A pending flag still set means no flush came since the last call, so the previous frame's
  // requests are stale.
  if (m_targetPending) {
    m_requests.clear();
    m_mode = MODE_PASS;
  }
  m_targetPending = true;
}

void CADraw::ApplyRequests(const Qor::SpriteQuad& quad) {
  // The anchors and the centre come from the quad as it was handed in.
  const Qor::RECT box = BoundingBox(quad);
  const Qor::POINT centre = Centre(quad);
  // Every request transforms the running quad, but its anchors and the centre stay those of the
  // quad as handed in.
  Qor::SpriteQuad q = quad;
  uint32_t accumulated = 0;
  for (const TARGET& r : m_requests) {
    Qor::COperator op;
    const Qor::POINT scaleAt = Qor::KeypadPoint(box, r.scaleAnchor);
    // Thousandths become factors: a scaleX of 500 gives f = 0.5, and with an anchor at x 100 the
    // term (1 - 0.5) × 100 = 50.
    const float f = static_cast<float>(r.scaleX) * 0.001f;
    const float g = static_cast<float>(r.scaleY) * 0.001f;
    op.a = f;
    op.d = g;
    op.tx = (1.0f - f) * static_cast<float>(scaleAt.x);
    op.ty = (1.0f - g) * static_cast<float>(scaleAt.y);
    op.Transform(q, q);

    const Qor::POINT turnAt = Qor::KeypadPoint(box, r.rotationAnchor);
    op.SetRotation(static_cast<float>(r.rotation), turnAt.x, turnAt.y);
    op.Transform(q, q);

    // placePercent 100 gives keep 0, so x and y are a plain offset. placePercent 0 with centre x
    // 40 and x 100 shifts by 60, moving the centre to 100; at 50 the shift is 100 - 20 = 80.
    const int64_t keep = 100 - int64_t {r.placePercent};
    Qor::COperator move;
    move.tx = static_cast<float>(static_cast<int32_t>(int64_t {r.x} - keep * centre.x / 100));
    move.ty = static_cast<float>(static_cast<int32_t>(int64_t {r.y} - keep * centre.y / 100));
    move.Transform(q, q);

    if (m_flashMode) {
      // An accumulation of 0 counts as no colour yet, so after a colour of 0 the next colour is
      // taken as it is.
      accumulated = accumulated == 0 ? r.color : Qor::MulColor(accumulated, r.color);
    } else {
      Qor::COperator tint;
      tint.color = r.color;
      tint.Transform(q, q);
    }
  }
  if (m_flashMode) {
    // Alpha is left out of the comparison, so the overlay colour is set again only when its RGB
    // changes. The alpha becomes the strength.
    if ((m_flashColor | 0xFF000000u) != (accumulated | 0xFF000000u)) {
      SetFlashColor(accumulated | 0xFF000000u);
      m_flashColor = accumulated;
    }
    flashStrength = static_cast<uint8_t>(accumulated >> 24);
  }
  AddSprite(&q, 0.0f, 0.0f, 0.0f, kFlatDepth);
}

void CADraw::DrawQuad(const Qor::SpriteQuad* q) {
  if (q == nullptr) return;
  m_lastRect = BoundingBox(*q);
  // In hide mode, and in any mode value other than pass-through and collect, only the last
  // rectangle changes.
  if (m_mode == MODE_PASS) {
    AddSprite(q, 0.0f, 0.0f, 0.0f, kFlatDepth);
  } else if (m_mode == MODE_COLLECT) {
    ApplyRequests(*q);
  }
}

void CADraw::Draw(const Qor::RECT* src, const Qor::RECT* dst, uint32_t z, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  m_lastRect = *dst;
  if (m_mode == MODE_PASS) {
    CGDraw::Draw(src, dst, z, argb);
  } else if (m_mode == MODE_COLLECT) {
    for (const TARGET& r : m_requests) {
      // A single request with the hide flag drops the draw, after the last rectangle has been
      // recorded.
      if (r.hidePlainDraws != 0) return;
    }
    Qor::SpriteQuad quad;
    Qor::MakeSpriteQuad(quad, *src, *dst, z, argb);
    ApplyRequests(quad);
  }
}

void CADraw::DrawQuadRotated(const Qor::SpriteQuad* q, float angle) {
  if (q == nullptr) return;
  m_lastRect = BoundingBox(*q);
  if (m_mode == MODE_PASS) {
    AddSprite(q, 0.0f, 0.0f, angle, kFlatDepth);
  } else if (m_mode == MODE_COLLECT) {
    // The rotation about the quad's own centre is applied first, so the requests measure their
    // anchors on the turned quad.
    const Qor::POINT centre = Centre(*q);
    Qor::COperator turn;
    turn.SetRotation(angle, centre.x, centre.y);
    Qor::SpriteQuad turned;
    turn.Transform(turned, *q);
    ApplyRequests(turned);
  }
}

void CADraw::DrawRotated(const Qor::RECT* src, const Qor::RECT* dst, float angle, uint32_t z, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  m_lastRect = *dst;
  if (m_mode == MODE_PASS) {
    CGDraw::DrawRotated(src, dst, angle, z, argb);
  } else if (m_mode == MODE_COLLECT) {
    Qor::SpriteQuad quad;
    Qor::MakeSpriteQuad(quad, *src, *dst, z, argb);
    Qor::COperator turn;
    // The turn is about the centre of dst: left 10 and right 31 give 20.
    turn.SetRotation(angle, Half(int64_t {dst->left} + dst->right), Half(int64_t {dst->top} + dst->bottom));
    turn.Transform(quad, quad);
    ApplyRequests(quad);
  }
}

void CADraw::DrawQuadEx(const Qor::SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth) {
  if (q == nullptr) return;
  m_lastRect = BoundingBox(*q);
  // In collect mode this draw is dropped: the requests never see a quad drawn with depth angles.
  if (m_mode == MODE_PASS) AddSprite(q, angleX, angleY, angleZ, depth);
}

void CADraw::DrawEx(const Qor::RECT* src, const Qor::RECT* dst, float angleX, float angleY, float angleZ, uint32_t z,
                    uint32_t depth, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  if (m_mode == MODE_COLLECT && angleX == 0.0f && angleY == 0.0f) {
    // A plain rectangle draw, turned only about the screen axis.
    m_lastRect = *dst;
    // DrawRotated does not look at the hide flag itself, so the flag is checked here.
    for (const TARGET& r : m_requests) {
      if (r.hidePlainDraws != 0) return;
    }
    DrawRotated(src, dst, angleZ, z, argb);
    return;
  }
  m_lastRect = *dst;
  // With tilt angles, a collect or hide mode drops the draw.
  if (m_mode == MODE_PASS) CGDraw::DrawEx(src, dst, angleX, angleY, angleZ, z, depth, argb);
}

// Only pass-through draws a wave; collect and hide modes still update the last rectangle.
void CADraw::DrawWave(const Qor::RECT* src, const Qor::RECT* dst, float amplitude, float step, float phase, uint32_t z,
                      uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  if (m_mode == MODE_PASS) CGDraw::DrawWave(src, dst, amplitude, step, phase, z, argb);
  // The rows went through Draw; the call as a whole counts.
  m_lastRect = *dst;
}
