// Unscrambling the stored bytes of archive entries: the entry's word j is combined (exclusive or)
// with word j mod 16 of the entry's key, so the byte at entry offset p with byte p mod 64 of the
// key's little-endian bytes. Any run of an entry's bytes can be unscrambled on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qor {

// The ways of combining: the same result, with vectors of 16, 32 or 64 bytes.
enum class UnscrambleForm { Portable, Avx2, Avx512 };

// True when this processor runs the form.
bool CanUnscrambleWith(UnscrambleForm form);

// Unscrambles count bytes whose first byte lies at an entry offset equal to phase mod 64; key is
// the key's 64 bytes (from entry offset 0) twice over. Uses the fastest form the processor runs.
void Unscramble(uint8_t* bytes, size_t count, const uint8_t* key, size_t phase);
// The same with a given form, which the processor must run.
void UnscrambleWith(UnscrambleForm form, uint8_t* bytes, size_t count, const uint8_t* key, size_t phase);

}  // namespace Qor
