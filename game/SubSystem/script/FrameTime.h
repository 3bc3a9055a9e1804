// Times in the script system are milliseconds at 60 frames a second. These helpers turn them into
// frame counts the way the game's scripts were timed: 32-bit integer arithmetic whose product
// wraps (ms x 60 on a huge time) and single-precision factors, truncated toward zero. Every
// conversion has a defined result for values an int32 cannot hold (NaN gives 0, the ends of
// the range clamp).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ScriptTime {

// Toward zero, with a defined result for every float.
inline int32_t TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Two's-complement arithmetic on int32 without the undefined overflow of signed operations.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// a / b truncated toward zero; INT_MIN / -1 gives INT_MIN and a division by zero gives 0.
inline int32_t SafeDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapSub(0, a);
  return a / b;
}
// a mod b with the sign of a (C++'s %); 0 for b == 0, and 0 for INT_MIN mod -1.
inline int32_t SafeMod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// Integer conversion: ms x 60 / 1000 (the product wraps at 32 bits).
inline int32_t MsToFrames(int32_t ms) { return WrapMul(ms, 60) / 1000; }
// The untruncated frame count ms x 60 x 0.001 (the divisor of the per-frame steps): the wrapped
// integer product scaled in double precision, kept in single precision (1000 ms is exactly 60).
inline double MsToFrameTimeDouble(int32_t ms) { return static_cast<double>(WrapMul(ms, 60)) * 0.001; }
inline float MsToFrameTime(int32_t ms) { return static_cast<float>(MsToFrameTimeDouble(ms)); }
// ms x 0.06, kept in single precision.
inline float MsToFrameTime006(int32_t ms) { return static_cast<float>(static_cast<double>(ms) * 0.06); }

}  // namespace ScriptTime
