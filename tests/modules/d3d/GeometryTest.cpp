// The sprite renderer's quad geometry and the line renderer's ribbon, computed directly.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <limits>

#include "modules/d3d/D3DLineRender.h"
#include "modules/d3d/SpriteVertices.h"

namespace {

using namespace Qor;
using Platform::GLVertex;

// Sets the corners in the order top-left, top-right, bottom-left, bottom-right. The texture
// coordinates are the offsets from the top-left corner, subtracted in 64 bits so that the INT_MIN
// to INT_MAX case does not overflow signed int. Each colour's low byte is the corner index, so
// tests can tell the corners apart.
SpriteQuad Rect(int left, int top, int right, int bottom) {
  SpriteQuad q{};
  const int x[4] = {left, right, left, right};
  const int y[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = x[i];
    q.y[i] = y[i];
    q.u[i] = static_cast<int32_t>(static_cast<int64_t>(x[i]) - left);
    q.v[i] = static_cast<int32_t>(static_cast<int64_t>(y[i]) - top);
    q.w[i] = 1.0f;
    q.color[i] = 0xFF000000u | static_cast<uint32_t>(i);
  }
  return q;
}

// Checks all six float fields of every corner; the colour is not a float and is skipped.
bool AllFinite(const GLVertex v[4]) {
  for (int i = 0; i < 4; ++i) {
    for (float f : {v[i].x, v[i].y, v[i].z, v[i].rhw, v[i].u, v[i].v}) {
      if (!std::isfinite(f)) return false;
    }
  }
  return true;
}

TEST(SpriteGeometry, UnrotatedQuadLandsOnItsCornersShiftedByHalfAPixel) {
  GLVertex v[4];
  // The last two factors scale the texture coordinates by 1/128 and 1/64. A zero depth gives z 0.4
  // and a w of 1 gives rhw 1.
  BuildSpriteVertices(Rect(0, 0, 100, 50), 0, 0, 0, 0, 1.0f / 128, 1.0f / 64, v);
  const float xs[4] = {-0.5f, 99.5f, -0.5f, 99.5f};
  const float ys[4] = {-0.5f, -0.5f, 49.5f, 49.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, xs[i], 1e-4) << i;
    EXPECT_NEAR(v[i].y, ys[i], 1e-4) << i;
    EXPECT_FLOAT_EQ(v[i].z, 0.4f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].color, 0xFF000000u | static_cast<uint32_t>(i));
  }
  // Corner 3's u of 100 times 1/128 gives 100/128, and its v of 50 times 1/64 gives 50/64.
  EXPECT_FLOAT_EQ(v[3].u, 100.0f / 128);
  EXPECT_FLOAT_EQ(v[3].v, 50.0f / 64);
}

TEST(SpriteGeometry, DepthAndWAreCarriedIntoTheVertices) {
  SpriteQuad q = Rect(0, 0, 10, 10);
  q.z[0] = 65535;
  q.w[2] = 0.5f;
  GLVertex v[4];
  BuildSpriteVertices(q, 0, 0, 0, 0x1999, 1, 1, v);
  // Depth maps to 0.4 + 0.1 * (z + 6553) / 65535, with 0x1999 adding 6553. Corner 0 thus lands
  // above 0.5, since the result is not clamped.
  EXPECT_NEAR(v[0].z, 0.4f + 0.1f * (65535.0f + 6553.0f) / 65535.0f, 1e-6);
  EXPECT_NEAR(v[1].z, 0.4f + 0.1f * 6553.0f / 65535.0f, 1e-6);
  EXPECT_FLOAT_EQ(v[2].rhw, 0.5f);
}

TEST(SpriteGeometry, RightAngleAboutTheScreenAxisTurnsTheCorners) {
  GLVertex v[4];
  // The third angle turns the quad about the screen axis; the centre of the 8 x 2 rectangle is (4,
  // 1).
  BuildSpriteVertices(Rect(0, 0, 8, 2), 0, 0, 90.0f, 0, 1, 1, v);
  // Centre (4, 1): corner 0 at offset (-4, -1) goes to (-1, 4).
  EXPECT_NEAR(v[0].x, 3.0f - 0.5f, 1e-4);
  EXPECT_NEAR(v[0].y, 5.0f - 0.5f, 1e-4);
  // Corner 3, at offset (4, 1), goes to (1, -4) and so to (5, -3) before the half-pixel shift.
  EXPECT_NEAR(v[3].x, 5.0f - 0.5f, 1e-4);
  EXPECT_NEAR(v[3].y, -3.0f - 0.5f, 1e-4);
}

