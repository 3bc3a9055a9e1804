// Runs the built program on a temporary game folder under the offscreen video driver: the
// start-up lines of "System.txt", exit code 0 when the window is closed (the window system's
// quit request, which the program treats as closing its window), and 1 when an engine module
// is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempGameFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The child's environment: the test's own, without leak checking (the system's GL driver
// leaves allocations behind that cannot be attributed once it is unloaded).
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath) {
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore = args;
  argStore.insert(argStore.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitForText(const QorTest::TempGameFolder& folder, const std::string& name, const std::string& text,
                 pid_t pid) {
  for (int i = 0; i < 1200; ++i) {
    if (folder.Exists(name) && folder.ReadFile(name).find(text) != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

const std::string kStartLines =
    "Tav Revision: 1063\n"
    "Screen mode: Window\n"
    "FPS show: Yes\n"
    "Joypad: No use\n";

TEST(ProgramTest, StartsLogsAndEndsWhenClosed) {
  QorTest::TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=yes\r\nScreenSize=1\r\n");
  pid_t pid = Start(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  bool created = WaitForText(game, "System.txt", "Game window created\n", pid);
  if (!created) {
    kill(pid, SIGKILL);
    WaitFor(pid);
    FAIL() << "no window: " << (game.Exists("System.txt") ? game.ReadFile("System.txt") : "")
           << game.ReadFile("stderr.txt");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid), 0) << game.ReadFile("stderr.txt");
  std::string log = game.ReadFile("System.txt");
  EXPECT_EQ(log.substr(0, kStartLines.size()), kStartLines) << log;
  EXPECT_NE(log.find("Initialize directsound\nInitialize display\nGame window created\n"), std::string::npos) << log;
}

TEST(ProgramTest, DashOptionsAreNoGameFolder) {
  // Options before the folder neither become the folder nor disturb it; with
  // "-disablefullscreen" a full-screen setting opens a window.
  QorTest::TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=yes\r\nFPSShow=yes\r\n");
  pid_t pid = Start(std::string(QOR_BIN_DIR) + "/game", {"-disablefullscreen", game.Path()},
                    game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForText(game, "System.txt", "Game window created\n", pid)) << game.ReadFile("stderr.txt");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid), 0);
  EXPECT_EQ(game.ReadFile("System.txt").substr(0, kStartLines.size()), kStartLines);
}

TEST(ProgramTest, MissingModuleEndsWithOne) {
  // A copy of the program with one engine module left out.
  QorTest::TempGameFolder install;
  fs::copy_file(std::string(QOR_BIN_DIR) + "/game", install.PathOf("game"));
  fs::permissions(install.PathOf("game"), fs::perms::owner_all);
  install.MakeFolder("System");
  for (const char* module : {"QorStd6.so", "QorD3D6.so", "QorWin6.so", "QorDS6.so"}) {
    fs::copy_file(std::string(QOR_BIN_DIR) + "/System/" + module, install.PathOf(std::string("System/") + module));
  }
  QorTest::TempGameFolder game;
  pid_t pid = Start(install.PathOf("game"), {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid), 1);
  // The message box went to standard error (there is no desktop to show it on) and the start-up
  // stopped before the log lines.
  EXPECT_FALSE(game.ReadFile("stderr.txt").empty());
  EXPECT_EQ(game.ReadFile("System.txt"), "");
}

}  // namespace
