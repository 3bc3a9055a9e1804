// The interpreter's opcode table. Every byte value selects a handler; a handler reads its inline
// operands at the current frame's pc, works on the process's value stack and says whether the
// tick goes on. Unassigned bytes are skipped without operands.
//
// The handlers live in one file per opcode family; each family fills its entries of the table.
#pragma once

#include <cstdint>

class CVelProcess;

enum class OpResult : uint8_t { Continue, EndTick };

using OpHandler = OpResult (*)(CVelProcess& process, uint8_t op);

// The table of 256 handlers: the families below, which know no game, fill it on first use; the
// game's families (windows, map characters, maps, the outside world, saves) install themselves
// from above through InstallOps before a script runs.
const OpHandler* GetOpHandlers();
void InstallOps(void (*family)(OpHandler* table));

// Opcode families of the virtual machine.
void RegisterArithmeticOps(OpHandler* table);   // integer and boolean operators, shifts, random
void RegisterStringOps(OpHandler* table);       // string comparison, concatenation, wide-character functions, Format
void RegisterControlOps(OpHandler* table);      // jumps, calls, returns, yield, stack clean-up, parallel processes
void RegisterLocalOps(OpHandler* table);        // local declarations
void RegisterVariableOps(OpHandler* table);     // constants, literals, variable values and references
void RegisterAssignmentOps(OpHandler* table);   // assignments, list assignments, array size and resize, class ids
void RegisterDebugOps(OpHandler* table);        // debug timer and trace

// Shared by the families: a handler that does nothing (unassigned bytes).
OpResult SkipOp(CVelProcess& process, uint8_t op);
