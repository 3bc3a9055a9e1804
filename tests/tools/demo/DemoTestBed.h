// The demo game written into the test's game folder, on the map test bed (the recording
// stand-in of the drawing module): the map system starts it as the program does.
#pragma once

#include <memory>

#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/SystemMap.h"
#include "interfaces/QorPtr.h"
#include "tests/map/MapTestBed.h"
#include "tests/support/FakeSound.h"
#include "tools/demo/DemoGame.h"

namespace QorTest {

class DemoTestBed : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    // A stand-in sound module; the script manager takes its music stream from it.
    help->AttachRoot(Qor::MODULE_DS, ds.Get());
    manager.reset();
    manager = std::make_unique<CScriptManager>();
    Demo::WriteDemoGame(folder.Path());
    Qor::CFileCache::Get().Reset();
  }
  void TearDown() override {
    common->composedTarget.Reset();
    MapTestBed::TearDown();
  }
  // The map system as the program builds it (global script, player, global function 0).
  void StartGame() {
    ASSERT_TRUE(textures->CreateTexture(common->composedTarget, 640, 480, false, true));
    tasks->ChangeSystem(&CSystemMap::Create);
  }

  Qor::QorPtr<FakeSoundModule> ds = Qor::QorPtr<FakeSoundModule>::Adopting(new FakeSoundModule());
};

}  // namespace QorTest
