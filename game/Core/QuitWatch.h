// Lets work that can run long on the game thread (the script interpreter) notice that the
// program is closing. A script loop that never yields would otherwise pin the game thread, and
// the main thread would wait for it for ever when the window is closed.
#pragma once

#include <cstdint>

#include "game/Core/ManualResetEvent.h"

namespace Qor {

class CQuitWatch {
public:
  // Publishes the quit event to the calling thread for the scope's lifetime.
  explicit CQuitWatch(const CManualResetEvent* quit);
  ~CQuitWatch();
  CQuitWatch(const CQuitWatch&) = delete;
  CQuitWatch& operator=(const CQuitWatch&) = delete;

  // How many instructions the interpreter runs between two looks at the quit request.
  static constexpr uint32_t kInstructionsPerCheck = 4096;

  // True when the current tick should be given up because the program is closing (and any
  // grace has been spent). Cheap enough to call every few thousand instructions.
  static bool ShouldGiveUp();
  // Whether the program is closing, without spending any grace: while it is not, ShouldGiveUp
  // answers no and changes nothing.
  static bool QuitRequested();

  // Work that runs on purpose after the quit request (the scripts' end hook) gets this many
  // further checks before it is given up too.
  static void GrantGrace(uint32_t checks);

private:
  const CManualResetEvent* m_previous;
  uint32_t m_previousGrace;
};

}  // namespace Qor
