// Arbitrary bytes as a map file: the reader must never read outside the bytes or make grids the
// file cannot back, and what it returns must hang together; the map built from the same bytes
// must never index an empty grid or divide by a size of 0, and every lookup and the layer task's
// gathering of visible cells stay safe on whatever was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/SubSystem/map/MapFile.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/map/TaskMapLayer.h"
#include "tests/fuzz/map/FuzzWorld.h"

namespace {

void CheckRead(const MapFile& file) {
  if (file.width < 0 || file.height < 0) std::abort();
  if (file.floors.size() != file.floorData.size()) std::abort();
  for (size_t f = 0; f < file.floors.size(); ++f) {
    const auto& data = file.floorData[f];
    if (data && data->Cells().size() != static_cast<size_t>(file.width) * static_cast<size_t>(file.height)) std::abort();
    for (const auto& layer : file.floors[f]) {
      if (layer && layer->Cells().size() != static_cast<size_t>(file.width) * static_cast<size_t>(file.height))
        std::abort();
    }
  }
  for (const MapFileNote& note : file.notes) {
    if (note.chipSetsBefore > file.chipSets.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWorld& world = World();
  std::vector<uint8_t> bytes(data, data + size);
  CheckRead(ReadMapFile(bytes.data(), bytes.size(), -1));

  boost::shared_ptr<CTaskMap> map = CTaskMap::Create(-1);  // no such file: an empty map
  map->ParseMap(bytes.data(), bytes.size());

  const int w = map->GetWidth();
  const int h = map->GetHeight();
  const int probes[][2] = {{0, 0}, {-1, -1}, {w, h}, {w - 1, h - 1}, {-w, 3 * h}, {1, 1}};
  for (const auto& p : probes) {
    for (int floor = -1; floor <= 3; ++floor) {
      map->GetChipNumber(p[0], p[1], floor, -1);
      map->IsFloorUpCell(p[0], p[1], floor);
      map->IsFloorPassable(p[0], p[1], floor);
      map->GetEventAt(floor, p[0], p[1], floor % 2 == 0);
      for (int direction = 0; direction < 4; ++direction) map->IsPassable(p[0], p[1], floor, direction);
    }
  }
  map->ScrollToPlayer();
  if (boost::shared_ptr<CTaskMapLayer> layer = map->GetLayerTask()) {
    layer->Gather();
    CTaskMapLayer::Sort(layer->GetDrawList());
    layer->GetDrawList().clear();
  }
  map->End();
  map.reset();
  world.Settle();
  return 0;
}
