// Start-up pieces: the command line, the revision text, the window sizes and viewports, debug
// mode with the test tree's own debugger library, and the optional outside module.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Core/CommandLine.h"
#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/GMain.h"
#include "game/Core/GameStartup.h"
#include "game/Core/Morrow32.h"
#include "game/Core/TavDebugger.h"
#include "platform/dialog/MessageBox.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::CommandLineOptions;

CommandLineOptions Parse(std::vector<const char*> args) {
  return Qor::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, OptionsAndGameFolder) {
  struct Case {
    std::vector<const char*> args;
    bool debug;
    bool disableFullScreen;
    const char* folder;
  };
  const Case cases[] = {
      {{"game"}, false, false, ""},
      {{"game", "-debug"}, true, false, ""},
      {{"game", "-disablefullscreen"}, false, true, ""},
      {{"game", "-disablefullscreen", "-debug", "/g"}, true, true, "/g"},
      {{"game", "-DEBUG"}, false, false, ""},          // compared case-sensitively
      {{"game", "-debugx", "-d", "--"}, false, false, ""},  // other and short options ignored
      {{"game", "--debug"}, false, false, ""},
      {{"game", "debug"}, false, false, "debug"},      // no dash: the game folder
      {{"game", "/one", "/two", "-debug"}, true, false, "/one"},
      {{"-debug"}, true, false, ""},                   // the program name counts as an argument
      {{"game", ""}, false, false, ""},
  };
  for (const Case& c : cases) {
    CommandLineOptions options = Parse(c.args);
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(options.debug, c.debug) << joined;
    EXPECT_EQ(options.disableFullScreen, c.disableFullScreen) << joined;
    EXPECT_EQ(options.gameFolder, c.folder) << joined;
  }
}

TEST(CommandLineTest, GameFolderResolution) {
  QorTest::TempGameFolder folder;
  folder.MakeFolder("Sub");
  std::string resolved = Qor::ResolveGameFolder(folder.PathOf("Sub"));
  EXPECT_EQ(resolved, std::filesystem::canonical(folder.PathOf("Sub")).string() + "/");
  EXPECT_EQ(Qor::ResolveGameFolder(folder.PathOf("Missing")), "");
  folder.WriteFile("file", "x");
  EXPECT_EQ(Qor::ResolveGameFolder(folder.PathOf("file")), "");
  std::string executable = Qor::ResolveGameFolder("");
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(executable.back(), '/');
}

TEST(RevisionTest, Parse) {
  EXPECT_EQ(Qor::ParseRevision("$Rev: 1063 $"), 1063);
  EXPECT_EQ(Qor::ParseRevision("$Rev  1063 $"), -1);
  EXPECT_EQ(Qor::ParseRevision("$Rev: $"), 0);
}

TEST(WindowSizeTest, ScaleTableAndViewports) {
  struct Case {
    int32_t step;
    int32_t width, height;
  };
  const Case cases[] = {{0, 640, 480},  {1, 960, 720},   {2, 1280, 960}, {3, 1600, 1200}, {4, 1920, 1440},
                        {5, 640, 480},  {7, 1280, 960},  {-1, 1920, 1440}, {-5, 640, 480}, {-6, 1920, 1440},
                        {INT_MIN, 1280, 960}, {INT_MAX, 1280, 960}};
  for (const Case& c : cases) {
    EXPECT_EQ(CGMain::ScaledSizeFor(c.step), (CGMain::Size {c.width, c.height})) << c.step;
  }
  // Full screen without the exclusive mode on a 1920x1080 screen, scale 1.0.
  EXPECT_EQ(CGMain::CenteredViewport({1920, 1080}, {640, 480}), (Qor::ViewportRect {640, 300, 1280, 780}));
  // Exclusive full screen (640x480 back buffer) at scale 2.0.
  EXPECT_EQ(CGMain::CenteredViewport({640, 480}, {1280, 960}), (Qor::ViewportRect {-320, -240, 960, 720}));
  // Windowed: the whole client area.
  EXPECT_EQ(CGMain::CenteredViewport({960, 720}, {960, 720}), (Qor::ViewportRect {0, 0, 960, 720}));
  // Odd sizes: each half truncated.
  EXPECT_EQ(CGMain::CenteredViewport({1365, 767}, {960, 720}), (Qor::ViewportRect {202, 23, 1162, 743}));
}

