// The game's opcode families, which reach beyond the virtual machine: the outside world, files,
// saves, script objects (windows and map characters) and maps. The script library knows none of
// them; the game installs them into the interpreter's table before any script runs.
#pragma once

#include "game/SubSystem/script/vm/Interpreter.h"

void RegisterSystemOps(OpHandler* table);  // requests, hooks, exclusivity, and the outside-world operations
void RegisterFileOps(OpHandler* table);    // files under the program folder, database tables
void RegisterSaveOps(OpHandler* table);    // saving, loading, the shared variable file
void RegisterObjectOps(OpHandler* table);  // script objects' tasks, window methods, map-character commands

// Installs the game's families after the machine's own, in this order, and the map's answers to
// script windows; later calls change nothing.
void InstallGameOps();
