#include "game/SubSystem/map/TaskMap.h"

#include <boost/make_shared.hpp>
#include <cstdio>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapChipDraw.h"
#include "game/SubSystem/map/MapGraphics.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMapLayer.h"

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
  size_t Position() const { return m_pos; }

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

}  // namespace

boost::shared_ptr<CTaskMap> CTaskMap::Create(int mapNumber) { return NewTask<CTaskMap>(mapNumber); }

CTaskMap::CTaskMap(int mapNumber) : Qor::CTask(kPriority), m_mapNumber(mapNumber) {
  MapGraphics::PurgeTextureCache();
  LoadMap(mapNumber);
}

CTaskMap::~CTaskMap() = default;

std::string CTaskMap::MakeMapFileName(int mapNumber) {
  char text[32];
  std::snprintf(text, sizeof text, "0000%d.map", mapNumber);
  std::string name(text);
  return name.size() > 8 ? name.substr(name.size() - 8) : name;
}

bool CTaskMap::LoadMap(int mapNumber) {
  Qor::CFile file;
  if (!file.Open(Qor::MakePath(Qor::FolderKind::Map, MakeMapFileName(mapNumber)))) return false;
  return ParseMap(file.GetData(), file.GetSize());
}

bool CTaskMap::ParseMap(const uint8_t* data, size_t size) {
  const int mapNumber = m_mapNumber;
  MapReader in(data, size);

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
  m_width = static_cast<int16_t>(width);
  m_height = static_cast<int16_t>(height);
  if (m_width < 0 || m_height < 0) {
    Qor::DebugPrintf("Map %d: negative size %d x %d read as empty\n", mapNumber, m_width, m_height);
    m_width = 0;
    m_height = 0;
  }
  m_pixelWidth = m_width * kChipSize;
  m_pixelHeight = m_height * kChipSize;

  uint8_t byte = 0;
  in.Byte(byte);
  if (in.IsEOF()) return false;
  m_loopFlags = static_cast<int8_t>(byte);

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
  int floorCount = static_cast<int8_t>(byte);
  if (floorCount != 3) Qor::DebugPrintf(Qor::Texts::kFloorCountWrong);
  if (floorCount < 0) floorCount = 0;

  // Every grid of the map has width x height cells; a size the file cannot back is refused
  // before anything of that size is made.
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  if (floorCount > 0 && cells > kUnbackedCellLimit && cells > static_cast<int64_t>(in.Left())) {
    Qor::DebugPrintf("Map %d: %d x %d cells, but only %u bytes follow: not loaded\n", mapNumber, m_width, m_height,
                     static_cast<unsigned>(in.Left()));
    return false;
  }

  m_floors.assign(static_cast<size_t>(floorCount), Floor());
  m_chipSets = boost::make_shared<ChipSets>(kChipSetSlots);
  const int gridFloors = floorCount < kEventFloors ? floorCount : kEventFloors;
  for (int f = 0; f < gridFloors; ++f) {
    m_solidGrids.push_back(boost::make_shared<Qor::CArray2D<boost::weak_ptr<CTaskEventBase>>>(m_width, m_height));
    m_walkOnGrids.push_back(boost::make_shared<Qor::CArray2D<boost::weak_ptr<CTaskEventBase>>>(m_width, m_height));
  }
  m_floorData.assign(static_cast<size_t>(floorCount), FloorData());

  uint8_t chipFile = 0;
  uint8_t chipNumber = 0;
  uint16_t attribute = 0;
  for (int f = 0; f < floorCount; ++f) {
    // A floor block that lies wholly past the end of the file holds nothing to read.
    if (in.IsEOF() && f > 0) return false;
    in.Byte(byte);
    int layerCount = static_cast<int8_t>(byte);
    if (layerCount != 3) Qor::DebugPrintf(Qor::Texts::kLayerCountWrong);
    if (layerCount < 0) layerCount = 0;
    Floor& floor = m_floors[static_cast<size_t>(f)];
    floor.resize(static_cast<size_t>(layerCount));

    auto grid = boost::make_shared<Qor::CArray2D<CFloorData>>(m_width, m_height);
    m_floorData[static_cast<size_t>(f)] = grid;
    for (int32_t y = 0; y < grid->GetHeight(); ++y) {
      for (int32_t x = 0; x < grid->GetWidth(); ++x) {
        in.Byte(byte);
        CFloorData& cell = grid->At(x, y);
        cell.value = static_cast<uint16_t>(byte & 0x7F);
        cell.passable = (byte & 0x80) == 0 ? 1 : 0;
      }
    }

    for (int l = 0; l < layerCount; ++l) {
      auto layer = boost::make_shared<Qor::CArray2D<CMapData>>(m_width, m_height);
      floor[static_cast<size_t>(l)] = layer;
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
          if (cell.HasChip()) {
            boost::shared_ptr<CChipFile>& slot = (*m_chipSets)[chipFile];
            if (!slot) {
              slot = boost::make_shared<CChipFile>();
              char name[16];
              std::snprintf(name, sizeof name, "%04d.chip", static_cast<int>(chipFile));
              slot->Load(name);
            }
          }
        }
      }
    }
  }

  if (!in.IsEOF()) {
    Qor::DebugPrintf(Qor::Texts::kMapFileTrailingBytes);
  }

  // A map outside every system (nothing owns it) has nothing to draw it.
  boost::shared_ptr<CTaskMap> self = boost::static_pointer_cast<CTaskMap>(weak_from_this().lock());
  if (!self) return true;
  auto chipDraw = boost::make_shared<CMapChipDraw>(m_chipSets, self);
  m_layerTask = CTaskMapLayer::Create(self, chipDraw);
  return true;
}

