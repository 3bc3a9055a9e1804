// Arbitrary bytes as a frame-animation table: the table loads or fails within the data, and the
// animation it gives steps, seeks (with values taken from the data) and saves without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/Core/FileCache.h"
#include "game/Core/SaveStream.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"
#include "platform/files/GameFiles.h"
#include "tests/fuzz/ScriptWorld.h"

namespace {

QorFuzz::ScriptWorld& TheWorld() {
  static QorFuzz::ScriptWorld world("frame_anim");
  static const bool folders = Qor::Platform::CreateDirectories("anim/");
  static_cast<void>(folders);
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QorFuzz::ScriptWorld& world = TheWorld();
  QorFuzz::WriteFile(world.folder.path + "anim/t.csv", data, size);
  Qor::CFileCache::Get().Reset();
  CWindowActionFrameAnim::ClearCache();
  {
    boost::shared_ptr<CTaskVelWindow> window = NewTask<CTaskVelWindow>(50001);
    window->LoadImage("anim/t.csv");
    const int32_t seek = size > 0 ? static_cast<int8_t>(data[size - 1]) : 0;
    for (int i = 0; i < 40; ++i) {
      if (i == 20) window->SeekFrame(seek, seek / 3);
      window->Update();
    }
    static_cast<void>(window->IsBusy());
    static_cast<void>(window->GetFrameWait());
    Qor::CSaveStream saved;
    window->Save(saved);
    window->End();
  }
  world.tasks.Update();
  return 0;
}
