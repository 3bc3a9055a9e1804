// The program's millisecond clock: monotonic, wrapping at 2^32 like the system's tick count.
#pragma once

#include <chrono>
#include <cstdint>

namespace Qor {

inline uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace Qor
