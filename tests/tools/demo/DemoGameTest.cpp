// The demo game as the generator writes it: its global script, maps and message styles load,
// the map system starts it on the first map, every exit takes the player where it says, the
// sage reacts when talked to, and the program plays it and closes with exit code 0.
#include "tests/tools/demo/DemoTestBed.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "game/Drawing/TextStyle.h"
#include "game/SubSystem/anim/TaskAnimation.h"
#include "game/SubSystem/map/TaskMapChange.h"
#include "game/SubSystem/script/vm/ScriptFile.h"
#include "game/SubSystem/system/SystemMap.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "interfaces/QorPtr.h"
#include "tests/support/FakeSound.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/SoundRecording.h"
#include "tools/demo/DemoGame.h"
#include "tools/demo/Sparkle.h"
#include "tools/demo/Videos.h"
#include "tests/support/VideoClipWriter.h"
#include "platform/media/VideoDecoder.h"
#include "plugins/alphavideo/LumvidFilter.h"

namespace QorTest {
namespace {

constexpr uint8_t kKeyOfFacing[4] = {kKeyUp, kKeyRight, kKeyDown, kKeyLeft};
// "ファイルが読めない", "シェーダがありません"
constexpr const char* kUnreadableFile = "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2";
constexpr const char* kNoShader = "\x83V\x83" "F\x81[\x83_\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr int kStepX[4] = {0, 1, 0, -1};
constexpr int kStepY[4] = {-1, 0, 1, 0};

class DemoGameTest : public DemoTestBed {
protected:
  int MapNumber() const { return manager->GetMap() ? manager->GetMap()->GetMapNumber() : -1; }
  bool At(int map, int x, int y) { return MapNumber() == map && Player().GetX() == x && Player().GetY() == y; }
  // Frames until the condition holds (at most limit); false when it never did.
  template <typename Condition>
  bool RunUntil(Condition condition, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Frame();
    }
    return condition();
  }

  bool ScriptsClean() const {
    return !LogHas("Error at") && !LogHas("Script operation") && !LogHas("Change\x8E\xB8\x94s");
  }

};

// The two videos decode: the village's with its sound, the orb's through the alpha filter.
TEST_F(DemoGameTest, TheVideosDecode) {
  struct Clip {
    const char* name;
    const char* container;
    uint32_t width, height;
    bool audio;
  };
  for (const Clip& clip : {Clip {Demo::kVillageVideo, "mpeg", 192, 144, true}, Clip {Demo::kOrbVideo, "avi", 96, 192, false}}) {
    SCOPED_TRACE(clip.name);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    ASSERT_TRUE(Qor::Platform::ReadWholeFile(folder.Path() + clip.name, *bytes));
    auto decoder = Qor::Platform::VideoDecoder::Open(MemoryMediaIo(bytes), clip.container);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetWidth(), clip.width);
    EXPECT_EQ(decoder->GetHeight(), clip.height);
    EXPECT_EQ(decoder->HasAudio(), clip.audio);
    EXPECT_GE(decoder->GetDurationMs(), 1800u);
    std::vector<uint8_t> frame;
    int64_t pts = 0;
    ASSERT_EQ(decoder->NextFrame(frame, pts), Qor::Platform::VideoDecoder::Result::Frame);
  }
  Qor::CLumvidPlugin filter;
  EXPECT_TRUE(filter.Initialize(96, 192, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
  EXPECT_EQ(filter.GetHeight(), 96u);
}

TEST_F(DemoGameTest, FilesLoad) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Qor::Platform::ReadWholeFile(folder.Path() + "Data/Map/global.vrb", bytes));
  CScriptFile global;
  EXPECT_TRUE(ParseScriptFile(bytes.data(), bytes.size(), global, false));
  ASSERT_TRUE(global.functions);
  EXPECT_FALSE(global.functions->empty());

  for (int number : {Demo::kVillage, Demo::kForest, Demo::kShrine}) {
    SCOPED_TRACE(number);
    CScriptFile script = ReadMapScript(number, false);
    ASSERT_TRUE(script.functions);
    EXPECT_TRUE(script.eventRecords);
    auto map = CTaskMap::Create(number);
    EXPECT_GT(map->GetWidth(), 0);
    EXPECT_EQ(map->GetFloorCount(), 3);
    ASSERT_TRUE(map->GetLayerTask());  // the whole file was read
    // Every cell of the ground has a chip of the one chip set.
    for (int y = 0; y < map->GetHeight(); ++y) {
      for (int x = 0; x < map->GetWidth(); ++x) ASSERT_NE(map->GetChipRecord(0, x, y, 0), nullptr) << x << "," << y;
    }
    map->End();
  }
  // The village's pond blocks, its road does not.
  auto village = CTaskMap::Create(Demo::kVillage);
  EXPECT_FALSE(village->IsPassable(21, 8, 0, 1));
  EXPECT_TRUE(village->IsPassable(14, 7, 0, 1));
  EXPECT_TRUE(village->IsPassable(21, 9, 0, 2));  // the bridge
  EXPECT_FALSE(LogHas("\x8AK\x90\x94\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7"));  // "階数が違います"
  EXPECT_FALSE(LogHas("\x82\xB2\x82\xDD"));                                     // "ごみ" (trailing bytes)
  EXPECT_FALSE(LogHas("\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s"));  // "読み込みに失敗"

