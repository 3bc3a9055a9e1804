#include "game/SubSystem/map/TaskMapLayer.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <functional>

#include "game/Core/GDebug.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/MapChipDraw.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/TaskOwner.h"

namespace {

// Floor division and its remainder (the scroll may lie left of or above the map on a small map).
int32_t FloorDiv(int32_t value, int32_t size) {
  const int32_t q = value / size;
  return (value % size != 0 && value < 0) ? q - 1 : q;
}

}  // namespace

boost::shared_ptr<CTaskMapLayer> CTaskMapLayer::Create(const boost::shared_ptr<CTaskMap>& map,
                                                       const boost::shared_ptr<CMapChipDraw>& chipDraw) {
  return NewTask<CTaskMapLayer>(map, chipDraw);
}

CTaskMapLayer::CTaskMapLayer(const boost::shared_ptr<CTaskMap>& map, const boost::shared_ptr<CMapChipDraw>& chipDraw)
    : Qor::CTask(kPriority), m_map(map), m_chipDraw(chipDraw) {
  m_list.reserve(kReservedItems);
}

CTaskMapLayer::~CTaskMapLayer() = default;

void CTaskMapLayer::Update() {
  if (m_map.expired()) End();
}

void CTaskMapLayer::Draw() {
  Gather();
  if (m_list.empty()) return;
  Sort(m_list);
  Submit();
}

void CTaskMapLayer::Gather() {
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  if (map && map->IsChipsShown()) {
    for (int floor = 0; floor < 3; ++floor) {
      for (int layer = 0; layer < 3; ++layer) AddLayerChips(*map, floor, layer);
    }
  }
  if (!map || map->IsEventsShown()) {
    if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->AddEventsToDrawList(m_list);
  }
}

void CTaskMapLayer::AddLayerChips(const CTaskMap& map, int floor, int layer) {
  if (!m_chipDraw) return;
  int f = floor;
  if (f >= map.GetFloorCount()) {
    Qor::DebugPrintf("\x83G\x83\x89\x81[\x81" "F%d\x8AK\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\n", floor);  // "エラー：%d階は存在しない\n"
    f = 0;
    if (map.GetFloorCount() == 0) return;
  }
  int l = layer;
  if (l >= map.GetLayerCount(f)) {
    // "エラー：%d階%d層は存在しない\n"
    Qor::DebugPrintf("\x83G\x83\x89\x81[\x81" "F%d\x8AK%d\x91w\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\n", floor,
                     layer);
    l = 0;
    if (map.GetLayerCount(f) == 0) return;
  }
  const Qor::CArray2D<CMapData>* cells = map.GetLayer(f, l);
  if (cells == nullptr || cells->GetWidth() <= 0 || cells->GetHeight() <= 0) return;

  constexpr int32_t kChip = CTaskMap::kChipSize;
  const int32_t width = cells->GetWidth();
  const int32_t height = cells->GetHeight();
  const int32_t scrollX = map.GetScrollX();
  const int32_t scrollY = map.GetScrollY();
  const int32_t firstColumn = FloorDiv(scrollX, kChip);
  const int32_t firstRow = FloorDiv(scrollY, kChip);
  const int32_t firstX = -CTaskMap::Mod(scrollX, kChip);
  const int32_t firstY = -CTaskMap::Mod(scrollY, kChip);
  const bool loopX = map.LoopsX();
  const int32_t frameCounter = map.GetFrameCounter();
  const bool loopY = map.LoopsY();

  int32_t row = firstRow;
  for (int32_t y = firstY; y < CTaskMap::kViewHeight; y += kChip, ++row) {
    // A map smaller than the view shows nothing beyond its edges on an axis that does not loop.
    if (!loopY && (row < 0 || row >= height)) continue;
    const int32_t cellY = CTaskMap::Mod(row, height);
    int32_t column = firstColumn;
    for (int32_t x = firstX; x < CTaskMap::kViewWidth; x += kChip, ++column) {
      if (!loopX && (column < 0 || column >= width)) continue;
      const CMapData& cell = cells->At(CTaskMap::Mod(column, width), cellY);
      if (cell.HasChip()) m_chipDraw->AddChip(frameCounter, x, y, floor, layer, cell, m_list);
    }
  }
}

void CTaskMapLayer::Sort(MapDrawList& list) {
  // Larger depth first, then larger order key, then the texture's address (which keeps the items
  // of one texture together), then the smaller blend type; items equal in all four keep the order
  // in which they were added. The gathering order as the last key makes an in-place sort stable,
  // so the frame's sort needs no buffer of its own.
  for (size_t i = 0; i < list.size(); ++i) list[i].gatherOrder = static_cast<uint32_t>(i);
  std::sort(list.begin(), list.end(), [](const MapDrawItem& a, const MapDrawItem& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.orderKey != b.orderKey) return a.orderKey > b.orderKey;
    if (a.texture != b.texture) return std::less<Qor::ID3DTexture*>()(a.texture, b.texture);
    if (a.blendType != b.blendType) return a.blendType < b.blendType;
    return a.gatherOrder < b.gatherOrder;
  });
}

void CTaskMapLayer::Submit() {
  if (m_list.empty()) return;
  const MapDrawItem& first = m_list.front();
  Qor::QorPtr<Qor::ID3DTexture> texture;
  texture = first.texture;
  if (!m_batch) {
    m_batch = boost::make_shared<Qor::CGDraw>(kBatchCapacity, texture);
  } else {
    m_batch->SetTexture(texture);
  }
  Qor::ID3DTexture* currentTexture = first.texture;
  int32_t currentBlend = first.blendType;
  m_batch->SetBlendMode(Qor::COLOR_OP_MODULATE, true, currentBlend);

  for (const MapDrawItem& item : m_list) {
    const uint32_t z = static_cast<uint32_t>(item.depth);
    if (item.drawer == nullptr) {
      if (m_batch->GetCount() >= kBatchCapacity) m_batch->Flush();
      if (item.texture != currentTexture) {
        m_batch->Flush();
        texture = item.texture;
        m_batch->SetTexture(texture);
        currentTexture = item.texture;
      }
      if (item.blendType != currentBlend) {
        m_batch->Flush();
        m_batch->SetBlendMode(Qor::COLOR_OP_MODULATE, true, item.blendType);
        currentBlend = item.blendType;
      }
      m_batch->Draw(&item.source, &item.destination, z, item.color);
    } else {
      m_batch->Flush();
      item.drawer->Draw(&item.source, &item.destination, z, item.color);
      item.drawer->Flush();
    }
  }
  m_list.clear();
  m_batch->Flush();
  // The batch keeps no picture between frames.
  m_batch->SetTexture(Qor::QorPtr<Qor::ID3DTexture>());
}
