// The frame pacer against a clock the test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "modules/std/StdFPSWait.h"

namespace {

using Qor::CStdFPSWait;

class Pacer : public ::testing::Test {
protected:
  uint32_t now = 1000;
  CStdFPSWait pacer{[this] { return now; }};
};

TEST_F(Pacer, SixtyFramesASecondCarryTheFraction) {
  pacer.Start(60);
  EXPECT_EQ(pacer.GetPeriod(), 1092266u);  // 16.667 ms in 16.16
  struct Step {
    uint32_t wait;
    uint32_t low;
  };
  const Step steps[] = {{16, 0xAAAA}, {17, 0x5554}, {16, 0xFFFE}};
  for (const Step& step : steps) {
    uint32_t ms = pacer.Wait();
    EXPECT_EQ(ms, step.wait);
    EXPECT_EQ(pacer.GetAccumulator() & 0xFFFF, step.low);
    EXPECT_FALSE(pacer.IsSkip());
    now += ms;  // the caller waits exactly the time it was given
  }
  // The grid holds: sixty frames from the start take 999 ms (the period is truncated).
  for (int i = 3; i < 60; ++i) now += pacer.Wait();
  EXPECT_EQ(now, 1000u + 999u);
}

TEST_F(Pacer, ALateFrameIsWorkedOffWithoutSkipping) {
  pacer.Start(60);
  now += pacer.Wait();  // 16
  now += 40;            // a frame of 40 ms
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_FALSE(pacer.IsSkip());  // 23 ms late, below three frames
  EXPECT_EQ(pacer.GetFrameStart(), now - 23);
  EXPECT_EQ(pacer.Wait(), 0u);   // still 7 ms late
  EXPECT_EQ(pacer.Wait(), 10u);  // back on the grid
}

TEST_F(Pacer, AVeryLateFrameAsksToSkipDrawing) {
  pacer.Start(60);
  now += pacer.Wait();
  now += 100;
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_TRUE(pacer.IsSkip());  // 83 ms late: three frames or more
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_TRUE(pacer.IsSkip());  // 67 ms late, still three 16 ms frames
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_FALSE(pacer.IsSkip());  // 50 ms late, below three 17 ms frames
}

TEST_F(Pacer, HopelessLatenessIsForgotten) {
  pacer.Start(60);
  now += pacer.Wait();
  now += 300;
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_FALSE(pacer.IsSkip());
  EXPECT_EQ(pacer.GetFrameStart(), now);  // the schedule restarts from now
  EXPECT_EQ(pacer.Wait(), 16u);
}

TEST_F(Pacer, StartStopAndRestart) {
  EXPECT_EQ(pacer.Wait(), 0u);  // not running
  pacer.Start(0);
  EXPECT_FALSE(pacer.IsRunning());
  pacer.Start(60);
  pacer.Wait();
  pacer.Start(30);  // running: nothing changes
  EXPECT_EQ(pacer.GetPeriod(), 1092266u);
  pacer.Stop();
  EXPECT_FALSE(pacer.IsRunning());
  EXPECT_EQ(pacer.GetPeriod(), 0u);
  EXPECT_EQ(pacer.GetAccumulator(), 0u);
  EXPECT_EQ(pacer.GetFrameStart(), 0u);
  EXPECT_EQ(pacer.Wait(), 0u);
  now = 5000;
  pacer.Start(30);
  EXPECT_EQ(pacer.GetPeriod(), 2184533u);  // 33.33 ms
  EXPECT_EQ(pacer.GetFrameStart(), 5000u);
  EXPECT_EQ(pacer.Wait(), 33u);
}

TEST_F(Pacer, SkipSurvivesStop) {
  pacer.Start(60);
  now += pacer.Wait() + 100;
  pacer.Wait();
  ASSERT_TRUE(pacer.IsSkip());
  pacer.Stop();
  EXPECT_TRUE(pacer.IsSkip());
}

TEST_F(Pacer, TheClockWrapsAround) {
  now = 0xFFFFFFF8u;
  pacer.Start(60);
  EXPECT_EQ(pacer.Wait(), 16u);
  now += 16;  // wraps to 8
  EXPECT_EQ(pacer.Wait(), 17u);
  now += 17 + 40;
  EXPECT_EQ(pacer.Wait(), 0u);
  EXPECT_FALSE(pacer.IsSkip());
}

TEST(PacerSystemClock, TheModuleClockRuns) {
  CStdFPSWait pacer;
  pacer.Start(60);
  uint32_t ms = pacer.Wait();
  EXPECT_LE(ms, 17u);
}

}  // namespace
