// The demo's one chip set (file 0000.chip): chip 0 is the animated water, the others are the
// blocks of the chip sheet; and the letters of the maps' text art, each a tile of one or two
// chips.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/demo/Pictures.h"

namespace Demo {

constexpr uint8_t kChipSetFile = 0;
constexpr uint8_t kWaterChip = 0;
// The chip number of a block of the sheet (it follows the one animated chip).
constexpr uint8_t SheetChip(Block block) { return static_cast<uint8_t>(1 + static_cast<int>(block)); }

// What one letter of a map's text art puts into its cell.
struct Tile {
  uint8_t ground;                 // chip on layer 0
  std::optional<uint8_t> over;    // chip on layer 1 (a bridge over the water)
  bool tree = false;              // also puts the tree's crown on layer 2 of the cell above
  bool eventsKeepOut = false;     // walking map events may not enter (the player may)
};

// The tile of a letter:
//   .  grass        ,  flowers      :  path        s  sand        ~  water       =  bridge
//   #  stone wall   R  roof         H  house wall  C  cave mouth  f  fence       o  rock
//   b  bush         T  tree         S  shrine tiles  P  pillar    M  magic circle on tiles
//   m  magic circle on grass
// Throws std::invalid_argument for any other letter.
Tile TileOf(char letter);

// Whether a chip blocks the player.
bool IsBlocking(uint8_t chip);

// The chip set file: the water animation and the sheet, and a record per chip (blocking
// chips block all four directions; the tree crown covers the characters behind the tree and
// leaves the way to the chips below it).
std::vector<uint8_t> ChipSetFile();

// Picture names, relative to the game folder.
inline constexpr const char* kWaterPicture = "img/water.bmp";
inline constexpr const char* kSheetPicture = "img/chips.bmp";

}  // namespace Demo
