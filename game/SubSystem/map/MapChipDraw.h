// CMapChipDraw: turns one map cell into draw items for the map's draw list. An animated chip
// shows the frame the map's frame counter selects and is put together from its frame's 32 x 32
// blocks (one whole block, or four 16 x 16 quarters by the cell's attribute); a sheet chip is one
// block of the sheet.
#pragma once

#include <boost/weak_ptr.hpp>
#include <cstdint>

#include "game/SubSystem/map/MapDrawItem.h"
#include "game/SubSystem/map/TaskMap.h"

class CMapChipDraw {
public:
  CMapChipDraw(const CTaskMap::ChipSetsPtr& chipSets, const boost::weak_ptr<CTaskMap>& map);
  virtual ~CMapChipDraw();

  // Adds the items of a cell whose top-left corner lies at screen pixel (x, y).
  void AddChip(int32_t x, int32_t y, int floor, int layer, const CMapData& cell, MapDrawList& list) const;
  // The same with the map's frame counter given (the layer task draws many cells a frame).
  void AddChip(int32_t frameCounter, int32_t x, int32_t y, int floor, int layer, const CMapData& cell,
               MapDrawList& list) const;

  // The depth of a chip by its priority type (y: the cell's top on screen).
  static int32_t GetChipDepth(int32_t priorityType, int floor, int layer, int32_t y);

private:
  CTaskMap::ChipSetsPtr m_chipSets;
  boost::weak_ptr<CTaskMap> m_map;
};
