#include "modules/std/StdFPSWait.h"

#include <chrono>
#include <utility>

namespace Qor {

uint32_t SystemMilliseconds() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The system timer already resolves milliseconds here, so nothing is raised for the pacer's
// life.
CStdFPSWait::CStdFPSWait(MillisecondClock clock) : m_clock(clock ? std::move(clock) : SystemMilliseconds) {}

bool CStdFPSWait::IsSkip() { return m_skip; }

void CStdFPSWait::Start(uint32_t fps) {
  if (m_running || fps == 0) return;
  m_rate = fps;
  m_period = 65536000u / fps;
  m_frameStart = m_clock();
  m_running = true;
}

void CStdFPSWait::Stop() {
  if (!m_running) return;
  m_period = 0;
  m_frameStart = 0;
  m_accumulator = 0;
  m_running = false;
}

// All arithmetic wraps in 32 bits, so a clock that wraps keeps the grid.
uint32_t CStdFPSWait::Wait() {
  if (!m_running) return 0;
  uint32_t now = m_clock();
  m_accumulator = (m_accumulator & 0xFFFFu) + m_period;
  uint32_t frame = m_accumulator >> 16;
  uint32_t elapsed = now - m_frameStart;
  if (elapsed < frame) {
    m_frameStart += frame;
    m_skip = false;
    return frame - elapsed;
  }
  uint32_t late = elapsed - frame;
  // Hopeless lateness is forgotten: the schedule restarts from now.
  if (late >= 4u * m_rate) late = 0;
  m_skip = late >= 3u * frame;
  m_frameStart = now - late;
  return 0;
}

}  // namespace Qor
