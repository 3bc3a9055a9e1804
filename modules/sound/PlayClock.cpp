#include "modules/sound/PlayClock.h"

#include <algorithm>

namespace Qor {

void CPlayClock::Restart(uint64_t frame, uint32_t ms) { m_stretches.assign(1, Stretch{frame, ms}); }

void CPlayClock::Splice(uint64_t frame, uint32_t ms, uint64_t played) {
  while (m_stretches.size() > 1 && m_stretches[1].frame <= played) m_stretches.pop_front();
  m_stretches.push_back(Stretch{frame, ms});
}

uint64_t CPlayClock::MsAt(uint64_t played, uint32_t rate) const {
  // The last stretch that has begun; frames are written ahead of play, so later ones may wait.
  auto it = std::upper_bound(m_stretches.begin() + 1, m_stretches.end(), played,
                             [](uint64_t frame, const Stretch& s) { return frame < s.frame; });
  const Stretch& s = *(it - 1);
  return s.ms + (played - std::min(played, s.frame)) * 1000 / rate;
}

}  // namespace Qor
