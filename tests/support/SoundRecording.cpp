#include "tests/support/SoundRecording.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace QorTest {

std::vector<Loudness> LoudnessPer10Ms(const std::string& recording) {
  constexpr size_t kBlock = 441;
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

}  // namespace QorTest
