/*
 * Checks CRandom against std::mt19937 word for word, then the real and integer draws made from
 * those words, including seeding again and the edge spans of GetInt.
 */
#include <gtest/gtest.h>

#include <random>

#include "game/Core/Random.h"

using Qor::CRandom;

TEST(Random, MatchesTheReferenceMersenneTwister) {
  CRandom random(5489u);
  // 3499211612 is the well-known first output of the Mersenne Twister under its default seed 5489.
  EXPECT_EQ(random.NextWord(), 3499211612u);
  for (uint32_t seed : {0u, 1u, 5489u, 0xDEADBEEFu}) {
    CRandom ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.NextWord(), reference()) << seed << " draw " << i;
  }
}

TEST(Random, RealAndIntegerDraws) {
  CRandom random(5489u);
  // The first real is the first word divided by 2^32, the same word the previous test checked.
  EXPECT_DOUBLE_EQ(random.GetReal(), 3499211612.0 / 4294967296.0);
  random.Seed(5489u);  // seeding again restarts the sequence
  EXPECT_EQ(random.NextWord(), 3499211612u);

  bool seen[4] = {};
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(random.GetInt(0, 0), 0);
    // Both bounds are inclusive: all four values from -3 to 0 must turn up within the 1000 draws.
    const int32_t v = random.GetInt(-3, 0);
    ASSERT_TRUE(v >= -3 && v <= 0) << v;
    seen[v + 3] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
  // A span of 0 (max = min - 1) always gives min; the full range never overflows.
  EXPECT_EQ(random.GetInt(7, 6), 7);
  random.GetInt(INT32_MIN, INT32_MAX);
}
