// Sound effects and music from scripts, against a stand-in sound module: effect tasks and the
// waits on them, the music controls by the stream's status, the position, and the music fade.
#include <iterator>
#include <string>
#include <vector>

#include "game/Core/QorHelp.h"
#include "game/SubSystem/script/objects/TaskPlayMusic.h"
#include "interfaces/QorPtr.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/FakeSound.h"

namespace QorTest {
namespace {

using Qor::QorPtr;

class SoundOps : public ScriptTestBed {
protected:
  void SetUp() override {
    ScriptTestBed::SetUp();
    holder = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    Qor::IQorInterface* stdRoot = holder->LoadModule(Qor::MODULE_STD);
    ASSERT_NE(stdRoot, nullptr);
    holder->AttachRoot(Qor::MODULE_STD, stdRoot);
    stdRoot->Release();
    holder->AttachRoot(Qor::MODULE_DS, ds.Get());
    // The manager's music stream comes from the sound module.
    manager.reset();
    manager = std::make_unique<CScriptManager>();
    music = ds->lastMusic;
    ASSERT_NE(music, nullptr);
  }
  void TearDown() override {
    tasks.reset();
    manager.reset();
    holder.reset();
    ScriptTestBed::TearDown();
  }

  // Function 0 runs the body, then sets g[done] to 1.
  void RunGlobal(VrbScript& global) {
    LoadGlobal(global);
    Start(GlobalFn(0));
  }

  QorPtr<FakeSoundModule> ds = QorPtr<FakeSoundModule>::Adopting(new FakeSoundModule());
  std::unique_ptr<Qor::CQorHelp> holder;
  FakeMusicStream* music = nullptr;
};

TEST_F(SoundOps, WaitingOnAnEffectEndsWhenItHasPlayed) {
  folder.WriteFile("se/hit.wav", std::string("RIFF....WAVE"));
  folder.WriteFile("se/junk.wav", std::string("junk"));
  // g0 after a wait on a sound that plays, g1 after a wait on a missing file, g2 after one on a
  // file the module refuses; the last effect does not wait and has its own settings.
  VrbScript global;
  global.Counts(3, 0, 0);
  auto& f = global.Function();
  f.Str("se/hit.wav").Bool(true).Op(58).Var(vrb::IntRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt);
  f.Str("se/none.wav").Bool(true).Op(58).Var(vrb::IntRef, VScope::Global, 1).Int(1).Op(vrb::AssignInt);
  f.Str("se/junk.wav").Bool(true).Op(58).Var(vrb::IntRef, VScope::Global, 2).Int(1).Op(vrb::AssignInt);
  f.Str("se/hit.wav").Bool(false).Int(70).Int(-30).Int(150).Op(60).Return();
  RunGlobal(global);

  Frame();
  FakeSoundBuffer* hit = ds->lastBuffer;
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->status, Qor::SOUND_PLAYING);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Globals().ints[0], 0);
  hit->status = Qor::SOUND_ENDED;
  Frame();  // the effect's task ends
  Frame();  // it is gone: the wait is done and the script goes on
  EXPECT_EQ(Globals().ints[0], 1);
  // A missing file, then data that does not load: each effect task ends on its first update,
  // so each wait holds the script for two frames, not for ever.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Globals().ints[1], 1);
  EXPECT_EQ(Globals().ints[2], 1);
  FakeSoundBuffer* last = ds->lastBuffer;
  ASSERT_NE(last, hit);
  EXPECT_EQ(last->status, Qor::SOUND_PLAYING);
  EXPECT_EQ(last->volume, 70);
  EXPECT_EQ(last->pan, -30);
  EXPECT_EQ(last->frequency, 150);
}

