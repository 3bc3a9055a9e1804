#include "modules/d3d/SpriteVertices.h"

#include <algorithm>
#include <cmath>

#include "modules/d3d/QorD3D.h"

namespace Qor {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDepthScale = 1.0f / 65535.0f;

}  // namespace

SineCosine TableSineCosine(float degrees) {
  const float* table = SineTable();
  // The flat drawing operations turn nothing: three angles of 0 for every quad. The general
  // route below gives exactly these values for 0 (and -0).
  if (degrees == 0.0f) return {table[0], table[16384]};
  if (!std::isfinite(degrees)) degrees = 0.0f;
  float t = degrees * 65536.0f / 360.0f;
  // Whole turns change nothing; beyond the range of an int they are taken off first so that
  // the conversion below stays defined.
  if (std::fabs(t) >= 2147483648.0f) t = std::fmod(t, 65536.0f);
  const int32_t i = static_cast<int32_t>(t);
  const float f = (t - static_cast<float>(i)) * (2.0f * kPi) / 65536.0f;
  const float s = table[static_cast<uint32_t>(i) & 0xFFFFu];
  const float c = table[(static_cast<uint32_t>(i) + 16384u) & 0xFFFFu];
  return {s + f * c, c - f * s};
}

void BuildSpriteVertices(const SpriteQuad& q, float angleX, float angleY, float angleZ, uint32_t depth,
                         float textureScaleU, float textureScaleV, Platform::GLVertex out[4]) {
  // Sums in 64 bits: four coordinates near the int32 limits must not overflow.
  const float cx =
      static_cast<float>(static_cast<int64_t>(q.x[0]) + q.x[1] + q.x[2] + q.x[3]) * 0.25f;
  const float cy =
      static_cast<float>(static_cast<int64_t>(q.y[0]) + q.y[1] + q.y[2] + q.y[3]) * 0.25f;
  float largest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    largest = std::max(largest, std::fabs(static_cast<float>(q.x[i]) - cx));
    largest = std::max(largest, std::fabs(static_cast<float>(q.y[i]) - cy));
  }
  const float h = kPi * largest;

  const SineCosine ax = TableSineCosine(angleX);
  const SineCosine ay = TableSineCosine(angleY);
  const SineCosine az = TableSineCosine(angleZ);
  const float m00 = az.cosine * ay.cosine;
  const float m01 = az.cosine * ay.sine * ax.sine - az.sine * ax.cosine;
  const float m02 = az.cosine * ay.sine * ax.cosine + az.sine * ax.sine;
  const float m10 = az.sine * ay.cosine;
  const float m11 = az.sine * ay.sine * ax.sine + az.cosine * ax.cosine;
  const float m12 = az.sine * ay.sine * ax.cosine - az.cosine * ax.sine;

  for (int i = 0; i < 4; ++i) {
    const float x = static_cast<float>(q.x[i]) - cx;
    const float y = static_cast<float>(q.y[i]) - cy;
    const float xr = x * m00 + y * m10;
    const float yr = x * m01 + y * m11;
    const float d = x * m02 + y * m12;
    const float o = d + h;
    Platform::GLVertex& v = out[i];
    if (h > 0.0f && o > 0.0f && std::isfinite(h)) {
      v.x = xr * h / o + cx - 0.5f;
      v.y = yr * h / o + cy - 0.5f;
      v.z = 0.4f + 0.1f * (static_cast<float>(q.z[i]) + static_cast<float>(depth) * o / h) * kDepthScale;
      v.rhw = q.w[i] * h / o;
    } else {
      // All four corners on one point: no perspective to apply (and no 0 / 0).
      v.x = xr + cx - 0.5f;
      v.y = yr + cy - 0.5f;
      v.z = 0.4f + 0.1f * (static_cast<float>(q.z[i]) + static_cast<float>(depth)) * kDepthScale;
      v.rhw = q.w[i];
    }
    // A reciprocal w that is not a positive number would make the position undefined; such a
    // corner is drawn flat.
    if (!(v.rhw > 0.0f) || !std::isfinite(v.rhw)) v.rhw = 1.0f;
    v.color = q.color[i];
    v.u = static_cast<float>(q.u[i]) * textureScaleU;
    v.v = static_cast<float>(q.v[i]) * textureScaleV;
  }
}

}  // namespace Qor
