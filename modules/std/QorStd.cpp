/*
 * Implements the standard module's root. CreateInstance makes graphics loaders, frame pacers and
 * file streams by interface id. The byte helpers guard against null pointers. Sin, Cos and Atan2
 * work in degrees and read two float tables that are built once per process and shared by every
 * root; the constructor forces that build.
 */
#include "modules/std/QorStd.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <new>

#include "modules/std/Numeric.h"
#include "modules/std/StdFPSWait.h"
#include "modules/std/StdFileStream.h"
#include "modules/std/StdGraphicsLoader.h"

namespace Qor {
namespace {

constexpr uint32_t kSineSize = 65536;
constexpr uint32_t kArcTangentSize = 65537;
// A quarter of the 65536-step turn: the sine entry this many steps ahead is the cosine.
constexpr uint32_t kQuarterTurn = 16384;
// The arc-tangent index of ratio 0.
constexpr int32_t kArcTangentMiddle = 32768;

// One table step in radians (the float nearest to 2 pi / 65536) and the table steps per
// degree (the float nearest to 65536 / 360).
const float kRadiansPerStep = static_cast<float>(2.0 * std::numbers::pi / 65536.0);
constexpr float kStepsPerDegree = 182.04445f;
constexpr float kDegreesPerRadian = 57.295776f;

struct MathTables {
  std::array<float, kSineSize> sine;
  std::array<float, kArcTangentSize> arcTangent;
};

// Every table value is formed exactly as the games' own tables were: the argument in single
// precision, the function in double precision, the result rounded to single precision.
const MathTables& Tables() {
  static MathTables tables;
  static std::once_flag built;
  // call_once builds the tables exactly once, even when several threads ask first at the same
  // time.
  std::call_once(built, [] {
    for (uint32_t i = 0; i < kSineSize; ++i) {
      float angle = static_cast<float>(i) * kRadiansPerStep;
      tables.sine[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    for (uint32_t i = 0; i < kSineSize; ++i) {
      // Signed arithmetic lets the first half give negative ratios: i = 0 gives -1, and so -45
      // degrees.
      float ratio = static_cast<float>(static_cast<int32_t>(2 * i) - 65536) / 65536.0f;
      float radians = static_cast<float>(std::atan(static_cast<double>(ratio)));
      tables.arcTangent[i] = radians * kDegreesPerRadian;
    }
    // The loop stops one short; the entry for ratio +1 is set here.
    tables.arcTangent[kSineSize] = 45.0f;
  });
  return tables;
}

// The table index of an angle and the fraction of a step beyond it.
struct TablePoint {
  uint32_t index;
  float fraction;
};

// Truncates towards zero: 1 degree gives t ≈ 182.04, index 182, fraction ≈ 0.04; -1 degree gives
// index -182, stored as unsigned, and fraction ≈ -0.04, which the 0xFFFF masks in Sin and Cos turn
// into step 65354.
TablePoint PointOf(float degrees) {
  float t = degrees * kStepsPerDegree;
  int32_t i = TruncateToInt32(t);
  return {static_cast<uint32_t>(i), t - static_cast<float>(i)};
}

float ArcTangentAt(float ratio) {
  // A ratio of 0.5 gives 32768 + 16384 = 49152, about 26.57 degrees; the clamps keep any ratio
  // beyond ±1 inside the table.
  int32_t index = kArcTangentMiddle + TruncateToInt32(32768.0f * ratio);
  if (index < 0) index = 0;
  if (index > static_cast<int32_t>(kSineSize)) index = static_cast<int32_t>(kSineSize);
  return Tables().arcTangent[static_cast<uint32_t>(index)];
}

}  // namespace

CQorStd::CQorStd() { Tables(); }

const float* CQorStd::SineTable() { return Tables().sine.data(); }
const float* CQorStd::ArcTangentTable() { return Tables().arcTangent.data(); }

IQorInterface* CQorStd::CreateInstance(const QorGUID* id) {
  if (IsSameGUID(id, IID_IStdGraphicsLoader)) return new (std::nothrow) CStdGraphicsLoader();
  if (IsSameGUID(id, IID_IStdFPSWait)) return new (std::nothrow) CStdFPSWait();
  if (IsSameGUID(id, IID_IStdFileStream)) return new (std::nothrow) CStdFileStream();
  return nullptr;
}

void CQorStd::Swap32(int32_t* a, int32_t* b) {
  if (a == nullptr || b == nullptr) return;
  int32_t t = *a;
  *a = *b;
  *b = t;
}

void CQorStd::MemCopy(void* dst, const void* src, uint32_t n) {
  if (dst == nullptr || src == nullptr || n == 0) return;
  // Overlapping blocks are the caller's error; memmove keeps even that defined.
  std::memmove(dst, src, n);
}

void CQorStd::MemSwap(void* a, void* b, uint32_t n) {
  if (a == nullptr || b == nullptr || n == 0) return;
  // If this allocation fails, the swap is skipped without any report.
  std::unique_ptr<uint8_t[]> temporary(new (std::nothrow) uint8_t[n]);
  if (!temporary) return;
  MemCopy(temporary.get(), a, n);
  MemCopy(a, b, n);
  MemCopy(b, temporary.get(), n);
}

void CQorStd::MemRepeat(void* dst, const void* src, uint32_t n, uint32_t count) {
  if (dst == nullptr) return;
  auto* out = static_cast<uint8_t*>(dst);
  // An n of 0 or a null source makes each copy a no-op in MemCopy.
  for (uint32_t k = 0; k < count; ++k) MemCopy(out + static_cast<size_t>(k) * n, src, n);
}

void CQorStd::Fill16(void* p, uint32_t value, uint32_t count) {
  if (p == nullptr || count == 0) return;
  auto word = static_cast<uint16_t>(value);
  auto* out = static_cast<uint8_t*>(p);
  // memcpy means p needs no 2-byte alignment; only the low 16 bits of value are written.
  for (uint32_t k = 0; k < count; ++k) std::memcpy(out + static_cast<size_t>(k) * 2, &word, 2);
}

void CQorStd::Fill32(int32_t* p, int32_t value, uint32_t count) {
  if (p == nullptr) return;
  auto* out = reinterpret_cast<uint8_t*>(p);
  for (uint32_t k = 0; k < count; ++k) std::memcpy(out + static_cast<size_t>(k) * 4, &value, 4);
}

float CQorStd::Sin(float degrees) {
  const float* s = Tables().sine.data();
  TablePoint p = PointOf(degrees);
  float step = p.fraction * kRadiansPerStep;
  // First-order correction: the sine at the index, plus the step in radians times the cosine read
  // a quarter turn ahead.
  return s[p.index & 0xFFFF] + step * s[(p.index + kQuarterTurn) & 0xFFFF];
}

float CQorStd::Cos(float degrees) {
  const float* s = Tables().sine.data();
  TablePoint p = PointOf(degrees);
  float step = p.fraction * kRadiansPerStep;
  return s[(p.index + kQuarterTurn) & 0xFFFF] - step * s[p.index & 0xFFFF];
}

float CQorStd::Atan2(int32_t y, int32_t x) {
  if (x == 0 && y == 0) return 0.0f;
  int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x;
  int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y;
  // Dividing the smaller magnitude by the larger keeps the ratio within ±1. For y = 1 and x = -2:
  // atan(-0.5) ≈ -26.57, then +180 gives about 153.43. Results lie in (-180, 180].
  if (ax > ay) {
    float a = ArcTangentAt(static_cast<float>(y) / static_cast<float>(x));
    if (x >= 0) return a;
    return y < 0 ? a - 180.0f : a + 180.0f;
  }
  float a = ArcTangentAt(static_cast<float>(x) / static_cast<float>(y));
  // Here the angle is measured from the y axis: x = y = 5 gives index 65536, so 45, and 90 - 45 =
  // 45.
  return y >= 0 ? 90.0f - a : -a - 90.0f;
}

float CQorStd::Pow(float x, int32_t n) {
  if (n == 0) return 1.0f;
  float factor = x;
  // The magnitude of n without overflowing for INT32_MIN.
  uint32_t times = static_cast<uint32_t>(n);
  if (n < 0) {
    factor = 1.0f / x;
    times = 0u - times;
  }
  float result = 1.0f;
  // For n = 10 this runs one block of eight products and then two single ones; a negative n with x
  // = 0 gives infinity.
  for (; times >= 8; times -= 8)
    result = result * factor * factor * factor * factor * factor * factor * factor * factor;
  for (; times > 0; --times) result = result * factor;
  return result;
}

}  // namespace Qor
