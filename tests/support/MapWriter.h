// Writers of map files (".map") and chip-set files (".chip") for tests.
//
// Map file: u16 u16, s16 width, s16 height, s8 loop flags, s8 entry count and the entries
// (text, u8 x 3, u16 x 4), s8 floor count, then per floor: s8 layer count, height rows of width
// floor-data bytes, and per layer height rows of width cells (u8 chip file, u8 chip number, u16
// attribute).
//
// Chip set: u16 0, u16 1, u8 image count N, N NUL-terminated names, N + 223 records of 7 bytes
// (s8 priority type, u8 number, u8 blend type, u8 alpha, u8 pass bits, u16 animation wait).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QorTest {

struct MapCell {
  uint8_t chipFile = 255;  // 255 (or 127): no chip
  uint8_t chipNumber = 0;
  uint16_t attribute = 0;
};

class MapFileWriter {
public:
  // Every cell starts without a chip and every floor-data byte at 0 (passable, value 0).
  MapFileWriter(int16_t width, int16_t height, int floors = 3, int layers = 3);

  MapFileWriter& Header(uint16_t word1, uint16_t word2);
  MapFileWriter& Loop(int8_t flags);
  // A skipped entry of the header.
  MapFileWriter& Entry(const std::string& text);
  // Bytes written in place of the counts (the data written still follows the real sizes).
  MapFileWriter& EntryCountByte(uint8_t count);
  MapFileWriter& FloorCountByte(uint8_t count);
  MapFileWriter& LayerCountByte(int floor, uint8_t count);
  MapFileWriter& FloorByte(int floor, int x, int y, uint8_t byte);
  MapFileWriter& Cell(int floor, int layer, int x, int y, MapCell cell);
  MapFileWriter& Fill(int floor, int layer, MapCell cell);
  MapFileWriter& Trailing(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> Bytes() const;
  // Offsets into Bytes() (for cutting the file at a checkpoint).
  size_t FloorCountOffset() const;
  size_t FloorBlockOffset(int floor) const;
  size_t CellOffset(int floor, int layer, int x, int y) const;

private:
  struct Floor {
    std::optional<uint8_t> layerCountByte;
    std::vector<uint8_t> data;
    std::vector<std::vector<MapCell>> layers;
  };
  size_t HeaderSize() const;
  size_t FloorSize(int floor) const;

  int16_t m_width;
  int16_t m_height;
  uint16_t m_word1 = 1;
  uint16_t m_word2 = 0;
  int8_t m_loop = 0;
  std::vector<std::string> m_entries;
  std::optional<uint8_t> m_entryCountByte;
  std::optional<uint8_t> m_floorCountByte;
  std::vector<Floor> m_floors;
  std::vector<uint8_t> m_trailing;
};

struct ChipRecordBytes {
  int8_t priorityType = 0;
  uint8_t number = 0;
  uint8_t blendType = 0;
  uint8_t alpha = 255;
  uint8_t passBits = 0;
  uint16_t animationWait = 0;
};

class ChipSetWriter {
public:
  ChipSetWriter& Words(uint16_t word1, uint16_t word2);
  // An image name (empty: no image). The record count follows the image count.
  ChipSetWriter& Image(const std::string& name);
  ChipSetWriter& Record(size_t chip, ChipRecordBytes record);
  // Every record from..to (inclusive).
  ChipSetWriter& Records(size_t from, size_t to, ChipRecordBytes record);

  size_t RecordCount() const { return m_images.size() + 223; }
  std::vector<uint8_t> Bytes() const;
  // Offset of a record in Bytes().
  size_t RecordOffset(size_t chip) const;

private:
  uint16_t m_word1 = 0;
  uint16_t m_word2 = 1;
  std::vector<std::string> m_images;
  std::vector<std::pair<size_t, ChipRecordBytes>> m_records;
};

}  // namespace QorTest
