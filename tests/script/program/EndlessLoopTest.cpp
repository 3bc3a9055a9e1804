// The built program, headless, on a game whose global script loops for ever without yielding:
// asked to close (SIGTERM, which the window layer turns into closing the window), it ends within
// moments with exit code 0 instead of waiting for the script for ever.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

using namespace QorTest;

TEST(EndlessLoop, ClosingTheWindowEndsTheProgram) {
  TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
  VrbScript global;
  global.Counts(1, 0, 0);
  auto& f = global.Function();
  f.Label("top");
  f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
  f.JumpTo(vrb::Jump, "top");
  game.WriteFile("Data/Map/global.vrb", global.BuildString());

  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForText(game, "System.txt", "Game window created", pid)) << game.ReadFile("stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loop is pinning the game thread
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(30)), 0) << game.ReadFile("stderr.txt");
}
