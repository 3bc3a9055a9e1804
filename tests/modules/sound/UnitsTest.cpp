// Volume, pan and frequency conversions with the original's single-precision results:
// the squares come out one short where 100^log10(x) rounds below the integer.
#include <gtest/gtest.h>

#include "modules/sound/SoundUnits.h"

namespace {

using namespace Qor::Sound;

// The pan table reuses these rows, with the middle field holding the balance instead of the
// attenuation; readBack is what the inverse conversion returns.
struct VolumeRow {
  int32_t volume;
  int32_t attenuation;
  int32_t readBack;
};

// Attenuation is minus the square of 100 minus the volume, computed so that it can come out one
// short. For example, volume 7 gives 93² = 8649 and reads back as 6, while 50 gives -2499 rather
// than -2500. Volumes below 0 or above 100 are clamped to the ends.
TEST(SoundUnits, VolumeTable) {
  const VolumeRow rows[] = {
      {-5, -10000, 0}, {0, -10000, 0}, {1, -9800, 1},   {7, -8649, 6},   {10, -8099, 10}, {30, -4899, 30},
      {49, -2601, 48}, {50, -2499, 50}, {51, -2400, 51}, {64, -1296, 63}, {70, -899, 70},  {90, -100, 90},
      {93, -48, 93},   {99, -1, 99},    {100, 0, 100},   {150, 0, 100},
  };
  for (const VolumeRow& row : rows) {
    EXPECT_EQ(AttenuationFromVolume(row.volume), row.attenuation) << row.volume;
    EXPECT_EQ(VolumeFromAttenuation(row.attenuation), row.readBack) << row.volume;
  }
  EXPECT_EQ(VolumeFromAttenuation(-10000), 0);
  // An exact -2500 also reads back as 50, just as -2499 does.
  EXPECT_EQ(VolumeFromAttenuation(-2500), 50);
}

// The balance keeps the pan's sign and has roughly its square as magnitude, one short where
// rounding falls: 20 gives 400, but 99 gives 9800 and reads back as 98. Pans beyond ±100 are
// clamped to ±10000.
TEST(SoundUnits, PanTable) {
  const VolumeRow rows[] = {
      {-150, -10000, -100}, {-100, -10000, -100}, {-50, -2499, -49}, {-7, -48, -6}, {-1, -1, -1}, {0, 0, 0},
      {1, 1, 1},            {20, 400, 20},        {50, 2499, 49},    {99, 9800, 98}, {100, 10000, 100}, {101, 10000, 100},
  };
  for (const VolumeRow& row : rows) {
    EXPECT_EQ(BalanceFromPan(row.volume), row.attenuation) << row.volume;
    EXPECT_EQ(PanFromBalance(row.attenuation), row.readBack) << row.volume;
  }
}

TEST(SoundUnits, FrequencyTable) {
  EXPECT_EQ(BufferFrequencyFromPercent(22050, 200), 44100u);
  // The rate is base * percent / 100, truncated: 44100 * 57 / 100 = 25137, and 11025 * 33 / 100 =
  // 3638.25, which becomes 3638.
  EXPECT_EQ(BufferFrequencyFromPercent(44100, 57), 25137u);
  EXPECT_EQ(BufferFrequencyFromPercent(11025, 33), 3638u);
  EXPECT_EQ(BufferFrequencyFromPercent(44100, 0), 0u);  // DirectSound's "own rate"
  EXPECT_FALSE(IsAcceptedFrequency(BufferFrequencyFromPercent(44100, -10)));
  EXPECT_FALSE(IsAcceptedFrequency(BufferFrequencyFromPercent(44100, 1000)));  // 441,000 Hz
  EXPECT_FALSE(IsAcceptedFrequency(99));
  // The accepted rates run from 100 to 200,000 Hz: 99 is refused, while both 100 and 200,000 are
  // accepted.
  EXPECT_TRUE(IsAcceptedFrequency(100));
  EXPECT_TRUE(IsAcceptedFrequency(200000));
  EXPECT_EQ(PercentFromFrequency(25137, 44100), 57);
  EXPECT_EQ(PercentFromFrequency(25136, 44100), 56);  // 56.9977: truncated
  EXPECT_EQ(PercentFromFrequency(44100, 22050), 200);
  // A base rate of 0 yields 0 instead of a division by zero.
  EXPECT_EQ(PercentFromFrequency(44100, 0), 0);
  EXPECT_EQ(StreamFrequencyFromPercent(44100, 57), 25137u);
  EXPECT_EQ(StreamFrequencyFromPercent(22050, 150), 33075u);
  EXPECT_EQ(StreamFrequencyFromPercent(11025, 33), 3638u);
}

}  // namespace
