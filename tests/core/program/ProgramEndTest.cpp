// The built program, headless, ended by each road out while its script logs every frame: a
// request to end (SIGTERM, SIGINT), a hang-up of its terminal (SIGHUP) and a fatal script
// error. Each ends in order with exit code 0, the log's repeat counts written as it closes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/LogLines.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

namespace {

using namespace QorTest;

// An end that takes longer than this is a program that does not end.
constexpr std::chrono::seconds kEndLimit(20);

// Global function 0 logs two refusals each frame: one with the same text every frame (counted,
// written once) and one with a new text every frame (each written at once). With fatalAfter
// frames, a text popped as a number then ends the game.
std::string LoggingScript(int fatalAfter) {
  VrbScript script;
  script.Counts(2, 0, 0, 1);
  auto& main = script.Function();
  main.Var(vrb::IntRef, VScope::Global, 1).Int(100000).Op(vrb::AssignInt);
  main.Label("frame");
  main.Var(vrb::IntArrayRef, VScope::Global, 0).Int(70000).Op(vrb::ArrayResize);
  main.Var(vrb::IntArrayRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::ArrayResize);
  main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Global, 1).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
  main.Yield();
  if (fatalAfter >= 0) {
    main.Var(vrb::IntValue, VScope::Global, 1).Int(100000 + fatalAfter).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "fatal");
  }
  main.JumpTo(vrb::Jump, "frame");
  main.Label("fatal").Str("x").Int(1).Op(vrb::Add);
  main.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  return script.BuildString();
}

TEST(ProgramEnd, EveryRoadOutEndsInOrderWithTheLogsCounted) {
  constexpr int kFatal = 0;
  for (int road : {SIGTERM, SIGINT, SIGHUP, kFatal}) {
    SCOPED_TRACE(road);
    TempGameFolder game;
    game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
    game.WriteFile("Data/Map/global.vrb", LoggingScript(road == kFatal ? 10 : -1));
    const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
    ASSERT_GT(pid, 0);
    if (road != kFatal) {
      // A few frames of new messages, then the signal.
      if (!WaitForText(game, "System.txt", "Script array resize to 100005 refused", pid)) {
        kill(pid, SIGKILL);
        WaitForExit(pid);
        ADD_FAILURE() << "no messages: " << game.ReadFile("stderr.txt");
        continue;
      }
      kill(pid, road);
    }
    EXPECT_EQ(WaitForExit(pid, kEndLimit), 0) << game.ReadFile("stderr.txt");
    const std::string log = game.Exists("System.txt") ? game.ReadFile("System.txt") : "";
    EXPECT_EQ(Occurrences(log, "Script array resize to 70000 refused"), 2u) << log;  // the text and its count
    EXPECT_NE(log.find("The message \"Script array resize to 70000 refused (at most 65535)\" came "), std::string::npos)
        << log;
  }
}

