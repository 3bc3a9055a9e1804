// The debug timer and the debug trace (kept by the script manager in debug mode only).
#include <cstdio>

#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/Core/SteadyClock.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// Does nothing when no script manager exists, so debug opcodes are harmless outside a running
// manager.
void Trace(const std::string& text) {
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->DebugTrace(text);
}

// A timer start of 0 means not yet started and prints the begin marker. Each later use prints the
// milliseconds since the previous use and restarts from now. For example, a start of 1000 and a
// now of 1250 give "time:250".
OpResult DebugTimer(CVelProcess& p, uint8_t) {
  const uint32_t now = Qor::SteadyMilliseconds();
  if (p.GetTimerStart() == 0) {
    Trace("---begin timer----\r\n");
  } else {
    char text[32];
    // Unsigned subtraction before the cast keeps the difference right across a wrap of the
    // millisecond counter.
    std::snprintf(text, sizeof text, "time:%d\r\n", static_cast<int32_t>(now - p.GetTimerStart()));
    Trace(text);
  }
  p.SetTimerStart(now);
  return OpResult::Continue;
}

OpResult DebugPrint(CVelProcess& p, uint8_t) {
  VelString text = p.GetStringByStack();
  Trace(*text + "\r\n");
  return OpResult::Continue;
}

}  // namespace

void RegisterDebugOps(OpHandler* table) {
  table[vrb::Timer] = &DebugTimer;
  table[vrb::DebugPrint] = &DebugPrint;
}
