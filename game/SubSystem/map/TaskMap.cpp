/*
 * Builds the current map from what ReadMapFile returns and answers lookups on it. The constructor
 * purges the texture cache and loads the file. ParseMap takes the size, loop flags, layers and
 * floor data, makes a solid and a walk-on event grid for each of the first three floors, fills
 * chip-set slots by the file byte that names them, and makes the layer task only when a system
 * owns the map. Chip lookups go through GetChipRecord, which wraps looping axes. Event-grid reads
 * and writes go through ResolveEventCell, which logs bad cells and moves them to 0.
 */
#include "game/SubSystem/map/TaskMap.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapChipDraw.h"
#include "game/SubSystem/map/MapFile.h"
#include "game/SubSystem/map/MapGraphics.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMapLayer.h"
#include "game/Core/TaskOwner.h"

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
  // Keeps the last 8 characters, so only the last four digits survive: 12 gives "000012.map", cut
  // to "0012.map"; 12345 gives "2345.map".
  return name.size() > 8 ? name.substr(name.size() - 8) : name;
}

bool CTaskMap::LoadMap(int mapNumber) {
  Qor::CFile file;
  if (!file.Open(Qor::MakePath(Qor::FolderKind::Map, MakeMapFileName(mapNumber)))) return false;
  return ParseMap(file.GetData(), file.GetSize());
}

bool CTaskMap::ParseMap(const uint8_t* data, size_t size) {
  MapFile file = ReadMapFile(data, size, m_mapNumber);

  m_width = file.width;
  m_height = file.height;
  m_pixelWidth = m_width * kChipSize;
  m_pixelHeight = m_height * kChipSize;
  m_loopFlags = file.loopFlags;
  // A file without floors leaves every grid empty and the chip-set table null, so GetFloorCount is
  // 0.
  if (file.hasFloors) {
    const size_t floorCount = file.floors.size();
    m_chipSets = boost::make_shared<ChipSets>(kChipSetSlots);
    // Floors beyond the third keep their layers and floor data but get no event grids, so
    // ResolveEventCell reports no grid for them.
    const size_t gridFloors = std::min<size_t>(floorCount, kEventFloors);
    for (size_t f = 0; f < gridFloors; ++f) {
      m_solidGrids.push_back(boost::make_shared<Qor::CArray2D<boost::weak_ptr<CTaskEventBase>>>(m_width, m_height));
      m_walkOnGrids.push_back(boost::make_shared<Qor::CArray2D<boost::weak_ptr<CTaskEventBase>>>(m_width, m_height));
    }
    m_floors.resize(floorCount);
    m_floorData.resize(floorCount);
    for (size_t f = 0; f < floorCount; ++f) {
      for (auto& layer : file.floors[f]) m_floors[f].push_back(Layer(std::move(layer)));
      m_floorData[f] = FloorData(std::move(file.floorData[f]));
    }
  }

  // The chip sets load in the order the cells first use them, and the reader's log lines come
  // out between them where it met their causes.
  auto note = file.notes.begin();
  // Prints notes in their stored order, moving the shared iterator so each note prints once; a
  // note is held until at least its count of chip sets has loaded, and every later note waits
  // behind it.
  auto printNotes = [&](size_t chipSetsBefore) {
    for (; note != file.notes.end() && note->chipSetsBefore <= chipSetsBefore; ++note)
      Qor::DebugPrintf("%s", note->text.c_str());
  };
  for (size_t i = 0; i < file.chipSets.size(); ++i) {
    printNotes(i);
    // The slot index is one byte, so it always falls within the 256 slots.
    const uint8_t chipFile = file.chipSets[i];
    auto chipSet = boost::make_shared<CChipFile>();
    (*m_chipSets)[chipFile] = chipSet;
    char name[16];
    std::snprintf(name, sizeof name, "%04d.chip", static_cast<int>(chipFile));
    chipSet->Load(name);
  }
  printNotes(file.chipSets.size());
  // The chip sets are loaded and all notes printed even when the data ends early; only then is
  // false returned.
  if (!file.complete) return false;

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
  // A size of 0 or less returns the value unchanged; otherwise negatives wrap, e.g. Mod(-1, 10):
  // -1 % 10 is -1, plus 10 gives 9.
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
  // Only layers above 3 are logged; a negative layer, or 3 on a floor with three layers, returns
  // null quietly through GetLayer.
  if (layer > 3) {
    // "階の値が不正です。%1%が来ました。"
    Qor::DebugPrintf(Qor::Texts::kLayerValueWrong, layer);
    return nullptr;
  }
  const Qor::CArray2D<CMapData>* cells = GetLayer(floor, layer);
  if (cells == nullptr) return nullptr;
  x = WrapX(x);
  y = WrapY(y);
  // On a non-looping axis a coordinate outside the map stays as it is and fails here.
  if (!cells->Contains(x, y)) return nullptr;
  const CMapData& cell = cells->At(x, y);
  if (!cell.HasChip() || !m_chipSets) return nullptr;
  // Masked to one byte to match the 256 slots; an empty slot gives null.
  const boost::shared_ptr<CChipFile>& chipSet = (*m_chipSets)[cell.chipFile & 0xFF];
  return chipSet ? chipSet->GetRecord(cell.chipNumber) : nullptr;
}