// --- lookups ---------------------------------------------------------------------------------

int32_t CTaskMap::Mod(int32_t value, int32_t size) {
  if (size <= 0) return value;
  const int32_t r = value % size;
  return r < 0 ? r + size : r;
}

int32_t CTaskMap::WrapX(int32_t x) const { return LoopsX() ? Mod(x, m_width) : x; }
int32_t CTaskMap::WrapY(int32_t y) const { return LoopsY() ? Mod(y, m_height) : y; }

int CTaskMap::GetLayerCount(int floor) const {
  if (floor < 0 || floor >= GetFloorCount()) return 0;
  return static_cast<int>(m_floors[static_cast<size_t>(floor)].size());
}

const Qor::CArray2D<CMapData>* CTaskMap::GetLayer(int floor, int layer) const {
  if (layer < 0 || layer >= GetLayerCount(floor)) return nullptr;
  return m_floors[static_cast<size_t>(floor)][static_cast<size_t>(layer)].get();
}

const Qor::CArray2D<CFloorData>* CTaskMap::GetFloorData(int floor) const {
  if (floor < 0 || floor >= GetFloorCount()) return nullptr;
  return m_floorData[static_cast<size_t>(floor)].get();
}

const ChipRecord* CTaskMap::GetChipRecord(int floor, int x, int y, int layer) const {
  if (layer > 3) {
    Qor::DebugPrintf(Qor::Texts::kLayerValueWrong, layer);
    return nullptr;
  }
  const Qor::CArray2D<CMapData>* cells = GetLayer(floor, layer);
  if (cells == nullptr) return nullptr;
  x = WrapX(x);
  y = WrapY(y);
  if (!cells->Contains(x, y)) return nullptr;
  const CMapData& cell = cells->At(x, y);
  if (!cell.HasChip() || !m_chipSets) return nullptr;
  const boost::shared_ptr<CChipFile>& chipSet = (*m_chipSets)[cell.chipFile & 0xFF];
  return chipSet ? chipSet->GetRecord(cell.chipNumber) : nullptr;
}

