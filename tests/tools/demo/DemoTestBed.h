// The demo game written into the test's game folder, on the map test bed (the recording
// stand-in of the drawing module): the map system starts it as the program does.
#pragma once

#include "game/SubSystem/script/SystemMap.h"
#include "tests/map/MapTestBed.h"
#include "tools/demo/DemoGame.h"

namespace QorTest {

class DemoTestBed : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    Demo::WriteDemoGame(folder.Path());
    Qor::CFileCache::Get().Reset();
    CSystemMap::ResetKeyLatches();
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
};

}  // namespace QorTest
