// The cells of a map: one chip cell of one layer (CMapData) and one cell of a floor's data
// (CFloorData).
#pragma once

#include <cstdint>

// One chip cell of one layer.
struct CMapData {
  // The chip set's file number 0..255; a value whose low seven bits are all set (127, 255) means
  // no chip here.
  uint32_t chipFile = 0;
  // The chip's index in that chip set.
  uint32_t chipNumber = 0;
  // How the 32 x 32 cell is put together from an animated chip's blocks: a 16-bit code of four
  // 4-bit block numbers (top-left, top-right, bottom-left, bottom-right from the high digit
  // down), or 0x10000 | n for one whole block n.
  uint32_t attribute = 0;

  bool HasChip() const { return (chipFile & 0x7F) != 0x7F; }
};

// One cell of a floor's data.
struct CFloorData {
  // 0..127: 1 marks a floor-up cell, 2 a floor-down cell; other values mean nothing here.
  uint16_t value = 0;
  // 1 when events other than the player may enter the cell.
  uint8_t passable = 0;
};

// The value given to a whole-block attribute.
inline constexpr uint32_t kWholeBlockAttribute = 0x10000;
