// The demo game's pictures, all drawn here from shapes: the chip sheet of the maps, the
// animated water, the characters' walking sheets and the rule images of the dissolves.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/Canvas.h"

namespace Demo {

// The 32 x 32 blocks of the chip sheet, eight to a row in this order.
enum class Block : int {
  Grass,
  Flowers,
  Path,
  Sand,
  StoneWall,
  Roof,
  HouseWall,
  CaveMouth,
  Fence,
  Rock,
  Bush,
  Bridge,
  TreeTrunk,
  TreeCrown,  // the leaves above a trunk, which cover the characters behind the tree
  ShrineFloor,
  Pillar,
  CircleOnTiles,
  CircleOnGrass,
  Count
};

// 256 x 256: the blocks above, the rest transparent.
Canvas ChipSheet();
// Three frames of animated water side by side, each 96 x 96 (a grid of 3 x 3 blocks).
Canvas WaterFrames();

enum class Figure { Hero, Villager, Girl, Cat, Slime, Sage, Ghost };
// 96 x 128: three walking patterns (columns) for each facing (rows up, right, down, left).
Canvas CharacterSheet(Figure figure);

// A 640 x 480 grey picture whose blue channel orders a dissolve (low values go first):
// 1 opens from the centre, 2 sweeps in diagonal blinds.
std::vector<uint8_t> RuleImageBmp(int number);

}  // namespace Demo
