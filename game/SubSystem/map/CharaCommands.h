// Map-character commands: opcode 241 followed by a command number reads and changes a map
// event and its character. The script pushes the event number first, then the operands; a
// reading command pushes exactly one value. The result tells whether the tick goes on.
#pragma once

#include <cstdint>

class CVelProcess;

bool ExecCharaCommand(CVelProcess& process, uint8_t command);