// Runs the test in a fresh current directory and captures message boxes.
class DebugModeTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    Qor::Platform::SetMessageBoxSink([this](const std::string& title, const std::string& text,
                                            Qor::Platform::MessageBoxIcon icon) {
      boxes.push_back(Box {title, text, icon});
    });
  }
  void TearDown() override {
    std::filesystem::current_path(m_previous);
    ProcessFixture::TearDown();
  }
  // The debugger library belongs beside the program, never in the current directory.
  void InstallDebugger() {
    std::filesystem::copy_file(QOR_FAKE_DEBUGGER, program.PathOf("TavDebugger.so"));
  }
  void Settle() { Qor::SettleDebugMode(common, debugger, program.Path()); }

  struct Box {
    std::string title;
    std::string text;
    Qor::Platform::MessageBoxIcon icon;
  };
  QorTest::TempGameFolder folder;   // the current directory
  QorTest::TempGameFolder program;  // the program's own folder
  std::vector<Box> boxes;
  CCommon common;
  Qor::CTavDebugger debugger;

private:
  std::filesystem::path m_previous;
};

// "でばっぐもーどでーす", "でばっぐもーどに入れません"
const std::string kOn = "\x82\xC5\x82\xCE\x82\xC1\x82\xAE\x82\xE0\x81[\x82\xC7\x82\xC5\x81[\x82\xB7";
const std::string kRefused =
    "\x82\xC5\x82\xCE\x82\xC1\x82\xAE\x82\xE0\x81[\x82\xC7\x82\xC9\x93\xFC\x82\xEA\x82\xDC\x82\xB9\x82\xF1";

TEST_F(DebugModeTest, OffWithoutOptionOrMarkerLoadsNothing) {
  InstallDebugger();
  Settle();
  EXPECT_FALSE(common.debugMode);
  EXPECT_FALSE(debugger.IsLoaded());
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(folder.Exists("tavd-initialized"));
}

TEST_F(DebugModeTest, OptionWithDebuggerInitialisesIt) {
  InstallDebugger();
  common.debugMode = true;
  Settle();
  EXPECT_TRUE(common.debugMode);
  ASSERT_TRUE(debugger.IsLoaded());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "");
  EXPECT_EQ(boxes[0].text, kOn);
  EXPECT_EQ(boxes[0].icon, Qor::Platform::MessageBoxIcon::Information);
  EXPECT_EQ(folder.ReadFile("tavd-initialized"), "1");
  Qor::TavdSetGlobalTracerFunc tracer = debugger.GetSetGlobalTracer();
  ASSERT_NE(tracer, nullptr);
  tracer(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(folder.ReadFile("tavd-tracer"), "clear;");
}

TEST_F(DebugModeTest, MarkerFileTurnsDebugModeOn) {
  InstallDebugger();
  folder.WriteFile("debugmodedeath", "");
  Settle();
  EXPECT_TRUE(common.debugMode);
  EXPECT_TRUE(debugger.IsLoaded());
}

TEST_F(DebugModeTest, MissingOrBrokenDebuggerTurnsDebugModeOff) {
  common.debugMode = true;
  Settle();
  EXPECT_FALSE(common.debugMode);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kRefused);
  EXPECT_EQ(boxes[0].icon, Qor::Platform::MessageBoxIcon::Warning);

  // A file of that name that is no library: refused the same way, after the notice.
  boxes.clear();
  program.WriteFile("TavDebugger.so", "not a library");
  common.debugMode = true;
  Settle();
  EXPECT_FALSE(common.debugMode);
  EXPECT_FALSE(debugger.IsLoaded());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, kRefused);
}

volatile std::sig_atomic_t g_earlierHandlerHeard = 0;
void EarlierHandler(int) { g_earlierHandlerHeard = 1; }

TEST_F(DebugModeTest, ARequestToEndIsHeardWhileTheBoxIsUp) {
  // A user who never answers: the box stays up until the test lets it go, and the program is
  // asked to end meanwhile (SIGTERM, SIGINT, or a hang-up of its terminal). Start-up must stop
  // at once, box or not; the handler that was there before (SDL's, which makes the quit event)
  // still hears of the request and is back after.
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int number = 0;
    int shown = 0;
    int released = 0;
    int closed = 0;
  };
  auto held = std::make_shared<Held>();
  Qor::Platform::SetMessageBoxSink([held](const std::string&, const std::string&, Qor::Platform::MessageBoxIcon) {
    std::unique_lock lock(held->mutex);
    const int mine = held->shown++;
    ::kill(::getpid(), held->number);
    held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->released > mine; });
    ++held->closed;
    held->changed.notify_all();
  });
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    {
      std::lock_guard lock(held->mutex);
      held->number = number;
    }
    struct sigaction earlier {};
    earlier.sa_handler = &EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(number, &earlier, &before), 0);

    for (bool withDebugger : {true, false}) {
      SCOPED_TRACE(withDebugger);
      if (withDebugger) InstallDebugger();
      g_earlierHandlerHeard = 0;
      common.debugMode = true;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(Qor::SettleDebugMode(common, debugger, program.Path()));
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
      EXPECT_FALSE(debugger.IsLoaded());
      EXPECT_EQ(g_earlierHandlerHeard, 1);
      struct sigaction now {};
      ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, &EarlierHandler);
      std::filesystem::remove(program.PathOf("TavDebugger.so"));
      // The user answers the box late; its thread then finishes.
      std::unique_lock lock(held->mutex);
      ++held->released;
      held->changed.notify_all();
      EXPECT_TRUE(
          held->changed.wait_for(lock, std::chrono::seconds(30), [&] { return held->closed == held->shown; }));
    }
    ::sigaction(number, &before, nullptr);
  }
  EXPECT_EQ(held->shown, 6);
}

