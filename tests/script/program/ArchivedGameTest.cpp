// The built program, headless, on a game whose global script exists only inside a data archive:
// its first function computes values into global variables, saves the game and ends it. The
// program ends with exit code 0 and leaves a save whose global block holds those values.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/ArchivePacker.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

using namespace QorTest;

TEST(ArchivedGame, RunsItsGlobalScriptFromTheArchiveSavesAndEnds) {
  TempGameFolder game;
  game.WriteFile("System.ini", "[DataArchive]\r\nArchive1=game.dat\r\n");
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");

  VrbScript global;
  global.Counts(2, 0, 1);
  auto& f = global.Function();
  f.Var(vrb::IntRef, VScope::Global, 0).Int(6).Int(7).Op(vrb::Mul).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 1).Int(1000).Int(3).Op(vrb::Div).Op(vrb::AssignInt);
  f.Var(vrb::StringRef, VScope::Global, 0).Str("ar").Str("chive").Op(vrb::Concat).Op(vrb::AssignString);
  f.Str("save/first.sav").Op(85).Op(vrb::EndGame).Return();
  ArchivePacker packer;
  packer.Add("Data\\Map\\global.vrb", global.BuildString(), true);
  game.WriteFile("Packages/game.dat", packer.Build());
  ASSERT_FALSE(game.Exists("Data/Map/global.vrb"));

  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0) << game.ReadFile("stderr.txt");

  ASSERT_TRUE(game.Exists("save/first.sav")) << (game.Exists("System.txt") ? game.ReadFile("System.txt") : "");
  ByteWriter expected;
  expected.U16(5).U32(18);
  expected.U16(2).I32(42).I32(333);
  expected.U16(1).CString("archive");
  expected.U16(0);  // no bools
  const std::string bytes = game.ReadFile("save/first.sav");
  ASSERT_GE(bytes.size(), expected.Size());
  EXPECT_EQ(bytes.substr(0, expected.Size()), expected.Str());
}
