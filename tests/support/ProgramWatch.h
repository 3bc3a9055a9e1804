// For tests that play many script programs in one process (random programs, tables of cases):
// which program runs, said as the process ends before the test can report anything (a sanitizer's
// report, a fatal signal, a tick that never ends), and a watch that gives up a tick that runs away,
// so that a fault that makes a loop endless fails the test naming the program instead of holding
// the test program until its runner's limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "game/Core/ManualResetEvent.h"

namespace QorTest {

// Notes the program that runs from here on, text said as it is (with its own line ends); the first
// time, has crashes say it.
void NoteRunning(const std::string& text);
void NoteNothingRunning();
// Writes the note to standard error; safe in a signal handler.
void SayWhichProgram();

// While it lives, the ticks it plays are watched. A tick that runs longer than kGiveUpAfter is
// given up: the watch sets the quit event the tick's interpreter watches (Qor::CQuitWatch), which
// leaves the tick at its next quit check, and the test reports the program. When even that does
// not end it within kEndAfter (a fault of the quit check), the process ends, saying which program
// ran (NoteRunning). One watch lives at a time.
//
// The bound only catches a tick that never ends. The longest ticks the tests play, the first ticks
// of the deep random programs (a recursion thousands of calls deep), take about 2 s in the sanitizer
// build, 6 s with three test programs sharing one core; a loaded machine's may take several times
// as long.
class TickWatch {
public:
  static constexpr std::chrono::seconds kGiveUpAfter {60};
  // A tick given up ends at its next quit check, a few thousand opcodes on.
  static constexpr std::chrono::seconds kEndAfter {30};

  // quit: the event the test's Qor::CQuitWatch watches.
  explicit TickWatch(Qor::CManualResetEvent& quit);
  ~TickWatch();
  TickWatch(const TickWatch&) = delete;
  TickWatch& operator=(const TickWatch&) = delete;

  // Plays one tick; false when it ran away and was given up.
  bool Tick(const std::function<void()>& tick);
};

}  // namespace QorTest
