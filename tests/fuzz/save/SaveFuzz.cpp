// Arbitrary bytes as a save file, loaded into a small game (a global script with objects and a
// map script with events): the load stays inside the data, counts make no huge allocations, the
// restored state runs two frames, no id without a process holds the game, and it saves again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Core/Path.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "platform/files/GameFiles.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/fuzz/ScriptWorld.h"

namespace {

class Bytes {
public:
  Bytes& U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  std::vector<uint8_t> data;
};

// Function 0 returns; function 1 yields forever (a jump back over itself).
void TwoFunctions(Bytes& b) {
  b.U16(2).U32(0).U32(5);
}
void TwoBodies(Bytes& b) {
  b.U16(0).U16(0).U8(51);
  b.U16(0).U16(0).U8(107).U8(47).U32(static_cast<uint32_t>(-6));
}
void Record(Bytes& b, uint8_t kind, uint16_t x, uint16_t y, int32_t start) {
  b.U8(kind).U16(x).U16(y).U8(0).U8(0).U32(static_cast<uint32_t>(start)).U32(0xFFFFFFFFu).U16(1);
  for (int t = 0; t < 6; ++t) b.U32(0xFFFFFFFFu);
}

// The scratch folder with the two scripts.
struct Folder : QorFuzz::Folder {
  Folder() : QorFuzz::Folder("save") {
    Bytes global;
    global.U16(4).U16(1).U16(3).U16(2).U16(1).U16(2).U16(1).U16(1).U16(1).U8(1).U8(4);
    TwoFunctions(global);
    global.U32(0);
    TwoBodies(global);
    Qor::Platform::WriteWholeFileAtomic("Data/Map/global.vrb", global.data.data(), global.data.size());

    Bytes records;
    Record(records, 0xFF, 1, 1, -1);
    records.U8(0x00);
    Record(records, 0x0E, 2, 2, 1);
    Record(records, 0xFF, 3, 3, 1);
    Bytes map;
    map.U16(4).U16(1).U16(2).U16(0).U16(1).U16(0).U16(0).U16(0).U16(0);
    TwoFunctions(map);
    map.U32(static_cast<uint32_t>(records.data.size()));
    map.data.insert(map.data.end(), records.data.begin(), records.data.end());
    TwoBodies(map);
    Qor::Platform::WriteWholeFileAtomic("Data/Map/0001.vrb", map.data.data(), map.data.size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  QorFuzz::WriteFile(folder.path + "fuzz.sav", data, size);
  {
    QorFuzz::ScriptSystems scripts;
    CScriptManager& manager = scripts.manager;
    Qor::CTaskManager& tasks = scripts.tasks;
    manager.LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
    manager.SetPlayerEvent(CTaskEventBase::CreatePlayer());
    manager.Load("fuzz.sav");
    for (int32_t id : ExclusiveProcessStack::Get()) {
      if (!manager.FindProcess(id)) std::abort();
    }
    tasks.Update();
    tasks.Update();
    manager.Save("out.sav");
  }
  ExclusiveProcessStack::Clear();
  return 0;
}
