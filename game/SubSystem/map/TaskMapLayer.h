// CTaskMapLayer: draws the map. Every frame it gathers one draw list of the visible chips of the
// three floors and three layers and of every event's character, sorts it by depth and draws it
// through one sprite batch, switching the batch's texture or blend type only where the sorted
// list asks for it. It ends itself once its map is gone.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <vector>

#include "game/Core/Task.h"
#include "game/SubSystem/map/MapDrawItem.h"

class CMapChipDraw;
class CTaskMap;
namespace Qor {
class CGDraw;
class ID3DTexture;
}

class CTaskMapLayer : public Qor::CTask {
public:
  static constexpr int kPriority = 90;
  static constexpr uint32_t kBatchCapacity = 2000;
  static constexpr size_t kReservedItems = 2000;

  static boost::shared_ptr<CTaskMapLayer> Create(const boost::shared_ptr<CTaskMap>& map,
                                                 const boost::shared_ptr<CMapChipDraw>& chipDraw);
  CTaskMapLayer(const boost::shared_ptr<CTaskMap>& map, const boost::shared_ptr<CMapChipDraw>& chipDraw);
  ~CTaskMapLayer() override;

  void Update() override;
  void Draw() override;

  // The three steps of a draw: gather the frame's items, sort them, draw them (which empties the
  // list).
  void Gather();
  static void Sort(MapDrawList& list);
  void SortDrawList() { Sort(m_list); }
  void Submit();
  MapDrawList& GetDrawList() { return m_list; }

private:
  void AddLayerChips(const CTaskMap& map, int floor, int layer);

  boost::weak_ptr<CTaskMap> m_map;
  boost::shared_ptr<CMapChipDraw> m_chipDraw;
  MapDrawList m_list;
  // The layer's batch, kept from frame to frame.
  boost::shared_ptr<Qor::CGDraw> m_batch;
};
