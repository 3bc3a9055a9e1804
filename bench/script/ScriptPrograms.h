// Whole programs for the script benchmark: work as games do it (recursion, sieves and sorts over
// global arrays, counting with remainders and conditions, strings built, measured and compared,
// grids in flat arrays, calls in conditions), each beside the same program in Lua 5.4.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/VrbAssembler.h"

namespace QorBench {

// Function 0 runs the program from start to end within one tick (it never yields; its final
// return ends the process) and leaves the program's checksum in global int 0. The program
// sets up every variable it reads, so each run starts alike whatever the last one left.
struct Program {
  const char* name;
  int32_t n;  // the program's size, N on both sides
  void (*build)(QorTest::VrbScript& script, int32_t n);
  // Defines run(), the same program in Lua 5.4, which returns the same checksum; N is defined.
  const char* lua;
};

const std::vector<Program>& Programs();

}  // namespace QorBench
