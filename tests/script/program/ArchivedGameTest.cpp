// The built program, headless, on a game whose global script exists only inside a data archive:
// its first function computes values into global variables, saves the game and ends it. The
// program ends with exit code 0 and leaves a save whose global block holds those values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ArchivePacker.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"

extern char** environ;

namespace {

using namespace QorTest;

pid_t Spawn(const std::string& program, const std::string& gameFolder, const std::string& stderrPath) {
  // The test's environment without leak checking (the system's GL driver leaves allocations
  // behind that cannot be attributed once it is unloaded).
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string programArg = program;
  std::string folderArg = gameFolder;
  char* argv[] = {programArg.data(), folderArg.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit code, or -1 when the program has not ended within the time (it is then killed).
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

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

  const pid_t pid = Spawn(std::string(QOR_BIN_DIR) + "/game", game.Path(), game.PathOf("stderr.txt"));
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
