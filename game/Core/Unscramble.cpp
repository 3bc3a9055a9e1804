#include "game/Core/Unscramble.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Qor {
namespace {

// Unscrambling is all a plain entry costs beyond the read itself, and its speed is the number of
// stores it makes: it runs with the widest vectors the processor has, on whole key rounds (64
// bytes) at 64-byte boundaries of memory, each byte loaded and stored once. Each form below takes
// whole rounds and a round of key bytes that starts where the bytes do, and goes from the last
// round to the first: the bytes a read wrote last are the ones still in the first-level cache,
// and they are done before the earlier ones are needed from further away.

// Sixteen bytes as one value, on any processor.
using Lane = uint64_t __attribute__((vector_size(16)));

void XorRoundsPortable(uint8_t* bytes, size_t rounds, const uint8_t* round) {
  Lane k0, k1, k2, k3;
  std::memcpy(&k0, round, 16);
  std::memcpy(&k1, round + 16, 16);
  std::memcpy(&k2, round + 32, 16);
  std::memcpy(&k3, round + 48, 16);
  while (rounds-- > 0) {
    uint8_t* at = bytes + rounds * 64;
    Lane a, b, c, d;
    std::memcpy(&a, at, 16);
    std::memcpy(&b, at + 16, 16);
    std::memcpy(&c, at + 32, 16);
    std::memcpy(&d, at + 48, 16);
    a ^= k0;
    b ^= k1;
    c ^= k2;
    d ^= k3;
    std::memcpy(at, &a, 16);
    std::memcpy(at + 16, &b, 16);
    std::memcpy(at + 32, &c, 16);
    std::memcpy(at + 48, &d, 16);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void XorRoundsAvx2(uint8_t* bytes, size_t rounds, const uint8_t* round) {
  const __m256i k0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(round));
  const __m256i k1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(round + 32));
  while (rounds-- > 0) {
    auto* at = reinterpret_cast<__m256i*>(bytes + rounds * 64);
    const __m256i a = _mm256_load_si256(at);
    const __m256i b = _mm256_load_si256(at + 1);
    _mm256_store_si256(at, _mm256_xor_si256(a, k0));
    _mm256_store_si256(at + 1, _mm256_xor_si256(b, k1));
  }
}

__attribute__((target("avx512f"))) void XorRoundsAvx512(uint8_t* bytes, size_t rounds, const uint8_t* round) {
  const __m512i key = _mm512_loadu_si512(round);
  // Two rounds a step: independent loads and stores keep the store ports busy.
  for (; rounds >= 2; rounds -= 2) {
    uint8_t* at = bytes + (rounds - 2) * 64;
    const __m512i a = _mm512_load_si512(at + 64);
    const __m512i b = _mm512_load_si512(at);
    _mm512_store_si512(at + 64, _mm512_xor_si512(a, key));
    _mm512_store_si512(at, _mm512_xor_si512(b, key));
  }
  if (rounds == 1) _mm512_store_si512(bytes, _mm512_xor_si512(_mm512_load_si512(bytes), key));
}
#endif

using XorRoundsFunction = void (*)(uint8_t*, size_t, const uint8_t*);

XorRoundsFunction FunctionOf(UnscrambleForm form) {
  switch (form) {
#if defined(__x86_64__)
    case UnscrambleForm::Avx512:
      return XorRoundsAvx512;
    case UnscrambleForm::Avx2:
      return XorRoundsAvx2;
#endif
    default:
      return XorRoundsPortable;
  }
}

UnscrambleForm FastestForm() {
  for (UnscrambleForm form : {UnscrambleForm::Avx512, UnscrambleForm::Avx2}) {
    if (CanUnscrambleWith(form)) return form;
  }
  return UnscrambleForm::Portable;
}

void UnscrambleThrough(XorRoundsFunction xorRounds, uint8_t* bytes, size_t count, const uint8_t* key, size_t phase) {
  // The bytes before the first 64-byte boundary of memory one at a time.
  const size_t head = std::min<size_t>(count, (64 - reinterpret_cast<uintptr_t>(bytes) % 64) % 64);
  for (size_t j = 0; j < head; ++j) bytes[j] ^= key[(phase + j) % 64];
  alignas(64) uint8_t round[64];
  for (size_t i = 0; i < 64; ++i) round[i] = key[(phase + head + i) % 64];
  uint8_t* aligned = bytes + head;
  const size_t rest = count - head;
  const size_t rounds = rest / 64;
  xorRounds(aligned, rounds, round);
  for (size_t j = rounds * 64; j < rest; ++j) aligned[j] ^= round[j % 64];
}

}  // namespace

bool CanUnscrambleWith(UnscrambleForm form) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (form == UnscrambleForm::Avx512) return __builtin_cpu_supports("avx512f");
  if (form == UnscrambleForm::Avx2) return __builtin_cpu_supports("avx2");
#endif
  return form == UnscrambleForm::Portable;
}

void Unscramble(uint8_t* bytes, size_t count, const uint8_t* key, size_t phase) {
  static const XorRoundsFunction fastest = FunctionOf(FastestForm());
  UnscrambleThrough(fastest, bytes, count, key, phase);
}

void UnscrambleWith(UnscrambleForm form, uint8_t* bytes, size_t count, const uint8_t* key, size_t phase) {
  UnscrambleThrough(FunctionOf(form), bytes, count, key, phase);
}

}  // namespace Qor
