// Reading what a program played (a raw recording of SDL's "disk" audio driver: 44,100 Hz,
// signed 16-bit, interleaved stereo) as loudness over time.
#pragma once

#include <string>
#include <vector>

namespace QorTest {

struct Loudness {
  double left = 0;   // root mean square of the samples
  double right = 0;
};

// The loudness of each channel in every 10 ms of the recording.
std::vector<Loudness> LoudnessPer10Ms(const std::string& recording);

// The recording in runs of blocks, for failure messages: "\n<first block> <count> <sides>" per
// run, the sides being "L", "R", "LR" or "-" (none louder than `heard`).
std::string Outline(const std::vector<Loudness>& blocks, double heard);

}  // namespace QorTest
