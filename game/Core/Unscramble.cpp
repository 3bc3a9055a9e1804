#include "game/Core/Unscramble.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Qor {
namespace {

// Unscrambling is all a plain entry costs beyond the read itself, and its speed is the number of
// stores it makes: it runs with the widest vectors the processor has, on whole key rounds (64
// bytes), at 64-byte boundaries of memory for long runs, each byte loaded and stored once. Each form below takes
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
    const __m256i a = _mm256_loadu_si256(at);
    const __m256i b = _mm256_loadu_si256(at + 1);
    _mm256_storeu_si256(at, _mm256_xor_si256(a, k0));
    _mm256_storeu_si256(at + 1, _mm256_xor_si256(b, k1));
  }
}

__attribute__((target("avx512f"))) void XorRoundsAvx512(uint8_t* bytes, size_t rounds, const uint8_t* round) {
  const __m512i key = _mm512_loadu_si512(round);
  // Two rounds a step: independent loads and stores keep the store ports busy.
  for (; rounds >= 2; rounds -= 2) {
    uint8_t* at = bytes + (rounds - 2) * 64;
    const __m512i a = _mm512_loadu_si512(at + 64);
    const __m512i b = _mm512_loadu_si512(at);
    _mm512_storeu_si512(at + 64, _mm512_xor_si512(a, key));
    _mm512_storeu_si512(at, _mm512_xor_si512(b, key));
  }
  if (rounds == 1) _mm512_storeu_si512(bytes, _mm512_xor_si512(_mm512_loadu_si512(bytes), key));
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

// Fewer than 64 bytes, a word at a time where it can; key holds a key byte for each.
void XorBytes(uint8_t* bytes, size_t count, const uint8_t* key) {
  size_t j = 0;
  for (; j + 8 <= count; j += 8) {
    uint64_t word, with;
    std::memcpy(&word, bytes + j, 8);
    std::memcpy(&with, key + j, 8);
    word ^= with;
    std::memcpy(bytes + j, &word, 8);
  }
  for (; j < count; ++j) bytes[j] ^= key[j];
}

// Runs at least this long start their whole rounds at a 64-byte boundary of memory: a store that
// straddles two cache lines costs two.
constexpr size_t kAlignAbove = 1024;

void UnscrambleThrough(XorRoundsFunction xorRounds, uint8_t* bytes, size_t count, const uint8_t* key, size_t phase) {
  phase %= 64;
  size_t head = 0;
  if (count >= kAlignAbove) head = (64 - reinterpret_cast<uintptr_t>(bytes) % 64) % 64;
  XorBytes(bytes, head, key + phase);
  const uint8_t* round = key + (phase + head) % 64;
  const size_t rounds = (count - head) / 64;
  xorRounds(bytes + head, rounds, round);
  const size_t done = head + rounds * 64;
  XorBytes(bytes + done, count - done, round);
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