  // The effect file is there, so the mosaic and the spiral run, and nothing about it is logged.
  help->LoadEffect(folder.Path() + "data/shader.fx");
  EXPECT_NE(help->GetEffect(), nullptr);
  EXPECT_FALSE(LogHas(kUnreadableFile)) << Log();
  EXPECT_FALSE(LogHas(kNoShader)) << Log();
}

TEST_F(DemoGameTest, TheMessageStylesAreDefined) {
  // A style the sheet does not define would draw its text transparent.
  Qor::ResetStyles();
  Qor::LoadStyleSheet();
  for (const char* name : {"default", "name", "em"}) {
    const Qor::TextStyle& style = Qor::GetStyle(name);
    EXPECT_EQ(style.size, 20) << name;
    EXPECT_EQ(style.fontColors[0] >> 24, 0xFFu) << name;
  }
  EXPECT_EQ(Qor::GetDefaultStyle().size, 20);
}

TEST_F(DemoGameTest, StartsOnTheFirstMapBehindAFade) {
  StartGame();
  const Demo::Destination start = Demo::Start();
  ASSERT_TRUE(RunUntil([&] { return MapNumber() == start.map; }, 5));
  EXPECT_TRUE(At(start.map, start.x, start.y));
  ASSERT_TRUE(Player().GetChara());
  EXPECT_EQ(Player().GetChara()->GetDirection(), start.facing);
  // The characters have their pictures and the exits stand on the walk-on grid.
  for (int id = 0; id < 3; ++id) {
    ASSERT_TRUE(manager->GetEvent(id)) << id;
    EXPECT_TRUE(manager->GetEvent(id)->GetChara()) << id;
  }
  ASSERT_TRUE(manager->GetEvent(3));
  EXPECT_TRUE(manager->GetEvent(3)->IsWalkOn());
  // The player stays still until the fade is done, then walks.
  Hold(kKeyLeft);
  for (int i = 0; i < start.transition.frames; ++i) Frame();
  EXPECT_TRUE(At(start.map, start.x, start.y));
  EXPECT_TRUE(RunUntil([&] { return Player().GetX() == start.x - 1; }, 10));
  EXPECT_TRUE(ScriptsClean()) << Log();
}

TEST_F(DemoGameTest, EveryExitTakesThePlayerWhereItSays) {
  StartGame();
  ASSERT_TRUE(RunUntil([&] { return MapNumber() == Demo::kVillage; }, 5));
  for (int i = 0; i < 70; ++i) Frame();
  for (const Demo::Exit& exit : Demo::Exits()) {
    SCOPED_TRACE(testing::Message() << "exit at map " << exit.map << " (" << exit.x << ", " << exit.y << ")");
    // To the cell before the exit, at once.
    const int facing = exit.approach;
    auto place = CTaskMapChange::Create(exit.map, exit.x - kStepX[facing], exit.y - kStepY[facing], 0, 4, 0, 0, 0,
                                        facing, nullptr);
    ASSERT_TRUE(place);
    Frame();
    Frame();
    ASSERT_EQ(MapNumber(), exit.map);
    Hold(kKeyOfFacing[facing]);
    const bool arrived = RunUntil([&] { return At(exit.to.map, exit.to.x, exit.to.y); }, 60);
    ReleaseAll();
    ASSERT_TRUE(arrived) << "map " << MapNumber() << " at " << Player().GetX() << "," << Player().GetY();
    EXPECT_EQ(Player().GetChara()->GetDirection(), exit.to.facing);
    // Wait for the transition to end.
    for (int i = 0; i < exit.to.transition.frames + 5; ++i) Frame();
    EXPECT_TRUE(At(exit.to.map, exit.to.x, exit.to.y));
  }
  EXPECT_TRUE(ScriptsClean()) << Log();
}

