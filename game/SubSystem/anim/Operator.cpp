/*
 * Helpers for sprite quads and a two-dimensional affine operator. MakeSpriteQuad fills a quad's
 * four corners from a source and a destination rectangle. KeypadPoint picks a point on a rectangle
 * by keypad layout, and MulColor multiplies two ARGB words channel by channel. COperator maps quad
 * corners through the matrix a, b, c, d plus tx, ty and multiplies corner colours by its colour.
 * SetRotation makes that matrix a turn about a given centre.
 */
#include "game/SubSystem/anim/Operator.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "game/Core/QorHelp.h"
#include "interfaces/IQorStd.h"

namespace Qor {
namespace {

int32_t TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The sum is wide so that left + right cannot overflow, and the division truncates towards zero:
// -3 gives -1.
int32_t Half(int64_t sum) { return static_cast<int32_t>(sum / 2); }

}  // namespace

uint32_t MulColor(uint32_t p, uint32_t q) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The product is divided by 256, so 0xFF times 0xFF gives 254, not 255.
    const uint32_t channel = (((p >> shift) & 0xFFu) * ((q >> shift) & 0xFFu)) >> 8;
    result |= channel << shift;
  }
  return result;
}

// In both the texture and screen coordinates, corner 0 is top-right, 1 top-left, 2 bottom-right
// and 3 bottom-left.
void MakeSpriteQuad(SpriteQuad& out, const RECT& src, const RECT& dst, uint32_t z, uint32_t color) {
  out.u[0] = src.right;
  out.u[1] = src.left;
  out.u[2] = src.right;
  out.u[3] = src.left;
  out.v[0] = src.top;
  out.v[1] = src.top;
  out.v[2] = src.bottom;
  out.v[3] = src.bottom;
  out.x[0] = dst.right;
  out.x[1] = dst.left;
  out.x[2] = dst.right;
  out.x[3] = dst.left;
  out.y[0] = dst.top;
  out.y[1] = dst.top;
  out.y[2] = dst.bottom;
  out.y[3] = dst.bottom;
  for (int i = 0; i < 4; ++i) {
    out.z[i] = z;
    out.w[i] = 1.0f;
    out.color[i] = color;
  }
}

POINT KeypadPoint(const RECT& rect, int code) {
  const int32_t cx = Half(int64_t {rect.left} + rect.right);
  const int32_t cy = Half(int64_t {rect.top} + rect.bottom);
  switch (code) {
    case 7: return POINT {rect.left, rect.top};
    case 8: return POINT {cx, rect.top};
    case 9: return POINT {rect.right, rect.top};
    case 4: return POINT {rect.left, cy};
    case 6: return POINT {rect.right, cy};
    case 1: return POINT {rect.left, rect.bottom};
    case 2: return POINT {cx, rect.bottom};
    case 3: return POINT {rect.right, rect.bottom};
    // Code 5 and any code not listed give the centre.
    default: return POINT {cx, cy};
  }
}

COperator::COperator() = default;

COperator::~COperator() = default;

void COperator::SetRotation(float angle, int32_t cx, int32_t cy) {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  IQorStd* stdRoot = holder != nullptr ? holder->GetStd() : nullptr;
  float sine;
  float cosine;
  // The fallback reads the angle in degrees and converts it to radians for std::sin and std::cos.
  if (stdRoot != nullptr) {
    sine = stdRoot->Sin(angle);
    cosine = stdRoot->Cos(angle);
  } else {
    const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
    sine = static_cast<float>(std::sin(radians));
    cosine = static_cast<float>(std::cos(radians));
  }
  a = cosine;
  b = sine;
  c = -sine;
  d = cosine;
  const float fx = static_cast<float>(cx);
  const float fy = static_cast<float>(cy);
  // The translation keeps the centre fixed. For example, with sine 1, cosine 0 and centre (320,
  // 240), tx = 320 - 240 = 80 and ty = 240 + 320 = 560, so the centre maps to (0 + 240 + 80, -320
  // + 0 + 560) = (320, 240).
  tx = fx - (a * fx + b * fy);
  ty = fy - (c * fx + d * fy);
  // Even this tint lowers full channels in Transform: a channel of 255 becomes 254.
  color = 0xFFFFFFFFu;
}

SpriteQuad& COperator::Transform(SpriteQuad& out, const SpriteQuad& in) const {
  // Without the copy, when out and in are the same quad, each corner's y would be computed from
  // its already-transformed x.
  const SpriteQuad source = in;  // out may be in
  out = source;
  for (int i = 0; i < 4; ++i) {
    const float x = static_cast<float>(source.x[i]);
    const float y = static_cast<float>(source.y[i]);
    // Results outside the int range saturate, and NaN becomes 0.
    out.x[i] = TruncToInt(a * x + b * y + tx);
    out.y[i] = TruncToInt(c * x + d * y + ty);
    out.color[i] = MulColor(source.color[i], color);
  }
  return out;
}

}  // namespace Qor
