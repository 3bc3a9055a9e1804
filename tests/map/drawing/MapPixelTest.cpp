// A 20 x 15 map drawn by the real modules through the program's frame (scene, composition, the
// window's back buffer) and read back from the window: the chips, one chip of another colour, the
// player's character under a full grey effect, and the player walking right with the arrow key
// where the chips allow.
#include <boost/make_shared.hpp>

#include "game/Core/FrameLoop.h"
#include "game/Core/Input.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Core/Path.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/system/GameOps.h"
#include "tests/drawing/device/DeviceFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FakeKeyboard.h"
#include "tests/support/MapWriter.h"
#include "tests/support/VrbAssembler.h"

namespace {

using namespace QorTest;

class MapPixelTest : public DrawingTest::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InstallGameOps();
    manager = std::make_unique<CScriptManager>();
    tasks = std::make_unique<Qor::CTaskManager>();
    tasks->MakeCurrent();
    tasks->ChangeSystem([] { new DrawingTest::EmptySystem; });
    ASSERT_TRUE(Qor::CreateFrameTargets());
    renderer.OnThreadStart();
  }
  void TearDown() override {
    renderer.OnThreadEnd();
    tasks.reset();
    manager.reset();
    DeviceTest::TearDown();
  }

  static void WritePicture(TempGameFolder& folder, const std::string& name, uint32_t width, int32_t height,
                           uint32_t (*colour)(uint32_t x, uint32_t y)) {
    BmpWriter bmp(width, height, 32);
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y) {
      for (uint32_t x = 0; x < width; ++x) bmp.Pixel(x, y, colour(x, y));
    }
    folder.WriteFile(name, bmp.Bytes());
  }

  // One frame of the program's drawing, read back from the window.
  std::vector<uint32_t> Render() {
    EXPECT_TRUE(renderer.DrawFrame(*tasks, Qor::ViewportRect {0, 0, 640, 480}));
    return ReadWindow();
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] & 0xFFFFFFu;
  }

  std::unique_ptr<CScriptManager> manager;
  std::unique_ptr<Qor::CTaskManager> tasks;
  Qor::CFrameRenderer renderer;
};

TEST_F(MapPixelTest, MapAndGreyCharacterReadBack) {
  // The sheet: block 0 green, block 1 blue; chip 1 also blocks every direction.
  WritePicture(folder, "chips.bmp", 256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
    if (y < 32 && x < 32) return 0xFF00C000u;
    if (y < 32 && x < 64) return 0xFF0000C0u;
    return 0xFF808080u;
  });
  ChipSetWriter chips;
  chips.Image("chips.bmp").Record(1, {0, 1, 0, 255, 0x0F, 0});
  folder.WriteFile("data/Chipset/0000.chip", chips.Bytes());
  MapFileWriter map(20, 15);
  map.Fill(0, 0, {0, 0, 0}).Cell(0, 0, 5, 5, {0, 1, 0}).Cell(0, 0, 12, 7, {0, 1, 0});
  folder.WriteFile("Data/Map/0001.map", map.Bytes());
  VrbScript script;
  script.Function().Return();
  folder.WriteFile("Data/Map/0001.vrb", script.Build());
  VrbScript global;
  global.Function().Return();
  folder.WriteFile("Data/Map/global.vrb", global.Build());
  manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  // The character: R 200, G 100, B 50 everywhere, which is grey 124 under the effect.
  WritePicture(folder, "hero.bmp", 96, 128, [](uint32_t, uint32_t) -> uint32_t { return 0xFFC86432u; });

  manager->SetPlayerEvent(CTaskEventBase::CreatePlayer());
  CTaskEventBase& player = *manager->GetPlayerEvent();
  player.SetChara(boost::make_shared<CMapChara>("hero.bmp", 0));
  manager->ChangeMap(1, false, nullptr);
  player.SetPosition(10, 7, 0);
  player.GetChara()->StartColorEffect(CMapChara::EffectGray, 0, 10, 0, 255, false);
  tasks->Update();
  ASSERT_EQ(player.GetChara()->GetEffectStrength(), 255);

  std::vector<uint32_t> pixels = Render();
  EXPECT_EQ(At(pixels, 100, 300), 0x00C000u);  // plain ground
  EXPECT_EQ(At(pixels, 5 * 32 + 16, 5 * 32 + 16), 0x0000C0u);
  EXPECT_EQ(At(pixels, 10 * 32 + 16, 7 * 32 + 16), 0x7C7C7Cu);  // the character, grey

  // The arrow key walks the player right until the blue chip blocks the way.
  std::array<uint8_t, 256> keys {};
  Qor::CInput input(QorTest::NewKeyboardRoot(keys));
  ASSERT_TRUE(input.Init(nullptr));
  input.SetForegroundQuery([] { return true; });
  keys[0xCD] = 0x80;  // RIGHT
  for (int i = 0; i < 60; ++i) {
    input.Poll();
    tasks->Update();
  }
  EXPECT_EQ(player.GetX(), 11);  // (12, 7) holds the blocking chip
  pixels = Render();
  EXPECT_EQ(At(pixels, 11 * 32 + 16, 7 * 32 + 16), 0x7C7C7Cu);
  EXPECT_EQ(At(pixels, 10 * 32 + 16, 7 * 32 + 16), 0x00C000u);
  EXPECT_EQ(At(pixels, 12 * 32 + 16, 7 * 32 + 16), 0x0000C0u);
}

}  // namespace
