// Writes short video clips into memory: the tests, the benchmarks and the demo generator make
// their videos with it (never used while a game plays).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Qor::Platform {

struct VideoClipParams {
  std::string container = "avi";  // "avi", "mpeg" or "mov"
  std::string codec = "rawvideo";  // "rawvideo", "ffv1" or "mpeg1video"
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t fps = 30;
  uint32_t frames = 30;
  // A second of a 440 Hz tone per second of video, 44,100 Hz stereo (PCM in AVI, MP2 in MPEG).
  bool audio = false;
  // Paints frame n: width x height pixels, top row first, 3 bytes each (blue, green, red).
  std::function<void(uint32_t frame, std::vector<uint8_t>& bgr)> paint;
};

// The clip's bytes; false with a reason when a codec or the container is not available.
bool EncodeVideoClip(const VideoClipParams& params, std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace Qor::Platform
