// Number conversions of the standard module whose C++ forms would be undefined for some inputs.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Qor {

// Truncates towards zero like the processor's own conversion: values that no 32-bit integer
// holds (out of range, infinities, NaN) give INT32_MIN, the "integer indefinite" result that
// the games' arithmetic was built against.
inline int32_t TruncateToInt32(float value) {
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace Qor
