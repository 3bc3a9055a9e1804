/*
 * Builds the interpreter's 256-entry opcode table once. Every slot starts as SkipOp, which does
 * nothing and continues, and each group's Register call overwrites its own opcodes.
 */
#include <array>

#include "game/SubSystem/script/Interpreter.h"

OpResult SkipOp(CVelProcess&, uint8_t) { return OpResult::Continue; }

namespace {

std::array<OpHandler, 256> BuildTable() {
  std::array<OpHandler, 256> table;
  table.fill(&SkipOp);
  RegisterArithmeticOps(table.data());
  RegisterStringOps(table.data());
  // A later group overwrites an earlier one's slot if both register the same opcode.
  RegisterControlOps(table.data());
  RegisterLocalOps(table.data());
  RegisterVariableOps(table.data());
  RegisterAssignmentOps(table.data());
  RegisterDebugOps(table.data());
  RegisterSystemOps(table.data());
  RegisterFileOps(table.data());
  RegisterSaveOps(table.data());
  RegisterObjectOps(table.data());
  RegisterMapOps(table.data());
  return table;
}

}  // namespace

const OpHandler* GetOpHandlers() {
  // Built on the first call only, then shared by every caller.
  static const std::array<OpHandler, 256> table = BuildTable();
  return table.data();
}
