// The frame-rate overlay: its counting and its three quads.
#include <gtest/gtest.h>

#include "game/Drawing/GFPS.h"
#include "tests/drawing/text/TextFixture.h"

using namespace Qor;

TEST(TextFps, CountsTheFramesOfTheLastFullSecond) {
  CGFPS fps;
  uint32_t now = 5000;
  // The lambda holds now by reference, so each later change to now moves the clock that Tick
  // reads.
  fps.SetClock([&now] { return now; });
  // The first second shows 0.
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(fps.Tick(), 0u);
    now += 16;
  }
  // 60 ticks at 16 ms left now at 5960; jumping to 6000 closes the first full second, which held
  // all 60 ticks.
  now = 6000;
  EXPECT_EQ(fps.Tick(), 60u);
  // A steady 60 a second keeps showing 60; the clock may wrap.
  now = 0xFFFFFF00u;
  fps.SetClock([&now] { return now; });
  for (int second = 0; second < 3; ++second) {
    for (int i = 0; i < 60; ++i) {
      fps.Tick();
      now += 1000 / 60;
    }
    // 1000 / 60 is 16, so 60 ticks take 960 ms; adding 1000 % 60 + 1 = 41 makes each pass last
    // 1001 ms and cross one second.
    now += 1000 % 60 + 1;
  }
  EXPECT_EQ(fps.Tick(), 60u);
}

TEST(TextFps, RendersItsTextOnceAndDrawsThreeQuads) {
  CGFPS fps;
  const CGOutStr& page = fps.GetPage();
  EXPECT_EQ(page.GetWidth(), 128);
  EXPECT_EQ(page.GetHeight(), 12);
  EXPECT_EQ(page.GetLineHeight(), 12);
  const int prefix = fps.GetPrefixWidth();
  const auto& e = fps.GetDigitEdges();
  EXPECT_GT(prefix, 0);
  EXPECT_EQ(e[0], 0);
  // With e[0] at 0 and each edge above the last, the eleven edges bound ten digit slices from left
  // to right.
  for (int d = 0; d < 10; ++d) EXPECT_GT(e[d + 1], e[d]);
  EXPECT_LE(prefix + e[10], 128);
  size_t inked = 0;
  for (uint32_t p : page.GetPixels()) inked += p != 0;
  EXPECT_GT(inked, 100u);

  // quads[0] is the prefix, quads[1] the tens digit and quads[2] the units digit; each digit's u
  // range is its slice between two edges, moved right by prefix.
  const auto quads = fps.MakeQuads(7);  // shown as 07
  EXPECT_EQ(quads[0].u[0], 0);
  EXPECT_EQ(quads[0].u[1], prefix);
  EXPECT_EQ(quads[1].u[0], prefix + e[0]);
  EXPECT_EQ(quads[1].u[1], prefix + e[1]);
  EXPECT_EQ(quads[1].x[0], prefix);
  EXPECT_EQ(quads[2].u[0], prefix + e[7]);
  EXPECT_EQ(quads[2].u[1], prefix + e[8]);
  // The units digit starts where the tens digit ends: prefix plus the width of the 0 slice, e[1] -
  // e[0].
  EXPECT_EQ(quads[2].x[0], prefix + e[1] - e[0]);
  EXPECT_EQ(quads[2].x[1], prefix + e[1] - e[0] + e[8] - e[7]);
  for (const auto& q : quads) {
    EXPECT_EQ(q.y[0], 0);
    EXPECT_EQ(q.y[2], 12);
    EXPECT_EQ(q.v[2], 12);
    // Top corners are white and bottom corners green, so each quad shades from top to bottom.
    EXPECT_EQ(q.color[0], 0xFFFFFFFFu);
    EXPECT_EQ(q.color[1], 0xFFFFFFFFu);
    EXPECT_EQ(q.color[2], 0xFF008000u);
    EXPECT_EQ(q.color[3], 0xFF008000u);
    EXPECT_EQ(q.z[0], 0u);
  }
  // Rates above 99 show 99.
  const auto high = fps.MakeQuads(250);
  // 250 is held at 99, so both digits take the 9 slice, e[9] to e[10].
  EXPECT_EQ(high[1].u[0], prefix + e[9]);
  EXPECT_EQ(high[2].u[0], prefix + e[9]);
  fps.Draw();
}