TEST_F(DemoGameTest, TheSageStepsAsideWhenTalkedTo) {
  StartGame();
  ASSERT_TRUE(RunUntil([&] { return MapNumber() == Demo::kVillage; }, 5));
  for (int i = 0; i < 70; ++i) Frame();
  // Each map plays its own music.
  FakeMusicStream* music = ds->lastMusic;
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->type, "wav");
  EXPECT_EQ(music->status, Qor::SOUND_PLAYING);
  ASSERT_TRUE(CTaskMapChange::Create(Demo::kForest, 13, 8, 0, 4, 0, 0, 0, 0, nullptr));
  Frame();
  Frame();
  ASSERT_EQ(MapNumber(), Demo::kForest);
  EXPECT_EQ(music->type, "mid");
  EXPECT_TRUE(music->loop);
  EXPECT_EQ(music->status, Qor::SOUND_PLAYING);
  boost::shared_ptr<CTaskEventBase> sage = manager->GetEvent(0);
  ASSERT_TRUE(sage);
  EXPECT_EQ(sage->GetX(), 13);
  // The sage blocks the way up.
  Hold(kKeyUp);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Player().GetY(), 8);
  ReleaseAll();
  Frame();
  // Talk: he speaks first and stays until the message has been read with the first button.
  auto tap = [&] {
    Hold(kKeyButton1);
    Frame();
    ReleaseAll();
    Frame();
  };
  EXPECT_EQ(ds->lastBuffer, nullptr);
  tap();
  // Talking to him plays the chime.
  ASSERT_NE(ds->lastBuffer, nullptr);
  EXPECT_EQ(ds->lastBuffer->status, Qor::SOUND_PLAYING);
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_EQ(manager->GetMapVariables()->ints.at(0), 0);
  EXPECT_EQ(sage->GetX(), 13);
  tap();
  // A burst of stars with a chime plays on the burst's window; the script goes on once it is over.
  CTaskVelWindow* burst = static_cast<CVelClassWindow&>(*manager->GetGlobalVariables()->classes.at(Demo::kSparkleWindow))
                              .GetWindow()
                              .get();
  ASSERT_TRUE(RunUntil([&] { return burst->GetAnimation() != nullptr; }, 60));
  boost::shared_ptr<CTaskAnimation> animation = burst->GetAnimation();
  EXPECT_EQ(animation->GetName(), "00001.amb");
  EXPECT_EQ(animation->GetThreads().size(), 7u);
  // The talk's chime, then the burst's own.
  ASSERT_EQ(ds->buffers.size(), 2u);
  EXPECT_TRUE(burst->IsBusy());
  animation.reset();
  EXPECT_TRUE(RunUntil([&] { return ds->buffers.back()->IsPlaying(); }, 5));
  EXPECT_TRUE(RunUntil([&] { return !burst->IsBusy(); }, 60));
  EXPECT_EQ(manager->GetMapVariables()->ints.at(0), 0);
  EXPECT_TRUE(RunUntil([&] { return manager->GetMapVariables()->ints.at(0) == 1; }, 200));
  EXPECT_EQ(sage->GetX(), 14);
  EXPECT_EQ(sage->GetChara()->GetDirection(), 3);
  // The way is free now.
  for (int i = 0; i < 30; ++i) Frame();
  Hold(kKeyUp);
  EXPECT_TRUE(RunUntil([&] { return Player().GetY() == 7; }, 30));
  ReleaseAll();
  EXPECT_TRUE(ScriptsClean()) << Log();
}

// --- the program on the demo --------------------------------------------------------------------

// The program plays the demo, heard through SDL's "disk" audio driver, and closes.
TEST(DemoProgramTest, TheProgramPlaysTheDemoAndCloses) {
  TempGameFolder game;
  Demo::WriteDemoGame(game.Path());
  std::remove("error.txt");
  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"),
                                 DiskAudioEnvironment(game.PathOf("heard.raw")));
  ASSERT_GT(pid, 0);
  if (!WaitForText(game, "System.txt", "Game window created\n", pid)) {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    FAIL() << game.ReadFile("stderr.txt");
  }
  // The village's music plays on both sides once the map is entered: the program plays until a
  // second of it was heard (on a loaded machine that can take far longer than it would alone).
  auto musicHeard = [&game] {
    size_t heard = 0;
    for (const Loudness& b : LoudnessPer10Ms(game.ReadFile("heard.raw"))) {
      if (b.left > 300 && b.right > 300) ++heard;
    }
    return heard;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (musicHeard() <= 100 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended by itself\n" << game.ReadFile("stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0) << game.ReadFile("stderr.txt");
  const std::string log = game.ReadFile("System.txt");
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_EQ(log.find("Script operation"), std::string::npos) << log;
  EXPECT_EQ(log.find("Change\x8E\xB8\x94s"), std::string::npos) << log;
  EXPECT_EQ(log.find(kUnreadableFile), std::string::npos) << log;
  EXPECT_EQ(log.find(kNoShader), std::string::npos) << log;
  EXPECT_FALSE(std::ifstream("error.txt").good());
  EXPECT_GT(musicHeard(), 100u) << Outline(LoudnessPer10Ms(game.ReadFile("heard.raw")), 300);
}

}  // namespace
}  // namespace QorTest
