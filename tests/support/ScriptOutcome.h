// What a script run leaves that a player, a save or the log can see, for comparing two runs of
// the same script: the global variables, each live process's record with its frames' pcs and its
// stack size, the log and the halt.
#pragma once

#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace QorTest {

struct ScriptOutcome {
  std::string globals;
  std::string processes;
  std::string log;
  bool halted = false;
  bool operator==(const ScriptOutcome&) const = default;
};

// The outcome of the manager's run so far, with the log text read by the caller.
inline ScriptOutcome CaptureOutcome(CScriptManager& manager, std::string log) {
  auto bytes = [](const Qor::CSaveStream& stream) {
    return std::string(stream.GetData().begin(), stream.GetData().end());
  };
  ScriptOutcome out;
  Qor::CSaveStream globals;
  if (CVelVariable* block = manager.GetGlobalVariables()) block->Serialize(globals, true);
  out.globals = bytes(globals);
  // Ids are given in order from 1; a run that starts thousands of processes is cut here.
  for (uint32_t id = 1; id <= manager.GetProcessCounter() && id < 1000; ++id) {
    boost::shared_ptr<CVelProcess> process = manager.FindProcess(static_cast<int>(id));
    if (!process) continue;
    Qor::CSaveStream record;
    process->Serialize(record);
    out.processes += "process " + std::to_string(id) + ": " + bytes(record);
    for (const CallFrame& frame : process->GetFrames()) out.processes += " pc " + std::to_string(frame.pc);
    out.processes += " stack " + std::to_string(process->GetStack().size()) + "\n";
  }
  out.log = std::move(log);
  out.halted = manager.IsHalted();
  return out;
}

}  // namespace QorTest
