#include "game/SubSystem/map/TaskMapLayer.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <functional>
#include <utility>
#include <vector>

#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/TaskOwner.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/MapChipDraw.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"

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
    Qor::DebugPrintf(Qor::Texts::kNoSuchFloor, floor);
    f = 0;
    if (map.GetFloorCount() == 0) return;
  }
  int l = layer;
  if (l >= map.GetLayerCount(f)) {
    Qor::DebugPrintf(Qor::Texts::kNoSuchLayer, floor, layer);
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
  // of one texture together), then the smaller blend type; items equal in all four keys keep the
  // order in which they were added (their gathering order is the last key).
  //
  // The items are large, so the sort works on packed keys: depth and order key in the high word,
  // the texture's and the blend type's ranks among those of the list and the gathering order in
  // the low word. The list is then rebuilt in key order.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) list[i].gatherOrder = static_cast<uint32_t>(i);
  if (n < 2) return;

  // Scratch kept from frame to frame (the layers draw on one thread).
  thread_local std::vector<Qor::ID3DTexture*> textures;
  thread_local std::vector<int32_t> blends;
  thread_local std::vector<std::pair<uint64_t, uint64_t>> keys;
  thread_local MapDrawList sorted;
  textures.clear();
  blends.clear();
  for (const MapDrawItem& item : list) {
    if (textures.empty() || textures.back() != item.texture) textures.push_back(item.texture);
    if (blends.empty() || blends.back() != item.blendType) blends.push_back(item.blendType);
  }
  std::sort(textures.begin(), textures.end(), std::less<Qor::ID3DTexture*>());
  textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
  std::sort(blends.begin(), blends.end());
  blends.erase(std::unique(blends.begin(), blends.end()), blends.end());

  // Descending signed keys become ascending unsigned ones.
  auto descending = [](int32_t v) { return ~(static_cast<uint32_t>(v) ^ 0x80000000u); };
  keys.resize(n);
  Qor::ID3DTexture* lastTexture = nullptr;
  uint64_t lastTextureRank = 0;
  bool haveTexture = false;
  for (size_t i = 0; i < n; ++i) {
    const MapDrawItem& item = list[i];
    if (!haveTexture || item.texture != lastTexture) {
      lastTexture = item.texture;
      lastTextureRank = static_cast<uint64_t>(
          std::lower_bound(textures.begin(), textures.end(), item.texture, std::less<Qor::ID3DTexture*>()) -
          textures.begin());
      haveTexture = true;
    }
    const auto blendRank =
        static_cast<uint64_t>(std::lower_bound(blends.begin(), blends.end(), item.blendType) - blends.begin());
    keys[i].first = (static_cast<uint64_t>(descending(item.depth)) << 32) | descending(item.orderKey);
    // Ranks are below the list's length, which fits in 32 bits; 16 bits each are enough unless
    // the list holds more distinct textures or blend types than that, when the wide keys decide.
    keys[i].second = (lastTextureRank << 48) | (blendRank << 32) | i;
  }
  if (textures.size() > 0xFFFF || blends.size() > 0xFFFF) {
    std::sort(list.begin(), list.end(), [](const MapDrawItem& a, const MapDrawItem& b) {
      if (a.depth != b.depth) return a.depth > b.depth;
      if (a.orderKey != b.orderKey) return a.orderKey > b.orderKey;
      if (a.texture != b.texture) return std::less<Qor::ID3DTexture*>()(a.texture, b.texture);
      if (a.blendType != b.blendType) return a.blendType < b.blendType;
      return a.gatherOrder < b.gatherOrder;
    });
    return;
  }
  std::sort(keys.begin(), keys.end());
  sorted.clear();
  sorted.reserve(n);
  for (const auto& key : keys) sorted.push_back(list[static_cast<uint32_t>(key.second)]);
  list.swap(sorted);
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
