#include "game/SubSystem/map/MapFile.h"

#include <cstdarg>
#include <cstdio>

#include "game/Core/SystemTexts.h"

namespace {

// A map whose size the file cannot back (its cells need more bytes than are left) is still
// loaded up to this many cells, so that a short file keeps what it holds.
constexpr int64_t kUnbackedCellLimit = 65536;

// The map file's bytes. Past the end a read leaves its value as it was (the last value read),
// as the loader expects of a short file.
class MapReader {
public:
  MapReader(const uint8_t* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

  bool IsEOF() const { return m_pos >= m_size; }
  size_t Left() const { return m_size - m_pos; }

  void Byte(uint8_t& out) {
    if (m_pos < m_size) out = m_data[m_pos++];
  }
  void Word(uint16_t& out) {
    if (m_pos >= m_size) return;
    // A word cut by the end fills its low byte only.
    uint16_t value = m_data[m_pos++];
    if (m_pos < m_size) value = static_cast<uint16_t>(value | (m_data[m_pos++] << 8));
    else value = static_cast<uint16_t>((out & 0xFF00) | value);
    out = value;
  }
  void SkipString() {
    while (m_pos < m_size && m_data[m_pos] != 0) ++m_pos;
    if (m_pos < m_size) ++m_pos;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

uint32_t NormaliseAttribute(uint32_t attribute) {
  if (attribute == 0xFFFF) return attribute;
  const uint32_t digit = attribute & 15;
  if (((attribute >> 4) & 15) == digit && ((attribute >> 8) & 15) == digit && ((attribute >> 12) & 15) == digit) {
    return kWholeBlockAttribute | digit;
  }
  return attribute;
}

void Note(MapFile& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Note(MapFile& out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out.notes.push_back(MapFileNote{out.chipSets.size(), text});
}

// Everything up to the floors; false when the file ends first.
bool ReadHead(MapReader& in, MapFile& out, int mapNumber, uint8_t& byte, int& floorCount) {
  uint16_t word = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  in.Word(word);
  if (in.IsEOF()) return false;
  in.Word(word);
  if (in.IsEOF()) return false;
  in.Word(width);
  if (in.IsEOF()) return false;
  in.Word(height);
  if (in.IsEOF()) return false;
  out.width = static_cast<int16_t>(width);
  out.height = static_cast<int16_t>(height);
  if (out.width < 0 || out.height < 0) {
    Note(out, "Map %d: negative size %d x %d read as empty\n", mapNumber, out.width, out.height);
    out.width = 0;
    out.height = 0;
  }

  in.Byte(byte);
  if (in.IsEOF()) return false;
  out.loopFlags = static_cast<int8_t>(byte);

  in.Byte(byte);
  const int entries = static_cast<int8_t>(byte);
  for (int i = 0; i < entries; ++i) {
    in.SkipString();
    if (in.IsEOF()) return false;
    for (int n = 0; n < 3; ++n) {
      in.Byte(byte);
      if (in.IsEOF()) return false;
    }
    for (int n = 0; n < 4; ++n) {
      in.Word(word);
      if (in.IsEOF()) return false;
    }
  }

  in.Byte(byte);
  floorCount = static_cast<int8_t>(byte);
  if (floorCount != 3) Note(out, "%s", Qor::Texts::kFloorCountWrong);
  if (floorCount < 0) floorCount = 0;

  // Every grid of the map has width x height cells; a size the file cannot back is refused
  // before anything of that size is made.
  const int64_t cells = static_cast<int64_t>(out.width) * out.height;
  if (floorCount > 0 && cells > kUnbackedCellLimit && cells > static_cast<int64_t>(in.Left())) {
    Note(out, "Map %d: %d x %d cells, but only %u bytes follow: not loaded\n", mapNumber, out.width, out.height,
         static_cast<unsigned>(in.Left()));
    return false;
  }
  return true;
}

// The floors; false when the file ends before the last cell.
bool ReadFloors(MapReader& in, MapFile& out, uint8_t& byte, int floorCount) {
  out.hasFloors = true;
  out.floors.resize(static_cast<size_t>(floorCount));
  out.floorData.resize(static_cast<size_t>(floorCount));

  bool used[256] = {};
  uint8_t chipFile = 0;
  uint8_t chipNumber = 0;
  uint16_t attribute = 0;
  for (int f = 0; f < floorCount; ++f) {
    // A floor block that lies wholly past the end of the file holds nothing to read.
    if (in.IsEOF() && f > 0) return false;
    in.Byte(byte);
    int layerCount = static_cast<int8_t>(byte);
    if (layerCount != 3) Note(out, "%s", Qor::Texts::kLayerCountWrong);
    if (layerCount < 0) layerCount = 0;
    auto& floor = out.floors[static_cast<size_t>(f)];
    floor.resize(static_cast<size_t>(layerCount));

    auto& data = out.floorData[static_cast<size_t>(f)];
    data = std::make_unique<Qor::CArray2D<CFloorData>>(out.width, out.height);
    for (int32_t y = 0; y < data->GetHeight(); ++y) {
      for (int32_t x = 0; x < data->GetWidth(); ++x) {
        in.Byte(byte);
        CFloorData& cell = data->At(x, y);
        cell.value = static_cast<uint16_t>(byte & 0x7F);
        cell.passable = (byte & 0x80) == 0 ? 1 : 0;
      }
    }

    for (int l = 0; l < layerCount; ++l) {
      auto& layer = floor[static_cast<size_t>(l)];
      layer = std::make_unique<Qor::CArray2D<CMapData>>(out.width, out.height);
      for (int32_t y = 0; y < layer->GetHeight(); ++y) {
        for (int32_t x = 0; x < layer->GetWidth(); ++x) {
          CMapData& cell = layer->At(x, y);
          in.Byte(chipFile);
          cell.chipFile = chipFile;
          if (in.IsEOF()) return false;
          in.Byte(chipNumber);
          cell.chipNumber = chipNumber;
          if (in.IsEOF()) return false;
          in.Word(attribute);
          cell.attribute = NormaliseAttribute(attribute);
          if (cell.HasChip() && !used[chipFile]) {
            used[chipFile] = true;
            out.chipSets.push_back(chipFile);
          }
        }
      }
    }
  }
  return true;
}

}  // namespace

MapFile ReadMapFile(const uint8_t* data, size_t size, int mapNumber) {
  MapFile out;
  MapReader in(data, size);
  uint8_t byte = 0;  // shared by the reads of single bytes: a read past the end keeps the last
  int floorCount = 0;
  if (!ReadHead(in, out, mapNumber, byte, floorCount)) return out;
  if (!ReadFloors(in, out, byte, floorCount)) return out;
  if (!in.IsEOF()) {
    Note(out, "%s", Qor::Texts::kMapFileTrailingBytes);
  }
  out.complete = true;
  return out;
}
