// Qor::CRandom: the program's random generator, the 32-bit Mersenne Twister (MT19937) with its
// standard seeding and tempering. Every user seeds explicitly, so a seed always gives the same
// sequence: the data archives derive their keys from it, the script manager draws the scripts'
// random numbers from it, and the mosaic transition shuffles its blocks with it.
#pragma once

#include <array>
#include <cstdint>

namespace Qor {

class CRandom {
public:
  static constexpr int kStateSize = 624;

  // Seeded with 5489, the generator's customary default; the program always seeds explicitly.
  CRandom() { Seed(5489u); }
  explicit CRandom(uint32_t seed) { Seed(seed); }
  virtual ~CRandom() = default;

  // Standard initialisation; the next draw regenerates the state block first.
  void Seed(uint32_t seed);
  // Regenerates all 624 words of the state.
  void NextState();
  // The next tempered word (the reference MT19937 output sequence).
  uint32_t NextWord() {
    if (--m_remaining == 0) NextState();
    uint32_t y = m_state[m_next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  // The next word times 2^-32: a value in [0, 1).
  double GetReal() { return static_cast<double>(NextWord()) * (1.0 / 4294967296.0); }
  // min + floor(GetReal() * span), span = max - min + 1 in 32-bit arithmetic taken unsigned; for
  // min <= max every value of [min, max] can come out, and a span of 0 always gives min.
  int32_t GetInt(int32_t min, int32_t max);

private:
  std::array<uint32_t, kStateSize> m_state {};
  int m_remaining = 1;
  int m_next = 0;
};

}  // namespace Qor
