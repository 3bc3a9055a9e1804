// Where in the music a stream's voice is: the music is written into the voice in stretches, each
// beginning at a frame of the voice's written sequence with a time of the music (the start or a
// seek, then every loop back to the loop start). The position is the time of the stretch that
// holds the frame being played plus the frames played since its start, so it follows the voice's
// own clock: it never jumps back while the music plays forward and it does not drift, because it
// is counted in frames and converted to milliseconds only when asked.
//
// Not locked: its owner serialises the writer of stretches and the readers of positions.
#pragma once

#include <cstdint>
#include <deque>

namespace Qor {

class CPlayClock {
public:
  // One stretch from `frame` on, at `ms` of the music.
  void Restart(uint64_t frame, uint32_t ms);
  // A further stretch from `frame` on (the loop start); stretches that end before `played` are
  // forgotten.
  void Splice(uint64_t frame, uint32_t ms, uint64_t played);
  // Milliseconds of the music at the played frame, for frames of `rate` a second.
  uint64_t MsAt(uint64_t played, uint32_t rate) const;

private:
  struct Stretch {
    uint64_t frame;
    uint32_t ms;
  };
  std::deque<Stretch> m_stretches{Stretch{0, 0}};
};

}  // namespace Qor
