// Arbitrary bytes as the saved record of a window object: the first byte picks the save version,
// the rest follows the object's kind byte. The restore stays inside the bytes and makes no huge
// allocation; the restored window then runs a few frames, draws and saves again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "platform/files/GameFiles.h"
#include "tests/fuzz/ScriptWorld.h"

namespace {

QorFuzz::ScriptWorld& TheWorld() {
  static QorFuzz::ScriptWorld world("window");
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  QorFuzz::ScriptWorld& world = TheWorld();
  world.manager.SetSaveVersion(data[0] % 20);
  {
    Qor::CSaveStream stream;
    stream.WriteByte(CVelClass::TYPE_WINDOW);
    if (size > 1) stream.WriteBytes(data + 1, size - 1);
    boost::shared_ptr<CVelClass> object = RestoreVelClass(stream);
    if (object) {
      auto& window = static_cast<CVelClassWindow&>(*object);
      for (int i = 0; i < 3; ++i) world.tasks.Update();
      world.tasks.Draw();
      static_cast<void>(window.IsBusy());
      Qor::CSaveStream again;
      object->Serialize(again);
    }
  }
  world.tasks.Update();
  world.tasks.Update();
  return 0;
}
