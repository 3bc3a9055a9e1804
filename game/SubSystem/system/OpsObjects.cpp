// Script objects: ending the task behind a Select, Gauge or InNumber object, and the two
// sub-dispatchers for window methods and map-character commands.
#include "game/SubSystem/map/CharaCommands.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/windows/WindowMethods.h"
#include "game/SubSystem/system/GameOps.h"

namespace {

// If GetSelectByStack yields no object, this opcode does nothing; either way the process goes on
// within the same tick.
OpResult EndSelect(CVelProcess& p, uint8_t) {
  if (auto object = GetSelectByStack(p)) object->EndTask();
  return OpResult::Continue;
}

OpResult EndGauge(CVelProcess& p, uint8_t) {
  if (auto object = GetGaugeByStack(p)) object->EndTask();
  return OpResult::Continue;
}

OpResult EndInNumber(CVelProcess& p, uint8_t) {
  if (auto object = GetInNumberByStack(p)) object->EndTask();
  return OpResult::Continue;
}

// The byte after the opcode picks the window method; when ExecWindowMethod returns false, the
// process's tick ends here instead of running on to the next opcode.
OpResult CallWindowMethod(CVelProcess& p, uint8_t) {
  return ExecWindowMethod(p, p.ReadU8()) ? OpResult::Continue : OpResult::EndTick;
}

OpResult CallCharaCommand(CVelProcess& p, uint8_t) {
  return ExecCharaCommand(p, p.ReadU8()) ? OpResult::Continue : OpResult::EndTick;
}

}  // namespace

// Binds five opcode slots of the dispatch table; the table must be large enough for every vrb
// index used here.
void RegisterObjectOps(OpHandler* table) {
  table[vrb::EndSelect] = &EndSelect;
  table[vrb::EndGauge] = &EndGauge;
  table[vrb::EndInNumber] = &EndInNumber;
  table[vrb::WindowMethod] = &CallWindowMethod;
  table[vrb::CharaCommand] = &CallCharaCommand;
}
