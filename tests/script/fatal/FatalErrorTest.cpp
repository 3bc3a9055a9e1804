// The built program, headless, on a game whose first script function pops a text as a number:
// the error is logged and the program ends in order with exit code 0, as when its window is
// closed, instead of running on or crashing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

using namespace QorTest;

TEST(FatalScriptError, ProgramLogsItAndEndsInOrderWithCodeZero) {
  TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
  // Global function 0: "x" + 1 (a text popped as a number), then an endless loop of yields that
  // would keep the game running if the error let the script go on.
  VrbScript script;
  auto& main = script.Function();
  main.Str("x").Int(1).Op(vrb::Add);
  main.Label("loop").Yield().JumpTo(vrb::Jump, "loop");
  game.WriteFile("Data/Map/global.vrb", script.BuildString());

  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0) << game.ReadFile("stderr.txt");
  // "GetIntByStack失敗\nFile"
  const std::string log = game.Exists("System.txt") ? game.ReadFile("System.txt") : "";
  EXPECT_NE(log.find("GetIntByStack\x8E\xB8\x94s\nFile"), std::string::npos) << log;
}
