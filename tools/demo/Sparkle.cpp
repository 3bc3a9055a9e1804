#include "tools/demo/Sparkle.h"

#include <algorithm>
#include <cmath>

#include "tests/support/AnimWriter.h"
#include "tests/support/WavWriter.h"

namespace Demo {

namespace {

using QorTest::AmbBack;
using QorTest::AmbCell;
using QorTest::AmbSound;
using QorTest::AnimWriter;
namespace vrb = QorTest::vrb;

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrames = 48;
constexpr int kStars = 6;
constexpr int kStarFrames = 36;
constexpr int kStarSize = 32;
constexpr int kGlowFrames = 24;
constexpr int kFlashFrames = 8;

int16_t Round(double v) { return static_cast<int16_t>(std::lround(v)); }

// A star cell centred on (cx, cy) relative to the window image's centre, of a size, white with
// an alpha, added to the screen.
AmbCell Star(double cx, double cy, double size, uint8_t alpha, uint32_t rgb) {
  AmbCell cell;
  cell.anchorPercent = 100;
  cell.anchorPosition = 5;
  cell.Source(0, 0, kStarSize, kStarSize);
  cell.Dest(Round(cx - size / 2), Round(cy - size / 2), Round(cx + size / 2), Round(cy + size / 2));
  for (uint32_t& c : cell.color) c = (static_cast<uint32_t>(alpha) << 24) | rgb;
  cell.blendType = 1;  // added to what is below
  return cell;
}

}  // namespace

std::vector<uint8_t> SparkleAnimation() {
  AnimWriter anim(kFrames);
  anim.Image(kSparklePicture);
  // Six stars fly out from the centre, turning gold and fading as they go.
  for (int s = 0; s < kStars; ++s) {
    const int thread = anim.Thread(0);
    const double angle = 2.0 * kPi * s / kStars;
    for (int f = 0; f < kStarFrames; ++f) {
      const double t = static_cast<double>(f) / kStarFrames;
      const double radius = 110.0 * std::sqrt(t);
      const double size = kStarSize * (1.0 - 0.6 * t);
      const uint8_t alpha = static_cast<uint8_t>(255.0 * (1.0 - t));
      const uint32_t rgb = f < kStarFrames / 2 ? 0xFFFFFFu : 0xFFD860u;
      anim.Cell(thread, f, Star(radius * std::cos(angle), radius * std::sin(angle), size, alpha, rgb));
    }
  }
  // A glow that swells at the centre.
  const int glow = anim.Thread(0);
  for (int f = 0; f < kGlowFrames; ++f) {
    const double t = static_cast<double>(f) / kGlowFrames;
    AmbCell cell = Star(0.0, 0.0, 24.0 + 120.0 * t, static_cast<uint8_t>(200.0 * (1.0 - t)), 0xFFF0C0u);
    cell.depth = -1;  // under the stars
    anim.Cell(glow, f, cell);
  }
  // The chime, panned to where the burst is, softer as it rings out.
  const int chime = anim.SoundTrack(kChimeSound, false);
  anim.Sound(chime, 1, AmbSound {2, 100, 240, 0, 255});
  anim.Sound(chime, 30, AmbSound {4, 60, 255, 0, 255});
  // A short white flash of the whole screen.
  for (int f = 1; f <= kFlashFrames; ++f) {
    const uint32_t alpha = static_cast<uint32_t>(96 * (kFlashFrames + 1 - f) / kFlashFrames);
    anim.Back(f, 2, AmbBack {0, 0, (alpha << 24) | 0xFFFFFFu, 1});
  }
  return anim.Bytes();
}

Canvas SparklePicture() {
  Canvas star(kStarSize, kStarSize);
  const double c = (kStarSize - 1) / 2.0;
  for (int y = 0; y < kStarSize; ++y) {
    for (int x = 0; x < kStarSize; ++x) {
      const double dx = std::fabs(x - c) / c;
      const double dy = std::fabs(y - c) / c;
      // Four points along the axes and a soft round core.
      const double rays = std::max(0.0, 1.0 - dx * 6.0 - dy) + std::max(0.0, 1.0 - dy * 6.0 - dx);
      const double core = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) * 2.2);
      const double v = std::min(1.0, rays + core);
      if (v <= 0.0) continue;
      const auto alpha = static_cast<uint32_t>(255.0 * v);
      const auto blue = static_cast<uint32_t>(160.0 + 95.0 * core);
      star.Set(x, y, (alpha << 24) | 0xFFF000u | std::min<uint32_t>(blue, 255u));
    }
  }
  return star;
}

std::vector<uint8_t> ChimeWav() {
  constexpr uint32_t kRate = 22050;
  constexpr double kSeconds = 1.2;
  const auto count = static_cast<uint32_t>(kRate * kSeconds);
  std::vector<int16_t> samples;
  samples.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // E6 then B5, each with a soft attack and a bell's overtone.
    const double note = t < 0.18 ? 1318.5 : 987.8;
    const double age = t < 0.18 ? t : t - 0.18;
    const double envelope = std::min(1.0, age * 200.0) * std::exp(-age * 4.0);
    const double wave = std::sin(2 * kPi * note * age) + 0.3 * std::sin(2 * kPi * note * 2.76 * age);
    samples.push_back(static_cast<int16_t>(std::lround(9000.0 * envelope * wave)));
  }
  return QorTest::WavWriter(1, kRate, 16).Samples16(samples).Bytes();
}

void Sparkle(VrbFunction& f, int32_t x, int32_t y) {
  // An invisible image of 16 x 16 whose centre is (x, y): the burst is placed about it.
  PushWindow(f, kSparkleWindow).Int(0);
  CallWindow(f, WindowMethod::SET_COLOR_IMAGE);
  PushWindow(f, kSparkleWindow).Int(0).Int(0);
  CallWindow(f, WindowMethod::SET_ALPHA);
  PushWindow(f, kSparkleWindow).Int(x - 8).Int(y - 8).Int(0).Int(0).Int(0);
  CallWindow(f, WindowMethod::MOVE);
  PushWindow(f, kSparkleWindow).Int(0).Int(0).Int(0).Int(0);
  CallWindow(f, WindowMethod::SHOW);
  PushWindow(f, kSparkleWindow).Int(1).Bool(false);
  CallWindow(f, WindowMethod::SET_ANIMATION);
  // The window is busy until the burst is over.
  PushWindow(f, kSparkleWindow);
  CallWindow(f, WindowMethod::WAIT);
  PushWindow(f, kSparkleWindow).Int(0).Int(0).Int(0).Int(0);
  CallWindow(f, WindowMethod::HIDE);
}

}  // namespace Demo
