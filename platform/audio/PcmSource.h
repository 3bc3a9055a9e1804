// A decoder of long sounds that the music engines pull from on their own threads:
// 44,100 Hz, signed 16-bit, interleaved stereo.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qor::Platform {

class IPcmSource {
public:
  virtual ~IPcmSource() = default;
  // Fills up to `frames` stereo frames; returns how many were written (fewer only at the end).
  virtual size_t Read(int16_t* interleaved, size_t frames) = 0;
  // Moves to a time in milliseconds from the start; false when it cannot.
  virtual bool SeekMs(uint32_t ms) = 0;
  // The whole length in milliseconds.
  virtual uint32_t GetLengthMs() const = 0;
  // Waits up to timeoutMs for what Read needs that is prepared on another thread (a SoundFont
  // being loaded); true once Read no longer waits for it. A puller that must stay responsive
  // waits here in short steps instead of in Read.
  virtual bool WaitReady(uint32_t timeoutMs) {
    (void)timeoutMs;
    return true;
  }
};

}  // namespace Qor::Platform