TEST(SpriteGeometry, DegenerateQuadsAndWildAnglesGiveFiniteVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    SpriteQuad quad;
    float ax, ay, az;
  } cases[] = {
      {Rect(5, 5, 5, 5), 0, 0, 0},
      {Rect(5, 5, 5, 5), 30, 45, 60},
      {Rect(0, 0, 32, 32), 1e30f, -1e30f, 3e9f},
      {Rect(0, 0, 32, 32), nan, inf, -inf},
      {Rect(0, 0, 32, 32), -2147483648.0f, 2147483647.0f, 0},
      {Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 10, 20, 30},
  };
  // Covers zero-size quads, huge, NaN and infinite angles, and a rectangle spanning the whole int
  // range, all with an all-ones depth bias. Every case must give finite vertices.
  for (const auto& c : cases) {
    GLVertex v[4];
    BuildSpriteVertices(c.quad, c.ax, c.ay, c.az, 0xFFFFFFFFu, 1, 1, v);
    EXPECT_TRUE(AllFinite(v)) << c.ax << " " << c.ay << " " << c.az;
  }
  // A w of zero and a w of NaN must both still give a finite rhw, and corner 0's rhw must be
  // positive.
  SpriteQuad zeroW = Rect(0, 0, 4, 4);
  zeroW.w[0] = 0.0f;
  zeroW.w[1] = nan;
  GLVertex v[4];
  BuildSpriteVertices(zeroW, 0, 0, 0, 0, 1, 1, v);
  EXPECT_TRUE(AllFinite(v));
  EXPECT_GT(v[0].rhw, 0.0f);
}

TEST(SpriteGeometry, TableSineAndCosine) {
  const struct {
    float degrees, sine, cosine;
  } cases[] = {{0, 0, 1},   {-0.0f, 0, 1},          {90, 1, 0},   {180, 0, -1}, {-90, -1, 0},
               {450, 1, 0}, {30, 0.5f, 0.8660254f}, {1e20f, 0, 1}};
  // The sign of zero does not matter, 450 wraps to 90, and 1e20 is expected to read as 0 degrees.
  for (const auto& c : cases) {
    const SineCosine sc = TableSineCosine(c.degrees);
    EXPECT_NEAR(sc.sine, c.sine, 1e-4) << c.degrees;
    EXPECT_NEAR(sc.cosine, c.cosine, 1e-4) << c.degrees;
  }
  // sin(10°) and sin(10.001°) differ by about 1.7e-5, more than the 1e-6 allowed, so the result
  // cannot be just the whole-degree entry.
  const SineCosine between = TableSineCosine(10.001f);
  EXPECT_NEAR(between.sine, std::sin(10.001 * 3.14159265358979 / 180), 1e-6);
}

TEST(LineGeometry, RibbonAroundAHorizontalLine) {
  // Fields are x, y, z and the two side colours. A width of 10 puts each side 5 pixels off the
  // line, the first side at +y. Vertices alternate first side then second side, and a z of 0 or
  // 65535 maps to 0.4 or 0.5.
  const std::deque<LinePoint> points = {{0, 0, 0, 0xFFFF0000, 0xFF00FF00}, {100, 0, 65535, 0xFFFF0000, 0xFF00FF00}};
  const std::vector<GLVertex> v = BuildRibbonVertices(points, 10.0f, 8);
  ASSERT_EQ(v.size(), 4u);
  const float expected[4][2] = {{0, 5}, {0, -5}, {100, 5}, {100, -5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].color, i % 2 ? 0xFF00FF00u : 0xFFFF0000u);
  }
  EXPECT_FLOAT_EQ(v[0].z, 0.4f);
  EXPECT_FLOAT_EQ(v[2].z, 0.5f);
}

TEST(LineGeometry, CapacityLimitsThePointsAndRepeatedPointsStayFinite) {
  // The first two points coincide, so their direction has zero length. With a capacity of 3, only
  // three points become vertices, two per point. A capacity of 1 leaves no ribbon at all.
  const std::deque<LinePoint> points = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 4, 0, 0, 0}, {6, 8, 0, 0, 0}};
  const std::vector<GLVertex> v = BuildRibbonVertices(points, 2.0f, 3);
  ASSERT_EQ(v.size(), 6u);
  for (const GLVertex& vertex : v) {
    EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
  }
  EXPECT_TRUE(BuildRibbonVertices(points, 2.0f, 1).empty());
}

}  // namespace