int32_t CTaskMap::GetChipNumber(int x, int y, int floor, int layer) const {
  if (static_cast<unsigned>(floor) > 2) {
    for (int f = 2; f >= 0; --f) {
      const int32_t number = GetChipNumber(x, y, f, layer);
      if (number != -1) return number;
    }
    return -1;
  }
  if (static_cast<unsigned>(layer) > 2) {
    for (int l = 2; l >= 0; --l) {
      const int32_t number = GetChipNumber(x, y, floor, l);
      if (number != -1) return number;
    }
    return -1;
  }
  const ChipRecord* record = GetChipRecord(floor, x, y, layer);
  return record != nullptr ? static_cast<int32_t>(record->number) : -1;
}

bool CTaskMap::IsPassable(int x, int y, int floor, int direction) const {
  if (floor < 0 || floor >= GetFloorCount()) {
    Qor::DebugPrintf(Qor::Texts::kFloorPassCheckWrong, floor);
    return false;
  }
  if (direction < 0 || direction > 3) return false;
  for (int layer = GetLayerCount(floor) - 1; layer >= 0; --layer) {
    const ChipRecord* record = GetChipRecord(floor, x, y, layer);
    if (record == nullptr) continue;
    if ((record->passBits & (1u << (direction + 4))) != 0) continue;
    return (record->passBits & (1u << direction)) == 0;
  }
  return false;
}

namespace {

const CFloorData* FloorCell(const Qor::CArray2D<CFloorData>* data, int x, int y) {
  if (data == nullptr || data->GetWidth() <= 0 || data->GetHeight() <= 0) return nullptr;
  return &data->At(CTaskMap::Mod(x, data->GetWidth()), CTaskMap::Mod(y, data->GetHeight()));
}

}  // namespace

bool CTaskMap::IsFloorUpCell(int x, int y, int floor) const {
  const CFloorData* cell = FloorCell(GetFloorData(floor), x, y);
  return cell != nullptr && cell->value == 1;
}

bool CTaskMap::IsFloorDownCell(int x, int y, int floor) const {
  const CFloorData* cell = FloorCell(GetFloorData(floor), x, y);
  return cell != nullptr && cell->value == 2;
}

bool CTaskMap::IsFloorPassable(int x, int y, int floor) const {
  const CFloorData* cell = FloorCell(GetFloorData(floor), x, y);
  return cell != nullptr && cell->passable != 0;
}

bool CTaskMap::ResolveEventCell(int& floor, int& x, int& y) const {
  // The messages name the cell as it stood after wrapping.
  const int wx = WrapX(x);
  const int wy = WrapY(y);
  const int wf = floor;
  x = wx;
  y = wy;
  if (floor < 0 || floor > 2 || floor >= GetFloorCount()) {
    Qor::DebugPrintf(Qor::Texts::kFloorTooLarge, wx, wy, wf);
    floor = 0;
  }
  if (x < 0 || x >= m_width) {
    Qor::DebugPrintf(Qor::Texts::kXTooLarge, wx, wy, wf);
    x = 0;
  }
  if (y < 0 || y >= m_height) {
    Qor::DebugPrintf(Qor::Texts::kYTooLarge, wx, wy, wf);
    y = 0;
  }
  if (static_cast<size_t>(floor) >= m_solidGrids.size()) return false;
  return m_solidGrids[static_cast<size_t>(floor)]->Contains(x, y);
}

boost::shared_ptr<CTaskEventBase> CTaskMap::GetEventAt(int floor, int x, int y, bool walkOn) const {
  if (!ResolveEventCell(floor, x, y)) return {};
  return GetEventGrid(floor, walkOn)->At(x, y).lock();
}

void CTaskMap::SetEventAt(int floor, int x, int y, bool walkOn, const boost::weak_ptr<CTaskEventBase>& event) {
  if (!ResolveEventCell(floor, x, y)) return;
  GetEventGrid(floor, walkOn)->At(x, y) = event;
}
