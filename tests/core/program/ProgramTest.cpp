// Runs the built program on a temporary game folder under the offscreen video driver: the
// start-up lines of "System.txt", exit code 0 when the window is closed (the window system's
// quit request, which the program treats as closing its window), and 1 when an engine module
// is missing.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/text/Cp932.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"

namespace {

namespace fs = std::filesystem;

using namespace QorTest;

const std::string kStartLines =
    "Tav Revision: 1063\n"
    "Screen mode: Window\n"
    "FPS show: Yes\n"
    "Joypad: No use\n";

TEST(ProgramTest, StartsLogsAndEndsWhenClosed) {
  QorTest::TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=yes\r\nScreenSize=1\r\n");
  pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  bool created = WaitForText(game, "System.txt", "Game window created\n", pid);
  if (!created) {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    FAIL() << "no window: " << (game.Exists("System.txt") ? game.ReadFile("System.txt") : "")
           << game.ReadFile("stderr.txt");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0) << game.ReadFile("stderr.txt");
  std::string log = game.ReadFile("System.txt");
  EXPECT_EQ(log.substr(0, kStartLines.size()), kStartLines) << log;
  EXPECT_NE(log.find("Initialize directsound\nInitialize display\nGame window created\n"), std::string::npos) << log;
}

TEST(ProgramTest, DashOptionsAreNoGameFolder) {
  // Options before the folder neither become the folder nor disturb it; with
  // "-disablefullscreen" a full-screen setting opens a window.
  QorTest::TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=yes\r\nFPSShow=yes\r\n");
  pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {"-disablefullscreen", game.Path()},
                    game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForText(game, "System.txt", "Game window created\n", pid)) << game.ReadFile("stderr.txt");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(game.ReadFile("System.txt").substr(0, kStartLines.size()), kStartLines);
}

// A copy of the program in the install folder with the named engine modules; the drawing module
// comes from displayModule when one is given.
void InstallProgram(QorTest::TempGameFolder& install, const std::vector<std::string>& modules,
                    const std::string& displayModule = "") {
  fs::copy_file(std::string(QOR_BIN_DIR) + "/game", install.PathOf("game"));
  fs::permissions(install.PathOf("game"), fs::perms::owner_all);
  install.MakeFolder("System");
  for (const std::string& module : modules) {
    fs::copy_file(std::string(QOR_BIN_DIR) + "/System/" + module, install.PathOf("System/" + module));
  }
  // The libraries the modules share (the audio mixer) sit beside them.
  for (const auto& entry : fs::directory_iterator(std::string(QOR_BIN_DIR) + "/System")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lib", 0) == 0) fs::copy_file(entry.path(), install.PathOf("System/" + name));
  }
  if (!displayModule.empty()) fs::copy_file(displayModule, install.PathOf("System/QorD3D6.so"));
}

TEST(ProgramTest, MissingModuleEndsWithOne) {
  // A copy of the program with the input module left out.
  QorTest::TempGameFolder install;
  InstallProgram(install, {"QorStd6.so", "QorD3D6.so", "QorWin6.so", "QorDS6.so"});
  QorTest::TempGameFolder game;
  pid_t pid = StartProgram(install.PathOf("game"), {game.Path()}, game.PathOf("stderr.txt"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid), 1);
  // The module holder's warning went to standard error (there is no desktop to show it on) and
  // the start-up stopped before the log lines.
  // "エラー", "Qorが正しくインストールされていません"
  const std::string box = "[warning] " + Qor::Platform::Cp932ToUtf8("\x83G\x83\x89\x81[") + "\n" +
                          Qor::Platform::Cp932ToUtf8(
                              "Qor\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB3"
                              "\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\n");
  EXPECT_NE(game.ReadFile("stderr.txt").find(box), std::string::npos) << game.ReadFile("stderr.txt");
  EXPECT_EQ(game.ReadFile("System.txt"), "");
}

TEST(ProgramTest, FailingDrawingDeviceEndsWithOneAfterAnOrderlyShutDown) {
  struct Case {
    const char* module;
    std::string logTail;     // the log from the sound start on
    std::string calls;       // what the drawing module saw, in order
  };
  const Case cases[] = {
      {"program_display_no_adapter", "Initialize directsound\nInitialization error of direct3d\n",
       "GetAdapterInfo;ReleaseDevice;ReleaseDevice;root destroyed;unloaded;"},
      {"program_display_no_device",
       "Initialize directsound\nInitialize display\nInitialization error of a display\n",
       "GetAdapterInfo;CreateDevice;ReleaseDevice;ReleaseDevice;root destroyed;unloaded;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    QorTest::TempGameFolder install;
    InstallProgram(install, {"QorStd6.so", "QorWin6.so", "QorDS6.so", "QorDI6.so"},
                   std::string(QOR_FAKE_DISPLAY_DIR) + "/" + c.module + "/QorD3D6.so");
    QorTest::TempGameFolder game;
    game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=yes\r\n");
    pid_t pid = StartProgram(install.PathOf("game"), {game.Path()}, game.PathOf("stderr.txt"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid), 1);
    const std::string log = game.ReadFile("System.txt");
    EXPECT_EQ(log, kStartLines + c.logTail);

    // The device is released by the shut-down and again by the module holder, which then lets
    // the root go and unloads the library last.
    std::string calls;
    const std::string errors = game.ReadFile("stderr.txt");
    for (size_t at = errors.find("display: "); at != std::string::npos; at = errors.find("display: ", at)) {
      at += 9;
      calls += errors.substr(at, errors.find('\n', at) - at) + ";";
    }
    EXPECT_EQ(calls, c.calls) << errors;
  }
}

}  // namespace
