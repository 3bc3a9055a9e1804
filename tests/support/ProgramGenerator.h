// Random structured script programs, written with the assembler in the shapes a script compiler
// emits: functions with parameters (by value and by reference), results and locals; assignments of
// int, bool and text expressions to variables and array elements of every scope; if/else; loops
// with break and continue; locals that take a value of another kind for a while (a sum into a
// text local, a text or bool into an int local) and loops whose last statement steps such a
// local; calls, bounded recursion, yields, parallel starts; the text functions,
// array size and resize, list assignments; every integer operator with its edges (division by
// zero, INT_MIN / -1, shifts by large counts) and constants of every width. Now and then, when
// asked, a value of the wrong kind, which halts the script system.
//
// A program from a seed is always the same program. Its listing is a source-like text of every
// function, each statement with the code position where it begins (a process's pc names one),
// so that a test that finds a fault can show what ran.
//
// Ticks stay bounded: a loop ends after a counted number of rounds or yields each time round,
// each function has a budget of opcodes per call that its callers know, recursion carries a
// depth, and texts grow by at most a few bytes per assignment (a join reads at most one text that
// may have grown, so no text doubles). Only with mayRunForever may loops run without end, for
// runs where the program is closing and every tick gives up at its first quit check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/VrbAssembler.h"

namespace QorTest {

struct ProgramOptions {
  // Loops may run without end and without a yield (the quit watch must give the tick up).
  bool mayRunForever = false;
  // Writes map scripts 1 and 2: the same map functions (numbers, parameters, results) with other
  // bodies, and map variable blocks of other sizes.
  bool mapScripts = true;
  // Puts one or two values of the wrong kind in the program (a text popped as an int, a local
  // declared again as another kind, an int as a condition).
  bool wrongKinds = false;
  // The main function starts with a call of a recursion thousands of calls deep, far past the
  // value stack's first reservation, whose parameters mix texts, ints, bools, arrays and
  // references in every order (the depth among them anywhere).
  bool deepRecursion = false;
};

struct GeneratedProgram {
  VrbScript global;
  std::vector<VrbScript> maps;   // map scripts 1 and 2, or none
  uint32_t entry = GlobalFn(0);  // the function to start
  std::string listing;
};

GeneratedProgram GenerateProgram(uint64_t seed, const ProgramOptions& options);

}  // namespace QorTest
