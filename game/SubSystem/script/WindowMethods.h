// Window methods: opcode 240 followed by a method number acts on a script window. The script
// pushes the window object, then the method's arguments; a method with a result pushes exactly
// one value. The result tells whether the tick goes on (false only when Wait must wait).
#pragma once

#include <cstdint>

class CVelProcess;

inline constexpr uint8_t kWindowMethodCount = 60;

bool ExecWindowMethod(CVelProcess& process, uint8_t method);

// The variable index of the class value on top of the stack, without popping it: 0 for an empty
// stack, the index of a reference (a reference of another type is logged first), -1 for an int
// and for any other kind (logged).
int GetClassID(CVelProcess& process);
