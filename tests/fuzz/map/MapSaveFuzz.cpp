// Arbitrary bytes as the event and character sections of a save file, under every save version
// the readers know: restoring and skipping stay inside the bytes, counts never make huge
// allocations, and the restored event and its character update safely on a map.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "tests/fuzz/map/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzWorld& world = World();
  // A current map (empty: no such file), so that the restored character's update runs in full.
  if (!world.manager.GetMap()) world.manager.ChangeMap(0, true, nullptr);
  // The first byte picks the version.
  world.manager.SetSaveVersion(data[0] % 20);
  const std::string path = "fuzz.save";
  Qor::Platform::WriteWholeFileAtomic(path, data + 1, size - 1);
  {
    Qor::CSaveStream stream;
    stream.LoadFile(path);
    MapEventRecord record;
    record.pages.push_back({-1, -1, -1, -1, -1, -1});
    boost::shared_ptr<CTaskEventBase> event = CTaskEventBase::Restore(stream, &record);
    CTaskEventBase::SkipSaved(stream);
    event->Update();
    event->MoveBy(3, -2, false);
    event->Update();
    Qor::CSaveStream again;
    event->Save(again);
    event->End();
  }
  world.Settle();
  return 0;
}