TEST(ProgramEnd, ALogNameLostWhileTheGameRunsHoldsNothingUp) {
  // While the script logs every frame, System.txt becomes a folder, or the game folder is
  // renamed. The refusal met when the log's name is opened again is said once on standard
  // error, the frames go on (the log is written again once its name leads to it), and a request
  // to end still ends the game in order.
  enum class Loss { SystemTxtBecomesAFolder, GameFolderRenamed };
  for (Loss loss : {Loss::SystemTxtBecomesAFolder, Loss::GameFolderRenamed}) {
    SCOPED_TRACE(static_cast<int>(loss));
    TempGameFolder game;
    TempGameFolder outside;
    game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
    game.WriteFile("Data/Map/global.vrb", LoggingScript(-1));
    const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, outside.PathOf("stderr.txt"));
    ASSERT_GT(pid, 0);
    if (!WaitForText(game, "System.txt", "Script array resize to 100005 refused", pid)) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
      ADD_FAILURE() << "no messages: " << outside.ReadFile("stderr.txt");
      continue;
    }
    const std::string moved = outside.PathOf("moved");
    if (loss == Loss::SystemTxtBecomesAFolder) {
      // The game may open its log again between the file's removal and the folder's making (a
      // loaded machine lets it): the file it makes then is taken away again.
      const std::string log = game.PathOf("System.txt");
      bool folderMade = false;
      for (int attempt = 0; attempt < 100 && !folderMade; ++attempt) {
        std::remove(log.c_str());
        folderMade = ::mkdir(log.c_str(), 0755) == 0;
      }
      ASSERT_TRUE(folderMade) << "the game kept making its log";
    } else {
      ASSERT_EQ(std::rename(game.Path().c_str(), moved.c_str()), 0);
    }
    // Frames that meet the lost name, until standard error has said so.
    WaitForText(outside, "stderr.txt", "System.txt cannot be written", pid);
    if (loss == Loss::SystemTxtBecomesAFolder) {
      std::filesystem::remove(game.PathOf("System.txt"));
    } else {
      ASSERT_EQ(std::rename(moved.c_str(), game.Path().c_str()), 0);
    }
    const std::string before = game.Exists("System.txt") ? game.ReadFile("System.txt") : "";
    // The game went on: a message of a later frame reaches the log.
    EXPECT_TRUE(WaitForText(game, "System.txt", before + "Script array resize", pid)) << game.ReadFile("System.txt");
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, kEndLimit), 0) << outside.ReadFile("stderr.txt");
    const std::string err = outside.ReadFile("stderr.txt");
    EXPECT_EQ(Occurrences(err, "System.txt cannot be written; its messages are skipped\n"), 1u) << err;
    EXPECT_EQ(Occurrences(err, loss == Loss::SystemTxtBecomesAFolder ? "Not a file: " : "outside the game folder"), 1u)
        << err;
  }
}

TEST(ProgramEnd, AHangUpIsIgnoredWhenTheGameStartsWithItIgnored) {
  // Started under nohup, the game goes on ignoring hang-ups; a request to end still ends it.
  TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
  game.WriteFile("Data/Map/global.vrb", LoggingScript(-1));
  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"), {},
                                 StartConditions {{SIGHUP}});
  ASSERT_GT(pid, 0);
  if (!WaitForText(game, "System.txt", "Script array resize to 100005 refused", pid)) {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    FAIL() << "no messages: " << game.ReadFile("stderr.txt");
  }
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  // Frames go on well after the hang-up: a message of a later frame comes.
  EXPECT_TRUE(WaitForText(game, "System.txt", "Script array resize to 100090 refused", pid))
      << "the hang-up ended the game: " << game.ReadFile("stderr.txt");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, kEndLimit), 0) << game.ReadFile("stderr.txt");
}

TEST(ProgramEnd, ASaveOverTheLogThatFailsAsItLandsHoldsNothingUp) {
  // A script saves over the log's own name while the disk has no room for the save (a file-size
  // limit stands in for a full disk), and logs while that save is still to land. The log goes on
  // in the file its name holds, the failed save is reported there, and a request to end ends the
  // game in order.
  TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
  VrbScript script;
  script.Counts(0, 0, 0, 1);
  auto& main = script.Function();
  // A small save lands over System.txt: the log's file is no longer under its name.
  main.Str("System.txt").Op(vrb::Save).Int(2000).Op(vrb::WaitMs);
  // The landing thread is kept busy by another save; behind it waits a save of System.txt too
  // large for the disk; a refused resize is logged meanwhile.
  main.Str("slow.sav").Op(vrb::Save);
  main.Var(vrb::IntArrayRef, VScope::Global, 0).Int(65535).Op(vrb::ArrayResize);
  main.Str("System.txt").Op(vrb::Save);
  main.Var(vrb::IntArrayRef, VScope::Global, 0).Int(70000).Op(vrb::ArrayResize);
  main.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  game.WriteFile("Data/Map/global.vrb", script.BuildString());
  StartConditions fullDisk;
  fullDisk.fileSizeLimit = 128 * 1024;  // the large save holds 65,535 ints
  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"),
                                 {"QOR_FLUSH_DELAY_MS=300"}, fullDisk);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForText(game, "System.txt", "Writing a file failed: " + game.PathOf("System.txt"), pid))
      << game.ReadFile("stderr.txt");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, kEndLimit), 0) << "the game did not end: " << game.ReadFile("stderr.txt");
  const std::string log = game.ReadFile("System.txt");
  EXPECT_NE(log.find("Script array resize to 70000 refused"), std::string::npos) << log;
  EXPECT_TRUE(game.Exists("slow.sav"));
}

}  // namespace
