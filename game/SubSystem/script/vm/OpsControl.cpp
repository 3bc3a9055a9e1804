// Jumps, calls and returns, the yield, stack clean-up and the start of repeating parallel
// processes.
#include <list>

#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// pc := pc + offset, pc being the position after the operand (32-bit wrap-around; a target
// outside the code ends the process when it is reached).
void JumpBy(CVelProcess& p, uint32_t offset) {
  if (CallFrame* frame = p.GetCurrentFrame()) frame->pc += offset;
}

OpResult Jump(CVelProcess& p, uint8_t) {
  JumpBy(p, p.ReadU32());
  return OpResult::Continue;
}

OpResult JumpIfTrue(CVelProcess& p, uint8_t) {
  const uint32_t offset = p.ReadU32();
  if (p.GetBoolByStack()) JumpBy(p, offset);
  return OpResult::Continue;
}

OpResult JumpIfFalse(CVelProcess& p, uint8_t) {
  const uint32_t offset = p.ReadU32();
  if (!p.GetBoolByStack()) JumpBy(p, offset);
  return OpResult::Continue;
}

OpResult CallFunction(CVelProcess& p, uint8_t) {
  p.Call(p.ReadU32());
  return OpResult::Continue;
}

OpResult CallFromStack(CVelProcess& p, uint8_t) {
  p.Call(static_cast<uint32_t>(p.GetIntByStack()));
  return OpResult::Continue;
}

OpResult Return(CVelProcess& p, uint8_t) { return p.Return() ? OpResult::Continue : OpResult::EndTick; }

OpResult Yield(CVelProcess&, uint8_t) { return OpResult::EndTick; }

OpResult Drop(CVelProcess& p, uint8_t) {
  p.PopValues(p.ReadU8());
  return OpResult::Continue;
}

OpResult DropOne(CVelProcess& p, uint8_t) {
  p.Pop();
  return OpResult::Continue;
}

// Starts f as a repeating parallel process unless a live process already runs it. Its first
// tick runs at once, not exclusively (its run-now flag stays, so the exclusive gate never holds
// it); it repeats only when it is still alive after that tick.
void StartParallel(uint32_t function) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;
  std::list<boost::shared_ptr<CVelProcess>> running;
  manager->FindProcessesByFunction(static_cast<int>(function), running);
  if (!running.empty()) return;
  boost::shared_ptr<CTaskVelProcess> task = CTaskVelProcess::Start(function);
  task->RunFirstTick(false);
  if (const boost::shared_ptr<CVelProcess>& process = task->GetProcess()) process->SetRepeat(true);
  // A fatal error inside that tick stops this process's tick as well.
  if (manager->IsHalted()) throw ScriptHalt();
}

OpResult StartParallelInline(CVelProcess& p, uint8_t) {
  StartParallel(p.ReadU32());
  return OpResult::Continue;
}

OpResult StartParallelFromStack(CVelProcess& p, uint8_t) {
  StartParallel(static_cast<uint32_t>(p.GetIntByStack()));
  return OpResult::Continue;
}

}  // namespace

void RegisterControlOps(OpHandler* table) {
  table[vrb::Spawn] = &StartParallelInline;
  table[vrb::Jump] = &Jump;
  table[vrb::JumpIfTrue] = &JumpIfTrue;
  table[vrb::JumpIfFalse] = &JumpIfFalse;
  table[vrb::Call] = &CallFunction;
  table[vrb::Return] = &Return;
  table[vrb::DropN] = &Drop;
  table[vrb::Drop] = &DropOne;
  table[vrb::CallFromStack] = &CallFromStack;
  table[vrb::SpawnFromStack] = &StartParallelFromStack;
  table[vrb::Yield] = &Yield;
}
