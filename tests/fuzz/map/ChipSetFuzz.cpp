// Arbitrary bytes as a chip-set file: the reader keeps what it could read and stays inside the
// bytes; every chip's record, image and drawing stays safe afterwards.
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapChipDraw.h"
#include "tests/fuzz/map/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWorld& world = World();
  std::vector<uint8_t> bytes(data, data + size);
  boost::shared_ptr<CTaskMap> map = CTaskMap::Create(-1);
  auto chips = boost::make_shared<CChipFile>();
  chips->Parse(bytes.data(), bytes.size());
  auto sets = boost::make_shared<CTaskMap::ChipSets>(CTaskMap::kChipSetSlots);
  (*sets)[0] = chips;
  CMapChipDraw draw(sets, map);
  MapDrawList list;
  for (uint32_t chip = 0; chip < 256; ++chip) {
    chips->GetRecord(chip);
    chips->GetChipTexture(chip);
    for (uint32_t attribute : {0x0123u, 0x10005u, 0xFFFFu}) {
      map->SetFrameCounter(static_cast<int32_t>(chip * 7919u));
      draw.AddChip(0, 0, 1, 2, CMapData {0, chip, attribute}, list);
    }
  }
  map->End();
  map.reset();
  world.Settle();
  return 0;
}
