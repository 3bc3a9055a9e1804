// The demo game's effect window: each showcase runs to its end on the demo's own pictures and
// tables, passing through the effect kinds it is meant to show, with nothing logged against it.
#include "tests/map/MapTestBed.h"

#include <set>

#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "tools/demo/DemoGame.h"
#include "tools/demo/Effects.h"
#include "tools/demo/Message.h"

namespace QorTest {
namespace {

class DemoEffectsTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    Demo::WriteDemoGame(folder.Path());
    Qor::CFileCache::Get().Reset();
    ASSERT_TRUE(textures->CreateTexture(common->composedTarget, 640, 480, false, true));
    VrbScript global;
    global.ClassKinds(Demo::WithEffectWindow(Demo::MessageClassKinds()));
    global.Function().Return();
    for (void (*showcase)(VrbFunction&) : {&Demo::ShowEmblem, &Demo::WaveEmblem, &Demo::PlayAnimations}) {
      VrbFunction& f = global.Function();
      showcase(f);
      f.Return();
    }
    LoadGlobal(global);
  }
  void TearDown() override {
    common->composedTarget.Reset();
    MapTestBed::TearDown();
  }

  // Runs global function k to its end (at most limit frames); the kinds of the effect window's
  // occupants seen on the way.
  std::set<int> Run(uint32_t k, int limit, bool& finished) {
    std::set<int> kinds;
    boost::shared_ptr<CTaskVelProcess> process = CTaskVelProcess::Start(GlobalFn(k));
    finished = false;
    for (int frame = 0; frame < limit; ++frame) {
      Frame();
      auto& object = static_cast<CVelClassWindow&>(*manager->GetGlobalVariables()->classes.at(Demo::kEffectWindow));
      if (CTaskVelWindow* window = object.FindWindow()) {
        for (int slot = 0; slot < kWindowActionSlots; ++slot) {
          if (window->GetSlot(slot)) kinds.insert(window->GetSlot(slot)->GetType());
        }
      }
      if (process->IsEnded()) {
        finished = true;
        break;
      }
    }
    return kinds;
  }
};

TEST_F(DemoEffectsTest, EachShowcaseShowsItsEffectsAndEnds) {
  struct Case {
    uint32_t function;
    std::set<int> kinds;
  };
  const std::vector<Case> cases = {
      {1, {ACTION_CHANGE, ACTION_MOZAIC, ACTION_SPIRAL, ACTION_FLASH, ACTION_AFTER_IMAGE, ACTION_MOVE}},
      {2, {ACTION_CHANGE, ACTION_WAVE, ACTION_FLASH}},
      {3, {ACTION_CHANGE, ACTION_FRAME_ANIM}},
  };
  for (const Case& c : cases) {
    bool finished = false;
    const std::set<int> seen = Run(c.function, 1200, finished);
    EXPECT_TRUE(finished) << c.function;
    EXPECT_EQ(seen, c.kinds) << c.function;
  }
  EXPECT_FALSE(LogHas("Error at")) << Log();
  EXPECT_FALSE(LogHas("could not start")) << Log();
  EXPECT_FALSE(LogHas("\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1")) << Log();  // "見つかりません"
}

}  // namespace
}  // namespace QorTest
