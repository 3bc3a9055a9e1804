// The map file reader: bytes in, plain data out. It loads nothing, makes no task and writes no
// log; the map task builds its run-time objects from what it returns (CTaskMap::ParseMap).
//
// File "NNNN.map" (little-endian): u16, u16 (any values), s16 width, s16 height, s8 loop flags
// (bit 0 wraps horizontally, bit 1 vertically), s8 N and N skipped entries (NUL-terminated text,
// u8 x 3, u16 x 4; N below 0 means none), s8 floor count, then per floor: s8 layer count, H rows
// of W floor-data bytes (value = b & 0x7F, passable when the top bit is clear), and per layer H
// rows of W cells (u8 chip file, u8 chip number, u16 attribute).
//
// A file that ends early keeps what was read before the end: a read past the end leaves its
// value as it was (the last value read), and the grids made so far stay with the cells they got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/SubSystem/map/Array2D.h"
#include "game/SubSystem/map/MapData.h"

// A line for the log, and how many chip sets had come into use before it was written.
struct MapFileNote {
  size_t chipSetsBefore = 0;
  std::string text;
};

struct MapFile {
  // False when the file ended before the data it must hold.
  bool complete = false;
  // 0 x 0 when the file ends before them or gives a negative size.
  int32_t width = 0;
  int32_t height = 0;
  int32_t loopFlags = 0;
  // Whether the reader came as far as the floors (the grids, possibly empty, exist).
  bool hasFloors = false;
  // Per floor, its layers; a layer the file never reached has no cells object (null).
  std::vector<std::vector<std::unique_ptr<Qor::CArray2D<CMapData>>>> floors;
  // Per floor, its floor data; null for a floor the file never reached.
  std::vector<std::unique_ptr<Qor::CArray2D<CFloorData>>> floorData;
  // The chip-set numbers in the order of their first use by a cell with a chip.
  std::vector<uint8_t> chipSets;
  // The log lines, in the order the reader met their causes.
  std::vector<MapFileNote> notes;
};

// Reads a map file's bytes (the map number only names the map in log lines).
MapFile ReadMapFile(const uint8_t* data, size_t size, int mapNumber);
