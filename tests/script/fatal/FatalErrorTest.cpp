// The built program, headless, on a game whose first script function pops a text as a number:
// the error is logged and the program ends in order with exit code 0, as when its window is
// closed, instead of running on or crashing.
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

  const pid_t pid = Spawn(std::string(QOR_BIN_DIR) + "/game", game.Path(), game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0) << game.ReadFile("stderr.txt");
  // "GetIntByStack失敗\nFile"
  const std::string log = game.Exists("System.txt") ? game.ReadFile("System.txt") : "";
  EXPECT_NE(log.find("GetIntByStack\x8E\xB8\x94s\nFile"), std::string::npos) << log;
}
