// The frame pacer: keeps a caller on a fixed frame-rate grid of the millisecond clock, carrying
// the fraction of the period from frame to frame in 16.16 fixed point.
#pragma once

#include <cstdint>
#include <functional>

#include "interfaces/IQorStd.h"

namespace Qor {

// A wrapping 32-bit millisecond clock.
using MillisecondClock = std::function<uint32_t()>;

// The system's monotonic milliseconds, cut to 32 bits (wraps about every 49.7 days).
uint32_t SystemMilliseconds();

class CStdFPSWait : public CQorObject<IStdFPSWait> {
public:
  // Tests give their own clock; the module uses the system's.
  explicit CStdFPSWait(MillisecondClock clock = SystemMilliseconds);

  bool IsSkip() override;
  void Start(uint32_t fps) override;
  void Stop() override;
  uint32_t Wait() override;

  ~CStdFPSWait() override = default;

  // The fixed-point state, for tests.
  uint32_t GetPeriod() const { return m_period; }
  uint32_t GetAccumulator() const { return m_accumulator; }
  uint32_t GetFrameStart() const { return m_frameStart; }
  bool IsRunning() const { return m_running; }

private:
  MillisecondClock m_clock;
  bool m_running = false;
  uint32_t m_period = 0;       // milliseconds per frame, 16.16
  uint32_t m_accumulator = 0;  // 16.16; the low half carries the fraction
  uint32_t m_frameStart = 0;
  uint32_t m_rate = 0;
  bool m_skip = false;
};

}  // namespace Qor
