// The demo game: three small maps (a village, a forest and a shrine) with a player who walks
// with the arrow keys and talks with the first button (Z by default), characters that walk
// about and react when talked to, and ways between the maps behind every kind of screen
// transition. WriteDemoGame writes the whole game folder: the settings, the compiled scripts,
// the maps with their chip set, and the pictures, all made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Script.h"

namespace Demo {

constexpr int32_t kVillage = 1;
constexpr int32_t kForest = 2;
constexpr int32_t kShrine = 3;

// A way off a map: a walk-on event on the cell (x, y) of the map that moves the player to the
// destination as soon as the player steps onto it (facing `approach`).
struct Exit {
  int32_t map = 0;
  int32_t x = 0;
  int32_t y = 0;
  Facing approach = kUp;
  Destination to;
};

// Every exit of the game.
const std::vector<Exit>& Exits();
// Where the game begins.
Destination Start();

// Writes the game into a folder (made when missing). Throws std::runtime_error when a file
// cannot be written or the maps and their characters do not fit together.
void WriteDemoGame(const std::string& folder);

}  // namespace Demo
