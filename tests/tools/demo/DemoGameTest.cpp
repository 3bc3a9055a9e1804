// The demo game as the generator writes it: its global script, maps and message styles load,
// the map system starts it on the first map, every exit takes the player where it says, the
// sage reacts when talked to, and the program plays it and closes with exit code 0.
#include "tests/tools/demo/DemoTestBed.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "game/Drawing/TextStyle.h"
#include "game/SubSystem/map/TaskMapChange.h"
#include "game/SubSystem/script/ScriptFile.h"
#include "game/SubSystem/script/SystemMap.h"
#include "tests/support/ProgramRunner.h"
#include "tools/demo/DemoGame.h"

namespace QorTest {
namespace {

constexpr uint8_t kKeyOfFacing[4] = {kKeyUp, kKeyRight, kKeyDown, kKeyLeft};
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
  Qor::ResetStyles();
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
  ASSERT_TRUE(CTaskMapChange::Create(Demo::kForest, 13, 8, 0, 4, 0, 0, 0, 0, nullptr));
  Frame();
  Frame();
  ASSERT_EQ(MapNumber(), Demo::kForest);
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
  tap();
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_EQ(manager->GetMapVariables()->ints.at(0), 0);
  EXPECT_EQ(sage->GetX(), 13);
  tap();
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

TEST(DemoProgramTest, TheProgramPlaysTheDemoAndCloses) {
  TempGameFolder game;
  Demo::WriteDemoGame(game.Path());
  std::remove("error.txt");
  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  if (!WaitForText(game, "System.txt", "Game window created\n", pid)) {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    FAIL() << game.ReadFile("stderr.txt");
  }
  // Long enough for the first map and its fade.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0) << game.ReadFile("stderr.txt");
  const std::string log = game.ReadFile("System.txt");
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_EQ(log.find("Script operation"), std::string::npos) << log;
  EXPECT_EQ(log.find("Change\x8E\xB8\x94s"), std::string::npos) << log;
  EXPECT_FALSE(std::ifstream("error.txt").good());
}

}  // namespace
}  // namespace QorTest