// The end of the program, in a fresh current directory (where "error.txt" goes).
using ShutDownTest = DebugModeTest;

TEST_F(ShutDownTest, TheEndOfTheProgramWritesTheErrorLogsCountsAndClosesIt) {
  // "error.txt" is kept open for the whole process, and a repeated error is only counted until
  // the log closes. The program's end closes it, also after a start-up that failed (no engine
  // modules beside this test program).
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  EXPECT_EQ(folder.ReadFile("error.txt").find("came"), std::string::npos);
  const std::vector<const char*> args = {"game", program.Path().c_str()};
  EXPECT_EQ(Qor::RunGame(static_cast<int>(args.size()), args.data(), Qor::GameRegistration {}), 1);
  EXPECT_NE(folder.ReadFile("error.txt").find("]The message \"Error at a.cpp[7]\" came 1 more time\r\n"),
            std::string::npos)
      << folder.ReadFile("error.txt");
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    EXPECT_NE(std::filesystem::read_symlink(entry.path(), error), folder.PathOf("error.txt"));
  }
}

TEST_F(DebugModeTest, LibraryInTheCurrentDirectoryIsNeverLoaded) {
  // A game started from inside its own folder must not bring its own native code.
  std::filesystem::copy_file(QOR_FAKE_DEBUGGER, folder.PathOf("TavDebugger.so"));
  common.debugMode = true;
  Settle();
  EXPECT_FALSE(common.debugMode);
  EXPECT_FALSE(debugger.IsLoaded());
  EXPECT_FALSE(folder.Exists("tavd-initialized"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kRefused);
}

TEST_F(DebugModeTest, OnlyAbsolutePathsAreLoaded) {
  InstallDebugger();
  EXPECT_FALSE(debugger.LoadAndInitialize("TavDebugger.so"));
  EXPECT_FALSE(debugger.LoadAndInitialize("./TavDebugger.so"));
  EXPECT_FALSE(folder.Exists("tavd-initialized"));
}

TEST(Morrow32Test, BoundToTheWindowAndReleasedAtTheEnd) {
  CCommon common;
  int window = 0;
  Qor::LoadMorrow32(QOR_FAKE_MORROW32, &window);
  ASSERT_NE(common.morrowLibrary, nullptr);
  ASSERT_TRUE(common.morrowObject);
  EXPECT_EQ(common.morrowObject->GetRefCount(), 1);
  auto log = reinterpret_cast<const char* (*)()>(Qor::Platform::FindLibrarySymbol(common.morrowLibrary, "MorrowTestLog"));
  ASSERT_NE(log, nullptr);
  EXPECT_STREQ(log(), "attach;");
  // Keep the library mapped past the unload to read the log.
  void* extra = Qor::Platform::LoadDynamicLibrary(QOR_FAKE_MORROW32);
  Qor::UnloadMorrow32();
  EXPECT_EQ(common.morrowLibrary, nullptr);
  EXPECT_FALSE(common.morrowObject);
  EXPECT_STREQ(log(), "attach;detach;gone;");
  Qor::Platform::UnloadDynamicLibrary(extra);
}

TEST(Morrow32Test, AbsentOrRelativeIsSkipped) {
  CCommon common;
  Qor::LoadMorrow32("/nonexistent/Morrow32.so", nullptr);
  EXPECT_EQ(common.morrowLibrary, nullptr);
  Qor::LoadMorrow32("Morrow32.so", nullptr);
  EXPECT_EQ(common.morrowLibrary, nullptr);
  Qor::UnloadMorrow32();  // nothing held: nothing happens
}

}  // namespace