int32_t CTaskMap::GetChipNumber(int x, int y, int floor, int layer) const {
  // The unsigned cast makes negatives huge, so -1 counts as outside 0..2. (-1, -1) tries floor 2
  // with layer -1, which tries layers 2, 1, 0, then floor 1, and so on.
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
    // "%d階の通貨判定をしようとしました。"
    Qor::DebugPrintf(Qor::Texts::kFloorPassCheckWrong, floor);
    return false;
  }
  if (direction < 0 || direction > 3) return false;
  // Scans from the top layer down; cells without a chip record are skipped.
  for (int layer = GetLayerCount(floor) - 1; layer >= 0; --layer) {
    const ChipRecord* record = GetChipRecord(floor, x, y, layer);
    if (record == nullptr) continue;
    // The chip's bit direction+4 means it leaves the decision to the layer below. Otherwise bit
    // direction blocks: for direction 2, bit 6 is tested first, then bit 2.
    if ((record->passBits & (1u << (direction + 4))) != 0) continue;
    return (record->passBits & (1u << direction)) == 0;
  }
  // No chip that decides means the cell cannot be passed.
  return false;
}

namespace {

const CFloorData* FloorCell(const Qor::CArray2D<CFloorData>* data, int x, int y) {
  if (data == nullptr || data->GetWidth() <= 0 || data->GetHeight() <= 0) return nullptr;
  // Floor data always wraps on both axes, whatever the map's loop flags.
  return &data->At(CTaskMap::Mod(x, data->GetWidth()), CTaskMap::Mod(y, data->GetHeight()));
}

}  // namespace

bool CTaskMap::IsFloorUpCell(int x, int y, int floor) const {
  const CFloorData* cell = FloorCell(GetFloorData(floor), x, y);
  // Floor-data value 1 marks a floor-up cell, 2 a floor-down cell.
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
  // A floor above 2, or beyond the floors read, falls back to 0. The messages give the wrapped x
  // and y and the floor as asked.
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
  // A map read without floors has no grids, so even floor 0 fails here.
  if (static_cast<size_t>(floor) >= m_solidGrids.size()) return false;
  return m_solidGrids[static_cast<size_t>(floor)]->Contains(x, y);
}

boost::shared_ptr<CTaskEventBase> CTaskMap::GetEventAt(int floor, int x, int y, bool walkOn) const {
  if (!ResolveEventCell(floor, x, y)) return {};
  return GetEventGrid(floor, walkOn)->At(x, y).lock();
}

void CTaskMap::SetEventAt(int floor, int x, int y, bool walkOn, const boost::weak_ptr<CTaskEventBase>& event) {
  // Counted before resolving, so writes to cells without a grid are counted too.
  ++m_eventCellWrites;
  if (!ResolveEventCell(floor, x, y)) return;
  GetEventGrid(floor, walkOn)->At(x, y) = event;
}
