// The small pieces of script code that the benchmark's loops and programs are written with, in
// the forms the game's script compiler emits them.
#pragma once

#include <cstdint>

#include "tests/support/VrbAssembler.h"

namespace QorBench {

using QorTest::VrbFunction;
using QorTest::VScope;

// A constant as a compiler writes it: in the narrowest push that holds it.
inline void K(VrbFunction& f, uint32_t v) {
  if (v < 256) {
    f.Op(vrb::PushU8).U8(static_cast<uint8_t>(v));
  } else if (v < 65536) {
    f.Op(vrb::PushU16).I16(static_cast<int16_t>(v));
  } else {
    f.Op(vrb::PushU32).U32(v);
  }
}
inline VrbFunction& Local(VrbFunction& f, uint8_t form, int16_t i) { return f.Var(form, VScope::Local, i); }
inline VrbFunction& Global(VrbFunction& f, uint8_t form, int16_t i) { return f.Var(form, VScope::Global, i); }

}  // namespace QorBench
