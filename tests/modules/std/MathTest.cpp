// The standard root's maths tables and memory routines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "modules/std/QorStd.h"

namespace {

using Qor::CQorStd;

TEST(StdMath, SineTableIsFormedInSinglePrecision) {
  CQorStd root;
  const float* s = CQorStd::SineTable();
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(s[16384], 1.0f);
  // Half a turn: the angle is the float nearest to pi, whose sine is about -8.74e-8; an angle
  // formed in double precision would give about 1.2e-16.
  EXPECT_NEAR(s[32768], -8.742278e-8f, 1e-13f);
  EXPECT_EQ(s[49152], -1.0f);
  // An arbitrary entry, formed as the games formed it.
  const float step = static_cast<float>(2.0 * 3.14159265358979323846 / 65536.0);
  for (uint32_t i : {1u, 777u, 12345u, 40000u, 65535u}) {
    float angle = static_cast<float>(i) * step;
    EXPECT_EQ(s[i], static_cast<float>(std::sin(static_cast<double>(angle)))) << i;
  }
}

TEST(StdMath, ArcTangentTableEnds) {
  CQorStd root;
  const float* a = CQorStd::ArcTangentTable();
  EXPECT_EQ(a[32768], 0.0f);
  EXPECT_EQ(a[65536], 45.0f);
  // Ratio -1: the radians rounded to single precision, then scaled by 57.295776 in single.
  EXPECT_EQ(a[0], static_cast<float>(std::atan(-1.0)) * 57.295776f);
  EXPECT_EQ(a[49152], static_cast<float>(std::atan(0.5)) * 57.295776f);
}

TEST(StdMath, SineAndCosineInDegrees) {
  CQorStd root;
  EXPECT_EQ(root.Sin(90.0f), 1.0f);
  EXPECT_EQ(root.Sin(-90.0f), -1.0f);
  EXPECT_NEAR(root.Cos(90.0f), 0.0f, 1e-7f);
  EXPECT_EQ(root.Sin(0.0f), 0.0f);
  EXPECT_EQ(root.Cos(0.0f), 1.0f);
  EXPECT_NEAR(root.Sin(30.0f), 0.5f, 1e-5f);
  EXPECT_NEAR(root.Cos(60.0f), 0.5f, 1e-5f);
  // Whole turns wrap through the low 16 bits of the index.
  EXPECT_NEAR(root.Sin(390.0f), root.Sin(30.0f), 1e-5f);
  EXPECT_NEAR(root.Sin(-330.0f), root.Sin(30.0f), 1e-5f);
}

TEST(StdMath, AnglesNoIntegerHoldsStayDefined) {
  CQorStd root;
  EXPECT_TRUE(std::isnan(root.Sin(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(root.Cos(std::numeric_limits<float>::quiet_NaN())));
  // Out of range: the index is the processor's integer-indefinite value; no crash, no trap.
  (void)root.Sin(1e30f);
  (void)root.Cos(-std::numeric_limits<float>::infinity());
}

TEST(StdMath, ArcTangentInDegrees) {
  CQorStd root;
  struct Case {
    int32_t y, x;
    float expected;
  };
  const Case cases[] = {
      {0, 0, 0.0f},     {1, 1, 45.0f},     {-1, -1, -135.0f}, {5, 0, 90.0f},   {-5, 0, -90.0f},
      {0, -5, 180.0f},  {0, 5, 0.0f},      {1, -1, 135.0f},   {-1, 1, -45.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(root.Atan2(c.y, c.x), c.expected) << c.y << "," << c.x;
  }
  // Just below the negative x axis: a - 180 with a small positive a.
  float below = root.Atan2(-3, -100);
  EXPECT_LT(below, -178.0f);
  EXPECT_GT(below, -180.0f);
  // The extremes of the integers do not overflow.
  EXPECT_FLOAT_EQ(root.Atan2(INT_MIN, INT_MIN), -135.0f);
  EXPECT_FLOAT_EQ(root.Atan2(0, INT_MIN), 180.0f);
  EXPECT_FLOAT_EQ(root.Atan2(INT_MIN, 0), -90.0f);
  EXPECT_FLOAT_EQ(root.Atan2(INT_MAX, INT_MIN), 135.0f);
}

TEST(StdMath, PowerByRepeatedMultiplication) {
  CQorStd root;
  EXPECT_EQ(root.Pow(2.0f, -2), 0.25f);
  EXPECT_EQ(root.Pow(2.0f, 10), 1024.0f);
  EXPECT_EQ(root.Pow(0.0f, 0), 1.0f);
  EXPECT_EQ(root.Pow(10.0f, 3), 1000.0f);
  EXPECT_EQ(root.Pow(-1.5f, 3), -3.375f);
  EXPECT_EQ(root.Pow(10.0f, 9), 1e9f);
  // Nine factors of 1.1, each product rounded to single precision in turn.
  float expected = 1.0f;
  for (int i = 0; i < 9; ++i) expected = expected * 1.1f;
  EXPECT_EQ(root.Pow(1.1f, 9), expected);
  EXPECT_TRUE(std::isinf(root.Pow(0.0f, -1)));
}

TEST(StdMemory, CopySwapRepeatAndFill) {
  CQorStd root;
  uint8_t a[7] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t b[7] = {};
  root.MemCopy(b, a, 7);
  EXPECT_EQ(std::memcmp(a, b, 7), 0);
  root.MemCopy(nullptr, a, 7);  // nothing happens
  root.MemCopy(b, nullptr, 7);

  uint8_t c[5] = {9, 9, 9, 9, 9};
  uint8_t d[5] = {1, 2, 3, 4, 5};
  root.MemSwap(c, d, 5);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[4], 5);
  EXPECT_EQ(d[0], 9);
  root.MemSwap(c, d, 0);
  root.MemSwap(nullptr, d, 5);
  EXPECT_EQ(d[4], 9);

  uint8_t pattern[3] = {0xA, 0xB, 0xC};
  uint8_t out[10] = {};
  root.MemRepeat(out, pattern, 3, 3);
  const uint8_t expected[10] = {0xA, 0xB, 0xC, 0xA, 0xB, 0xC, 0xA, 0xB, 0xC, 0};
  EXPECT_EQ(std::memcmp(out, expected, 10), 0);

  uint16_t words[4] = {7, 7, 7, 7};
  root.Fill16(words, 0x12345678, 3);
  EXPECT_EQ(words[0], 0x5678);
  EXPECT_EQ(words[2], 0x5678);
  EXPECT_EQ(words[3], 7);
  root.Fill16(words, 1, 0);
  EXPECT_EQ(words[0], 0x5678);

  int32_t ints[3] = {0, 0, 5};
  root.Fill32(ints, -2, 2);
  EXPECT_EQ(ints[0], -2);
  EXPECT_EQ(ints[1], -2);
  EXPECT_EQ(ints[2], 5);
  root.Fill32(nullptr, 1, 3);

  int32_t x = 1, y = 2;
  root.Swap32(&x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
}

}  // namespace
