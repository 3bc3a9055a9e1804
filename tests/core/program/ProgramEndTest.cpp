// The built program, headless, ended by each road out while its script logs every frame: a
// request to end (SIGTERM, SIGINT), a hang-up of its terminal (SIGHUP) and a fatal script
// error. Each ends in order with exit code 0, the log's repeat counts written as it closes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A display server of its own (Xvfb) for a test that needs a real message box; none when Xvfb
// cannot be started.
class VirtualDisplay {
public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 3);  // the display number comes through descriptor 3
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDERR_FILENO);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd readable {fds[0], POLLIN, 0};
    char c = 0;
    while (m_pid > 0 && ::poll(&readable, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (c == '\n' && !number.empty()) m_display = ":" + number;
  }
  ~VirtualDisplay() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when there is no display.
  const std::string& Name() const { return m_display; }

private:
  pid_t m_pid = -1;
  std::string m_display;
};

// The children of a process, over all its threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// True while a process lives (a zombie, which has ended, does not count).
bool IsRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Runs a block in a folder of its own as the current directory.
class InFolder {
public:
  explicit InFolder(const std::string& path) : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InFolder() { std::filesystem::current_path(m_previous); }

private:
  std::filesystem::path m_previous;
};

TEST(ProgramEnd, EveryRoadOutWhileAStartUpBoxIsUpKillsTheBoxAndEndsInOrder) {
  // Debug mode asked for (the marker file in the current directory) with no debugger beside the
  // program: a box says so, shown by SDL in a process of its own, and nobody answers it. A
  // request to end or a hang-up then ends the program with exit code 0, its log closed, and no
  // box left behind.
  VirtualDisplay display;
  if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to show a box on";
  for (int road : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(road);
    TempGameFolder game;
    TempGameFolder current;
    game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
    current.WriteFile("debugmodedeath", "");
    pid_t pid = -1;
    {
      InFolder in(current.Path());
      pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"),
                         {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11"});
    }
    ASSERT_GT(pid, 0);
    std::vector<pid_t> boxes;
    for (int i = 0; i < 600 && boxes.empty() && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      boxes = ChildrenOf(pid);
    }
    if (boxes.empty()) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
      ADD_FAILURE() << "no box was shown: " << game.ReadFile("stderr.txt");
      continue;
    }
    kill(pid, road);
    EXPECT_EQ(WaitForExit(pid, kEndLimit), 0) << game.ReadFile("stderr.txt");
    // A box left alive would be an orphan now; a killed one is gone, or about to be reaped.
    for (pid_t box : boxes) {
      for (int i = 0; i < 100 && IsRunning(box); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(IsRunning(box)) << box;
    }
  }
}

}  // namespace
