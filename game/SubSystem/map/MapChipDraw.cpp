/*
 * Turns one map cell into draw items for the map draw list. It looks up the cell's chip set,
 * record and texture, then takes a depth from the record's priority rule. The source rectangle is
 * cut either from an animated chip's frame strip or from a plain chip sheet. The chip sets are
 * shared with the map; the map is held weakly and read only for its frame counter.
 */
#include "game/SubSystem/map/MapChipDraw.h"

#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapGraphics.h"

CMapChipDraw::CMapChipDraw(const CTaskMap::ChipSetsPtr& chipSets, const boost::weak_ptr<CTaskMap>& map)
    : m_chipSets(chipSets), m_map(map) {}

CMapChipDraw::~CMapChipDraw() = default;

// Example for rule 0, floor 1, layer 2: 58800 - 4000 - 200 = 54600. Rule 2 uses the cell's y, and
// other rules give 10000.
int32_t CMapChipDraw::GetChipDepth(int32_t priorityType, int floor, int layer, int32_t y) {
  switch (priorityType) {
    case 0:
      return 58800 - 4000 * floor - 100 * layer;
    case 1:
      return 56300 - 4000 * floor - 100 * layer;
    case 2:
      return 57368 - 4000 * floor - y;
    default:
      return 10000;
  }
}

void CMapChipDraw::AddChip(int32_t x, int32_t y, int floor, int layer, const CMapData& cell, MapDrawList& list) const {
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  // Nothing is added once the map is gone.
  if (!map) return;
  AddChip(map->GetFrameCounter(), x, y, floor, layer, cell, list);
}

void CMapChipDraw::AddChip(int32_t frameCounter, int32_t x, int32_t y, int floor, int layer, const CMapData& cell,
                           MapDrawList& list) const {
  if (!m_chipSets || !cell.HasChip()) return;
  // Only the low byte of chipFile selects the set.
  const boost::shared_ptr<CChipFile>& chipSet = (*m_chipSets)[cell.chipFile & 0xFF];
  if (!chipSet) return;
  const ChipRecord* record = chipSet->GetRecord(cell.chipNumber);
  if (record == nullptr) return;
  Qor::ID3DTexture* texture = chipSet->GetChipTexture(cell.chipNumber);
  if (texture == nullptr) return;

  MapDrawItem item;
  item.depth = GetChipDepth(record->priorityType, floor, layer, y);
  item.orderKey = kChipOrderKey;
  item.texture = texture;
  item.blendType = static_cast<int32_t>(record->blendType);
  // The record's alpha goes into the top byte, over white.
  item.color = (record->alpha << 24) | 0xFFFFFFu;

  constexpr int32_t kBlock = CChipFile::kBlockSize;
  if (chipSet->IsAnimatedChip(cell.chipNumber)) {
    // An animation wait of 0 shows the first frame.
    uint32_t frame = 0;
    // Example: counter 90, wait 8 and 4 frames give 90 / 8 = 11, and 11 mod 4 = 3.
    if (record->animationWait != 0 && record->frameCount > 0) {
      frame = (static_cast<uint32_t>(frameCounter) / record->animationWait) %
              static_cast<uint32_t>(record->frameCount);
    }
    const int32_t fx = static_cast<int32_t>(frame) * CChipFile::kFrameWidth;
    // An attribute above 16 bits draws one whole block. The piece is the low four bits, laid out
    // three per row, so piece 4 is column 1, row 1.
    if (cell.attribute > 0xFFFF) {
      const int32_t n = static_cast<int32_t>(cell.attribute & 15);
      item.source = {fx + (n % 3) * kBlock, (n / 3) * kBlock, fx + (n % 3) * kBlock + kBlock, (n / 3) * kBlock + kBlock};
      item.destination = {x, y, x + kBlock, y + kBlock};
      list.push_back(item);
      return;
    }
    constexpr int32_t kQuarter = kBlock / 2;
    static constexpr int32_t kOffsets[4][2] = {{0, 0}, {kQuarter, 0}, {0, kQuarter}, {kQuarter, kQuarter}};
    // Otherwise each four-bit group picks the piece for one quarter, high bits first: top-left,
    // top-right, bottom-left, bottom-right.
    for (int q = 0; q < 4; ++q) {
      const int32_t n = static_cast<int32_t>((cell.attribute >> (12 - 4 * q)) & 15);
      const int32_t qx = kOffsets[q][0];
      const int32_t qy = kOffsets[q][1];
      const int32_t sx = fx + (n % 3) * kBlock + qx;
      const int32_t sy = (n / 3) * kBlock + qy;
      item.source = {sx, sy, sx + kQuarter, sy + kQuarter};
      item.destination = {x + qx, y + qy, x + qx + kQuarter, y + qy + kQuarter};
      list.push_back(item);
    }
    return;
  }

  // Plain chips are numbered after the animated images, so subtracting the image count minus one
  // gives the chip's place on the sheet, read row by row.
  const int32_t sheetChip = static_cast<int32_t>(cell.chipNumber) - static_cast<int32_t>(chipSet->GetImageCount() - 1);
  int32_t columns = static_cast<int32_t>(MapGraphics::GetWidth(texture)) / kBlock;
  if (columns <= 0) columns = 1;
  const int32_t sx = (sheetChip % columns) * kBlock;
  const int32_t sy = (sheetChip / columns) * kBlock;
  item.source = {sx, sy, sx + kBlock, sy + kBlock};
  item.destination = {x, y, x + kBlock, y + kBlock};
  list.push_back(item);
}
