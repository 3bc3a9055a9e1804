// The millisecond clock of the script system (the system's millisecond time; wraps at 2^32).
#pragma once

#include <chrono>
#include <cstdint>

inline uint32_t ScriptTimeMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
