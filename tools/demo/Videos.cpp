/*
 * Builds the demo's two clips by filling BGR frames in a paint callback and passing the parameters
 * to the platform encoder. Encode is shared by both and either returns the encoded bytes or throws
 * with the encoder's error text. Put writes one clamped pixel. OrbVideo's frames are twice as
 * tall, with colours in the top half and a grey alpha mask in the bottom half.
 */
#include "tools/demo/Videos.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/media/VideoEncoder.h"

namespace Demo {
namespace {

// The encoder's false result becomes an exception, so callers only ever receive bytes from a
// successful encode.
std::vector<uint8_t> Encode(const Qor::Platform::VideoClipParams& params) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!Qor::Platform::EncodeVideoClip(params, bytes, &error)) throw std::runtime_error("video: " + error);
  return bytes;
}

void Put(std::vector<uint8_t>& bgr, uint32_t width, uint32_t x, uint32_t y, double r, double g, double b) {
  // Each row holds width pixels of three bytes, so x must be below width and y below the frame
  // height.
  uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
  // Blue is stored first. Values are clamped to 0..255 and then truncated, so 263.4 becomes 255.
  p[0] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
  p[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
  p[2] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

}  // namespace

std::vector<uint8_t> VillageVideo() {
  // A sunset sky whose sun sinks behind a hill, two seconds long.
  Qor::Platform::VideoClipParams params;
  params.container = "mpeg";
  params.codec = "mpeg1video";
  params.width = 192;
  params.height = 144;
  params.fps = 25;
  params.frames = 50;
  params.audio = true;
  params.paint = [](uint32_t frame, std::vector<uint8_t>& bgr) {
    // t runs from 0 at frame 0 to 1 at frame 49, the last of 50, so the sun sinks from y 40 to y
    // 110.
    const double t = frame / 49.0;
    const double sunX = 96.0;
    const double sunY = 40.0 + 70.0 * t;
    for (uint32_t y = 0; y < 144; ++y) {
      for (uint32_t x = 0; x < 192; ++x) {
        const double sky = y / 144.0;
        double r = 60 + 180 * sky * (1.0 - 0.5 * t);
        double g = 40 + 90 * sky * (1.0 - 0.6 * t);
        double b = 120 - 60 * sky;
        const double dx = x - sunX;
        const double dy = y - sunY;
        if (dx * dx + dy * dy < 18.0 * 18.0) {
          r = 255;
          g = 200 - 80 * t;
          b = 80;
        }
        // The hill top lies between y 100 and 120. It is painted after the sun, so it covers the
        // sun as it sinks.
        const double hill = 110 + 10 * std::sin(x / 20.0);
        if (y > hill) {
          r = 30;
          g = 70 - 30 * t;
          b = 40;
        }
        Put(bgr, 192, x, y, r, g, b);
      }
    }
  };
  return Encode(params);
}

std::vector<uint8_t> OrbVideo() {
  // Double-height frames: the orb's colours above, its alpha mask (grey) below.
  constexpr uint32_t kSize = 96;
  Qor::Platform::VideoClipParams params;
  params.container = "avi";
  params.codec = "ffv1";
  params.width = kSize;
  params.height = kSize * 2;
  params.fps = 30;
  params.frames = 60;
  params.paint = [](uint32_t frame, std::vector<uint8_t>& bgr) {
    // pulse swings between 0.5 and 1.0 once every 30 frames, which is one second at 30 fps.
    const double pulse = 0.75 + 0.25 * std::sin(frame * 2.0 * M_PI / 30.0);
    const double centre = kSize / 2.0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const double d = std::hypot(x - centre, y - centre) / (centre * pulse);
        const double glow = std::max(0.0, 1.0 - d);
        const double swirl = 0.5 + 0.5 * std::sin(std::atan2(y - centre, x - centre) * 3.0 + frame * 0.2);
        Put(bgr, kSize, x, y, 120 + 135 * glow, 160 + 95 * glow * swirl, 255);
        // glow 0.5 gives an alpha of about 157, so the exponent brightens the soft edge.
        const double alpha = 255.0 * std::pow(glow, 0.7);
        Put(bgr, kSize, x, y + kSize, alpha, alpha, alpha);
      }
    }
  };
  return Encode(params);
}

}  // namespace Demo
