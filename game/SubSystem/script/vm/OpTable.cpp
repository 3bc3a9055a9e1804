/*
 * Builds the 256-entry opcode table once, through a function-local static. Every entry starts as
 * SkipOp, then the VM families overwrite theirs in order, so a later family wins on a shared byte.
 */
#include <array>

#include "game/SubSystem/script/vm/Interpreter.h"

OpResult SkipOp(CVelProcess&, uint8_t) { return OpResult::Continue; }

namespace {

std::array<OpHandler, 256> BuildTable() {
  std::array<OpHandler, 256> table;
  table.fill(&SkipOp);
  RegisterArithmeticOps(table.data());
  RegisterStringOps(table.data());
  RegisterControlOps(table.data());
  RegisterLocalOps(table.data());
  RegisterVariableOps(table.data());
  RegisterAssignmentOps(table.data());
  RegisterDebugOps(table.data());
  return table;
}

std::array<OpHandler, 256>& Table() {
  static std::array<OpHandler, 256> table = BuildTable();
  return table;
}

}  // namespace

const OpHandler* GetOpHandlers() { return Table().data(); }

// The game families write into the same static table that GetOpHandlers returns.
void InstallOps(void (*family)(OpHandler* table)) { family(Table().data()); }
