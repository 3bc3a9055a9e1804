/*
 * Slides the captured old picture out of the transition rectangle. Init starts source and
 * destination as the whole rectangle and classifies p1 once into a sector (keypad code and slope)
 * for that rectangle. Each Step recomputes the edges that sector moves from the rectangle and the
 * part still to go, so steps do not accumulate. Draw draws the source part of the picture into the
 * destination; edges a sector does not touch keep the rectangle's values.
 */
#include "game/SubSystem/anim/TCMove.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "interfaces/IQorStd.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

float SinOf(Qor::IQorStd* std, float degrees) {
  return std != nullptr ? std->Sin(degrees) : std::sin(degrees * kRadiansPerDegree);
}
float CosOf(Qor::IQorStd* std, float degrees) {
  return std != nullptr ? std->Cos(degrees) : std::cos(degrees * kRadiansPerDegree);
}
float Atan2Of(Qor::IQorStd* std, int32_t y, int32_t x) {
  if (std != nullptr) return std->Atan2(y, x);
  if (x == 0 && y == 0) return 0.0f;
  // Converts radians to degrees; the guard above gives 0 for a rectangle without width or height.
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 57.29577951308232);
}

// An edge position, kept within the int range for rectangles far off the screen.
int32_t Edge(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// a / b, and 0 where b is 0 (an angle on an edge of a rectangle without height or width).
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

}  // namespace

CTCMove::Sector CTCMove::Classify(int32_t p1, int32_t width, int32_t height, Qor::IQorStd* std) {
  Sector sector;
  // The % keeps the sign, so -90 stays -90 here and becomes 270 below.
  int32_t angle = p1 % 360;
  if (angle < 0) angle += 360;
  sector.angle = angle;
  // For 640 x 480 the diagonal is about 36.87 degrees, truncated to 36. So 30 falls in code 6 with
  // slope tan 30 (about 0.577), 45 in code 9 with slope cot 45 = 1, and 270 in code 1.
  const int32_t d = Trunc(Atan2Of(std, height, width));
  sector.diagonal = d;
  const float s = SinOf(std, static_cast<float>(angle));
  const float c = CosOf(std, static_cast<float>(angle));
  // The bounds are inclusive, so an angle exactly on a diagonal or an axis goes to the lower
  // sector.
  if (angle <= d) {
    sector.code = 6;
    sector.slope = Ratio(s, c);
  } else if (angle <= 90) {
    sector.code = 9;
    sector.slope = Ratio(c, s);
  } else if (angle <= 180 - d) {
    sector.code = 8;
    sector.slope = -Ratio(c, s);
  } else if (angle <= 180) {
    sector.code = 7;
    sector.slope = -Ratio(s, c);
  } else if (angle <= 180 + d) {
    sector.code = 4;
    sector.slope = Ratio(s, c);
  } else if (angle <= 270) {
    sector.code = 1;
    sector.slope = Ratio(c, s);
  } else if (angle <= 360 - d) {
    sector.code = 2;
    sector.slope = -Ratio(c, s);
  } else {
    sector.code = 3;
    sector.slope = -Ratio(s, c);
  }
  return sector;
}

void CTCMove::Init() {
  MakeDrawer(1);
  m_source = m_rect;
  m_destination = m_rect;
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  // Without the helper singleton, Classify gets no standard module and uses the C library.
  m_sector = Classify(m_p1, Width(), Height(), holder != nullptr ? holder->GetStd() : nullptr);
}

void CTCMove::Step() {
  const int32_t w = Width();
  const int32_t h = Height();
  const int64_t left = m_rect.left;
  const int64_t top = m_rect.top;
  const float s = m_sector.slope;
  // The distance gone along the main axis, and the matching distance along the other one.
  const int64_t goneX = static_cast<int64_t>(w) - Part(w);
  const int64_t goneY = static_cast<int64_t>(h) - Part(h);
  // The slope turns the main-axis distance into the cross-axis shift; the product is truncated
  // toward zero.
  const int64_t sideX = Trunc(static_cast<float>(goneX) * s);
  const int64_t sideY = Trunc(static_cast<float>(goneY) * s);
  const int64_t partW = Part(w);
  const int64_t partH = Part(h);
  // The source shrinks only in rigid mode; otherwise it stays the whole rectangle and is squeezed
  // into the destination.
  const bool rigid = m_p2 == 0;
  Qor::RECT& a = m_source;
  Qor::RECT& b = m_destination;
  switch (m_sector.code) {
    case 6:
      // Trace for code 6: the destination loses goneX on the left and sideX at the bottom, and the
      // source loses them on the right and at the top. Both are then partW by h - sideX, and the
      // left, lower part of the picture shows moved right and up.
      b.left = Edge(left + goneX);
      b.bottom = Edge(top + h - sideX);
      if (rigid) {
        a.right = Edge(left + partW);
        a.top = Edge(top + sideX);
      }
      break;
    case 9:
      // The mostly vertical sectors work from the height: here the destination loses goneY at the
      // bottom and sideY on the left.
      b.bottom = Edge(top + partH);
      b.left = Edge(left + sideY);
      if (rigid) {
        a.top = Edge(top + goneY);
        a.right = Edge(left + w - sideY);
      }
      break;
    case 8:
      b.bottom = Edge(top + partH);
      b.right = Edge(left + w - sideY);
      if (rigid) {
        a.top = Edge(top + goneY);
        a.left = Edge(left + sideY);
      }
      break;
    case 7:
      b.right = Edge(left + partW);
      b.bottom = Edge(top + h - sideX);
      if (rigid) {
        a.left = Edge(left + goneX);
        a.top = Edge(top + sideX);
      }
      break;
    case 4:
      b.right = Edge(left + partW);
      b.top = Edge(top + sideX);
      if (rigid) {
        a.left = Edge(left + goneX);
        a.bottom = Edge(top + h - sideX);
      }
      break;
    case 1:
      b.top = Edge(top + goneY);
      b.right = Edge(left + w - sideY);
      if (rigid) {
        a.bottom = Edge(top + partH);
        a.left = Edge(left + sideY);
      }
      break;
    case 2:
      b.top = Edge(top + goneY);
      b.left = Edge(left + sideY);
      if (rigid) {
        a.bottom = Edge(top + partH);
        a.right = Edge(left + w - sideY);
      }
      break;
    case 3:
      b.left = Edge(left + goneX);
      b.top = Edge(top + sideX);
      if (rigid) {
        a.right = Edge(left + partW);
        a.bottom = Edge(top + h - sideX);
      }
      break;
    default:
      break;
  }
}

void CTCMove::Draw() {
  if (!m_drawer) return;
  // The blend mode is set again before every draw of the single quad.
  m_drawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
  m_drawer->Draw(&m_source, &m_destination, kDepth, 0xFFFFFFFFu);
  m_drawer->Flush();
}
