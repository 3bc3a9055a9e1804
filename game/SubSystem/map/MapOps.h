// The map's opcode family: the current map's number, its "shown" switches, chip numbers, the
// event in a cell and the map change. Installed into the interpreter's table by the game.
#pragma once

#include "game/SubSystem/script/vm/Interpreter.h"

void RegisterMapOps(OpHandler* table);

// Gives script windows the map's answers (the player's position, the map's size).
void InstallMapQueries();
