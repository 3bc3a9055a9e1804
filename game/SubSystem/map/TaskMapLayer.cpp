#include "game/SubSystem/map/TaskMapLayer.h"

#include <algorithm>
#include <array>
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

namespace {

// One item's place in the sorted list: its depth and order key (high) and its texture's and
// blend type's ranks (low) as unsigned numbers that sort ascending, and where it was gathered.
struct SortKey {
  uint64_t high;
  uint32_t low;
  uint32_t index;
};

// Sorts keys by (high, low), keeping the gathering order among equal keys: a stable radix sort a
// byte at a time from the least significant, which skips the bytes every key shares (most of
// them: depths, order keys and ranks span small ranges).
void RadixSort(std::vector<SortKey>& keys, std::vector<SortKey>& scratch) {
  const size_t n = keys.size();
  scratch.resize(n);
  auto byteOf = [](const SortKey& key, int place) {
    return place < 4 ? (key.low >> (8 * place)) & 0xFFu : static_cast<uint32_t>(key.high >> (8 * (place - 4))) & 0xFFu;
  };
  // Every place's counts in one pass over the keys.
  thread_local std::array<std::array<uint32_t, 256>, 12> counts;
  for (auto& row : counts) row.fill(0);
  for (const SortKey& key : keys) {
    for (int place = 0; place < 4; ++place) ++counts[place][(key.low >> (8 * place)) & 0xFFu];
    for (int place = 0; place < 8; ++place) ++counts[place + 4][(key.high >> (8 * place)) & 0xFFu];
  }
  for (int place = 0; place < 12; ++place) {
    std::array<uint32_t, 256>& row = counts[place];
    if (row[byteOf(keys.front(), place)] == n) continue;
    uint32_t start = 0;
    for (uint32_t& count : row) start += std::exchange(count, start);
    for (const SortKey& key : keys) scratch[row[byteOf(key, place)]++] = key;
    keys.swap(scratch);
  }
}

}  // namespace

void CTaskMapLayer::Sort(MapDrawList& list) {
  // Larger depth first, then larger order key, then the texture's address (which keeps the items
  // of one texture together), then the smaller blend type; items equal in all four keys keep the
  // order in which they were added (their gathering order is the last key).
  //
  // The items are large, so the sort works on packed keys: depth and order key in the high word,
  // the texture's and the blend type's ranks among those of the list in the low one. The list is
  // then rebuilt in key order.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) list[i].gatherOrder = static_cast<uint32_t>(i);
  if (n < 2) return;

  // Scratch kept from frame to frame (the layers draw on one thread).
  thread_local std::vector<Qor::ID3DTexture*> textures;
  thread_local std::vector<int32_t> blends;
  thread_local std::vector<SortKey> keys;
  thread_local std::vector<SortKey> scratch;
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
  if (textures.size() > 0xFFFF || blends.size() > 0xFFFF) {
    // More distinct textures or blend types than 16 bits rank: the items themselves are sorted.
    std::sort(list.begin(), list.end(), [](const MapDrawItem& a, const MapDrawItem& b) {
      if (a.depth != b.depth) return a.depth > b.depth;
      if (a.orderKey != b.orderKey) return a.orderKey > b.orderKey;
      if (a.texture != b.texture) return std::less<Qor::ID3DTexture*>()(a.texture, b.texture);
      if (a.blendType != b.blendType) return a.blendType < b.blendType;
      return a.gatherOrder < b.gatherOrder;
    });
    return;
  }

  // Descending signed keys become ascending unsigned ones.
  auto descending = [](int32_t v) { return ~(static_cast<uint32_t>(v) ^ 0x80000000u); };
  keys.resize(n);
  Qor::ID3DTexture* lastTexture = nullptr;
  uint32_t lastTextureRank = 0;
  bool haveTexture = false;
  for (size_t i = 0; i < n; ++i) {
    const MapDrawItem& item = list[i];
    if (!haveTexture || item.texture != lastTexture) {
      lastTexture = item.texture;
      lastTextureRank = static_cast<uint32_t>(
          std::lower_bound(textures.begin(), textures.end(), item.texture, std::less<Qor::ID3DTexture*>()) -
          textures.begin());
      haveTexture = true;
    }
    const auto blendRank =
        static_cast<uint32_t>(std::lower_bound(blends.begin(), blends.end(), item.blendType) - blends.begin());
    keys[i].high = (static_cast<uint64_t>(descending(item.depth)) << 32) | descending(item.orderKey);
    keys[i].low = lastTextureRank << 16 | blendRank;
    keys[i].index = static_cast<uint32_t>(i);
  }
  RadixSort(keys, scratch);
  sorted.clear();
  sorted.reserve(n);
  for (const SortKey& key : keys) sorted.push_back(list[key.index]);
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
