/*
 * Turns a raw stereo recording into the root mean square of each channel per 441-frame block,
 * which is 10 ms at 44,100 Hz. Outline then condenses those blocks into runs that share the same
 * audible sides, for messages.
 */
#include "tests/support/SoundRecording.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace QorTest {

std::vector<Loudness> LoudnessPer10Ms(const std::string& recording) {
  constexpr size_t kBlock = 441;
  // Each frame takes four bytes. A trailing partial frame is dropped, and so is a last block
  // shorter than 441 frames.
  const size_t frames = recording.size() / 4;
  std::vector<int16_t> pcm(frames * 2);
  std::memcpy(pcm.data(), recording.data(), frames * 4);
  std::vector<Loudness> blocks;
  for (size_t start = 0; start + kBlock <= frames; start += kBlock) {
    double l = 0, r = 0;
    for (size_t i = start; i < start + kBlock; ++i) {
      l += double(pcm[2 * i]) * pcm[2 * i];
      r += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
    }
    blocks.push_back({std::sqrt(l / kBlock), std::sqrt(r / kBlock)});
  }
  return blocks;
}

std::string Outline(const std::vector<Loudness>& blocks, double heard) {
  auto sides = [heard](const Loudness& b) {
    return std::string(b.left > heard ? "L" : "") + (b.right > heard ? "R" : "");
  };
  std::string out;
  size_t start = 0;
  // Running i up to blocks.size() flushes the last run. Blocks L, L, -, LR give the runs 0 2 L, 2
  // 1 - and 3 1 LR. No blocks give an empty string.
  for (size_t i = 1; i <= blocks.size(); ++i) {
    if (i < blocks.size() && sides(blocks[i]) == sides(blocks[start])) continue;
    const std::string run = sides(blocks[start]);
    out += "\n" + std::to_string(start) + " " + std::to_string(i - start) + " " + (run.empty() ? "-" : run);
    start = i;
  }
  return out;
}

}  // namespace QorTest
