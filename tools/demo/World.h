// The demo's maps as a game author writes them: text art (one letter per cell, see TileOf in
// ChipSet.h), the characters that live there, and (in Exits) the ways between the maps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/demo/Pictures.h"
#include "tools/demo/Script.h"

namespace Demo {

// A map event with a character.
struct Character {
  enum class Walk { Stand, Wander, Patrol };

  std::string name;  // for the reader; the game knows events by number
  int32_t x = 0;
  int32_t y = 0;
  Figure figure = Figure::Villager;
  int32_t speedTenths = 20;  // pixels per frame, in tenths
  int32_t alpha = 255;
  Walk walk = Walk::Stand;
  int32_t patrolX = 0;  // Patrol: walks to this column of its row and back
  // Script run when the map is entered, after the character has its picture (may be empty).
  std::function<void(VrbFunction&)> onStart;
  // Script run when the player talks to it; its walking pauses meanwhile.
  std::function<void(VrbFunction&)> onTalk;
};

struct MapDesign {
  int32_t number = 0;
  std::string name;
  std::vector<std::string> art;  // rows of equal length
  std::vector<Character> characters;
  int16_t mapInts = 0;  // map variables the scripts use
};

const std::vector<MapDesign>& Maps();

// The picture file of a figure, relative to the game folder.
std::string PictureOf(Figure figure);

}  // namespace Demo