TEST_F(SoundOps, MusicControlsFollowTheStreamsStatus) {
  const struct {
    uint8_t op;
    Qor::SoundStatus before;
    std::vector<std::string> calls;
  } cases[] = {
      {79, Qor::SOUND_STOPPED, {"Stop", "Play"}}, {79, Qor::SOUND_PLAYING, {}},   {79, Qor::SOUND_NOT_OPEN, {}},
      {80, Qor::SOUND_PLAYING, {"Stop"}},         {80, Qor::SOUND_PAUSED, {}},    {80, Qor::SOUND_ENDED, {}},
      {81, Qor::SOUND_PLAYING, {"Pause"}},        {81, Qor::SOUND_STOPPED, {}},   {82, Qor::SOUND_STOPPED, {"Play"}},
      {82, Qor::SOUND_PAUSED, {"Play"}},          {82, Qor::SOUND_PLAYING, {}},   {82, Qor::SOUND_ENDED, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " status " << c.before);
    VrbScript global;
    global.Counts(1, 0, 0);
    global.Function().Op(c.op).Return();
    music->status = c.before;
    music->calls.clear();
    RunGlobal(global);
    Frame();
    EXPECT_EQ(music->calls, c.calls);
  }
}

TEST_F(SoundOps, MusicOpensPositionsAndReportsItsPosition) {
  folder.WriteFile("bgm/field.mid", std::string("MThd"));
  VrbScript global;
  global.Counts(2, 0, 0);
  auto& f = global.Function();
  f.Str("bgm/field.mid").Int(1500).Bool(true).Int(250).Op(59).Op(79);
  f.Var(vrb::IntRef, VScope::Global, 0).Op(90).Op(vrb::AssignInt).Return();
  RunGlobal(global);
  Frame();
  EXPECT_TRUE(manager->IsMusicOpen());
  EXPECT_EQ(music->type, "mid");
  EXPECT_TRUE(music->loop);
  EXPECT_EQ(music->loopStart, 250u);
  EXPECT_EQ(music->calls, (std::vector<std::string>{"Stop", "Play"}));
  EXPECT_EQ(Globals().ints[0], 1500);
}

TEST_F(SoundOps, AFadeStepsEachFrameThenSetsItsTargets) {
  // From the stream's 100 to 0 over 1000 ms: 60 single-precision steps, then exactly 0.
  manager->SetMusicParams(0, CTaskPlayMusic::kKeep, CTaskPlayMusic::kKeep, 1000);
  for (int i = 0; i < 62; ++i) Frame();
  const std::vector<int32_t> expected = {98, 96, 95, 93, 91, 90, 88, 86, 85, 83, 81, 80, 78, 76, 75, 73, 71, 70, 68, 66,
                                         65, 63, 61, 60, 58, 56, 55, 53, 51, 50, 48, 46, 45, 43, 41, 40, 38, 36, 35, 33,
                                         31, 30, 28, 26, 25, 23, 21, 20, 18, 16, 15, 13, 11, 10, 8,  6,  5,  3,  1,  0,
                                         0};
  EXPECT_EQ(music->volumes, expected);
  EXPECT_TRUE(music->pans.empty());
  EXPECT_TRUE(music->speeds.empty());

  // A target equal to the current value is left alone; a new fade ends the running one; a fade
  // shorter than a frame sets its targets on the second frame.
  music->volumes.clear();
  manager->SetMusicParams(0, 50, 100, 500);
  Frame();
  manager->SetMusicParams(CTaskPlayMusic::kKeep, CTaskPlayMusic::kKeep, 120, 10);
  Frame();
  Frame();
  Frame();
  EXPECT_TRUE(music->volumes.empty());
  EXPECT_EQ(music->pans, (std::vector<int32_t>{1}));
  // The short fade steps by a whole frame's share of its 0.6 frames before it settles.
  EXPECT_EQ(music->speeds, (std::vector<int32_t>{133, 120}));
  EXPECT_EQ(manager->GetMusicState().speed, 120);
}

TEST_F(SoundOps, MusicStateStartsLeavingTheStreamAlone) {
  const auto& state = manager->GetMusicState();
  EXPECT_EQ(state.volume, 65535);
  EXPECT_EQ(state.pan, 65535);
  EXPECT_EQ(state.speed, 65535);
  // Applying that state (as a load does) changes nothing on the stream.
  manager->SetMusicParams(state.volume, state.pan, state.speed, 0);
  EXPECT_TRUE(music->volumes.empty());
  EXPECT_TRUE(music->pans.empty());
  EXPECT_TRUE(music->speeds.empty());
}

}  // namespace
}  // namespace QorTest
