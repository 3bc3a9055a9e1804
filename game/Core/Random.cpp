/*
 * Implements MT19937 seeding, block regeneration and ranged integers. Seed leaves m_remaining at
 * 1, so the first NextWord regenerates the whole block before it reads a word.
 */
#include "game/Core/Random.h"

namespace Qor {

void CRandom::Seed(uint32_t seed) {
  m_state[0] = seed;
  for (int i = 1; i < kStateSize; ++i) {
    uint32_t previous = m_state[i - 1];
    m_state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
  }
  m_remaining = 1;
  m_next = 0;
}

void CRandom::NextState() {
  constexpr int kShift = 397;
  for (int i = 0; i < kStateSize; ++i) {
    // Joins the top bit of word i with the low 31 bits of the next word; the indices wrap modulo
    // 624.
    uint32_t y = (m_state[i] & 0x80000000u) | (m_state[(i + 1) % kStateSize] & 0x7FFFFFFFu);
    uint32_t next = m_state[(i + kShift) % kStateSize] ^ (y >> 1);
    if (y & 1u) next ^= 0x9908B0DFu;
    m_state[i] = next;
  }
  m_remaining = kStateSize;
  m_next = 0;
}

int32_t CRandom::GetInt(int32_t min, int32_t max) {
  // For GetInt(3, 5) the span is 3, and a draw of 0.7 gives offset 2, so the result is 5.
  uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
  // The product is below span, so the truncated value always fits in 32 bits.
  uint32_t offset = static_cast<uint32_t>(GetReal() * static_cast<double>(span));
  return static_cast<int32_t>(static_cast<uint32_t>(min) + offset);
}

}  // namespace Qor
