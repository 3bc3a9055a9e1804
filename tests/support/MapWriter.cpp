/*
 * Builds test map and chip-set files byte by byte. The setters only record values, and Bytes()
 * lays them out in file order through a ByteWriter. Optional count bytes replace the written
 * counts while the data still follows the real sizes, so a file's counts can disagree with its
 * contents. The offset methods recompute the same layout arithmetically and hold only while they
 * match Bytes() field for field.
 */
#include "tests/support/MapWriter.h"

#include "tests/support/ByteWriter.h"

namespace QorTest {

MapFileWriter::MapFileWriter(int16_t width, int16_t height, int floors, int layers)
    : m_width(width), m_height(height) {
  // A zero or negative width or height gives floors with no data and empty layers, which Bytes()
  // still writes with their counts.
  const size_t cells = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  m_floors.resize(static_cast<size_t>(floors));
  for (Floor& floor : m_floors) {
    floor.data.assign(cells, 0);
    floor.layers.assign(static_cast<size_t>(layers), std::vector<MapCell>(cells));
  }
}

MapFileWriter& MapFileWriter::Header(uint16_t word1, uint16_t word2) {
  m_word1 = word1;
  m_word2 = word2;
  return *this;
}

MapFileWriter& MapFileWriter::Loop(int8_t flags) {
  m_loop = flags;
  return *this;
}

MapFileWriter& MapFileWriter::Entry(const std::string& text) {
  m_entries.push_back(text);
  return *this;
}

MapFileWriter& MapFileWriter::EntryCountByte(uint8_t count) {
  m_entryCountByte = count;
  return *this;
}

MapFileWriter& MapFileWriter::FloorCountByte(uint8_t count) {
  m_floorCountByte = count;
  return *this;
}

MapFileWriter& MapFileWriter::LayerCountByte(int floor, uint8_t count) {
  m_floors.at(static_cast<size_t>(floor)).layerCountByte = count;
  return *this;
}

MapFileWriter& MapFileWriter::FloorByte(int floor, int x, int y, uint8_t byte) {
  m_floors.at(static_cast<size_t>(floor)).data.at(static_cast<size_t>(y) * m_width + x) = byte;
  return *this;
}

MapFileWriter& MapFileWriter::Cell(int floor, int layer, int x, int y, MapCell cell) {
  m_floors.at(static_cast<size_t>(floor)).layers.at(static_cast<size_t>(layer)).at(static_cast<size_t>(y) * m_width + x) =
      cell;
  return *this;
}

MapFileWriter& MapFileWriter::Fill(int floor, int layer, MapCell cell) {
  for (MapCell& c : m_floors.at(static_cast<size_t>(floor)).layers.at(static_cast<size_t>(layer))) c = cell;
  return *this;
}

MapFileWriter& MapFileWriter::Trailing(const std::vector<uint8_t>& bytes) {
  m_trailing = bytes;
  return *this;
}

std::vector<uint8_t> MapFileWriter::Bytes() const {
  ByteWriter w;
  w.U16(m_word1).U16(m_word2).I16(m_width).I16(m_height).U8(static_cast<uint8_t>(m_loop));
  w.U8(m_entryCountByte ? *m_entryCountByte : static_cast<uint8_t>(m_entries.size()));
  // Each entry's text is followed by fixed filler values (three bytes, then four words), which
  // HeaderSize counts as 3 + 8.
  for (const std::string& text : m_entries) w.CString(text).U8(1).U8(2).U8(3).U16(4).U16(5).U16(6).U16(7);
  w.U8(m_floorCountByte ? *m_floorCountByte : static_cast<uint8_t>(m_floors.size()));
  for (const Floor& floor : m_floors) {
    w.U8(floor.layerCountByte ? *floor.layerCountByte : static_cast<uint8_t>(floor.layers.size()));
    w.Bytes(floor.data);
    for (const auto& layer : floor.layers) {
      for (const MapCell& cell : layer) w.U8(cell.chipFile).U8(cell.chipNumber).U16(cell.attribute);
    }
  }
  w.Bytes(m_trailing);
  return w.Data();
}

size_t MapFileWriter::HeaderSize() const {
  // Two words, width and height (2 bytes each), the loop byte and the entry count byte. Each entry
  // adds its text, its terminator and 11 filler bytes. The total is also where the floor count
  // byte lies.
  size_t size = 10;
  for (const std::string& text : m_entries) size += text.size() + 1 + 3 + 8;
  return size;
}

size_t MapFileWriter::FloorSize(int floor) const {
  const Floor& f = m_floors.at(static_cast<size_t>(floor));
  // One layer count byte, one data byte per cell, and 4 bytes per cell in each layer. Count
  // overrides leave this unchanged, since they change no data.
  return 1 + f.data.size() + f.layers.size() * f.data.size() * 4;
}

size_t MapFileWriter::FloorCountOffset() const { return HeaderSize(); }

size_t MapFileWriter::FloorBlockOffset(int floor) const {
  // This starts just past the floor count byte. Example: a 2 by 2 map with no entries and 3 floors
  // of 3 layers puts floor 0 at 11. Each floor is 1 + 4 + 3 * 16 = 53 bytes, so floor 1 starts at
  // 64.
  size_t offset = HeaderSize() + 1;
  for (int f = 0; f < floor; ++f) offset += FloorSize(f);
  return offset;
}

size_t MapFileWriter::CellOffset(int floor, int layer, int x, int y) const {
  const Floor& f = m_floors.at(static_cast<size_t>(floor));
  // This skips the floor's layer count byte and its data. In the example above, floor 0, layer 1,
  // x 1, y 0 lies at 11 + 1 + 4 + 16 + 4 = 36.
  return FloorBlockOffset(floor) + 1 + f.data.size() + static_cast<size_t>(layer) * f.data.size() * 4 +
         (static_cast<size_t>(y) * m_width + x) * 4;
}

ChipSetWriter& ChipSetWriter::Words(uint16_t word1, uint16_t word2) {
  m_word1 = word1;
  m_word2 = word2;
  return *this;
}

ChipSetWriter& ChipSetWriter::Image(const std::string& name) {
  m_images.push_back(name);
  return *this;
}

ChipSetWriter& ChipSetWriter::Record(size_t chip, ChipRecordBytes record) {
  m_records.emplace_back(chip, record);
  return *this;
}

ChipSetWriter& ChipSetWriter::Records(size_t from, size_t to, ChipRecordBytes record) {
  for (size_t chip = from; chip <= to; ++chip) m_records.emplace_back(chip, record);
  return *this;
}

std::vector<uint8_t> ChipSetWriter::Bytes() const {
  // Records start at ChipRecordBytes' defaults. Set ones are applied in call order, so a later
  // record for the same chip wins, and chips at or past RecordCount() are dropped.
  std::vector<ChipRecordBytes> records(RecordCount());
  for (const auto& [chip, record] : m_records) {
    if (chip < records.size()) records[chip] = record;
  }
  ByteWriter w;
  w.U16(m_word1).U16(m_word2).U8(static_cast<uint8_t>(m_images.size()));
  for (const std::string& name : m_images) w.CString(name);
  for (const ChipRecordBytes& r : records) {
    w.U8(static_cast<uint8_t>(r.priorityType)).U8(r.number).U8(r.blendType).U8(r.alpha).U8(r.passBits).U16(r.animationWait);
  }
  return w.Data();
}

size_t ChipSetWriter::RecordOffset(size_t chip) const {
  // Two words and the image count byte come first; each name then adds its bytes and a terminator,
  // and each record adds 7. With one image "a", chip 3 lies at 5 + 2 + 21 = 28.
  size_t offset = 5;
  for (const std::string& name : m_images) offset += name.size() + 1;
  return offset + chip * 7;
}

}  // namespace QorTest
