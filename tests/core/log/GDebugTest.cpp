#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "game/Core/GDebug.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using Qor::CGDebug;

// The log follows the game root, which each case sets.
class GDebug : public QorTest::ProcessFixture {};

TEST_F(GDebug, EmptiesTheLogAndAppendsExactBytes) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  folder.WriteFile("System.txt", "old content");
  CGDebug log(folder.Path());
  EXPECT_EQ(folder.ReadFile("System.txt"), "");
  log.Printf("Tav Revision: %d\n", 1063);
  log.Printf("\x83t\x83@\x83""C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2:%s\n", "img\\a.bmp");
  EXPECT_EQ(folder.ReadFile("System.txt"),
            "Tav Revision: 1063\n\x83t\x83@\x83""C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2:img\\a.bmp\n");
}

TEST_F(GDebug, CutsLongMessagesAndRecreatesADeletedLog) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  CGDebug log(folder.Path());
  log.Printf("%s", std::string(5000, 'x').c_str());
  EXPECT_EQ(folder.ReadFile("System.txt").size(), 4095u);
  std::remove(folder.PathOf("System.txt").c_str());
  log.Printf("a");
  log.Printf("b");
  EXPECT_EQ(folder.ReadFile("System.txt"), "ab");
}

TEST_F(GDebug, ReadOnlyLogIsNeverWritten) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  folder.WriteFile("System.txt", "keep");
  ::chmod(folder.PathOf("System.txt").c_str(), 0444);
  CGDebug log(folder.Path());
  EXPECT_FALSE(log.IsUsable());
  log.Printf("lost");
  EXPECT_EQ(folder.ReadFile("System.txt"), "keep");
}

TEST_F(GDebug, AFifoNamedSystemTxtNeverHoldsUpTheProgram) {
  // Without a reader, opening a FIFO for writing would wait for good; with one, the log would
  // go into the pipe (and block once the pipe is full). Either way the log is skipped, said so
  // once on standard error, and the program goes on. A log that turns into a FIFO later loses
  // its messages the same way.
  enum class When { AtStartNoReader, AtStartWithReader, Later };
  for (When when : {When::AtStartNoReader, When::AtStartWithReader, When::Later}) {
    SCOPED_TRACE(static_cast<int>(when));
    QorTest::TempGameFolder folder;
    Qor::Platform::SetGameRoot(folder.Path());
    const std::string fifo = folder.PathOf("System.txt");
    int reader = -1;
    auto makeFifo = [&] {
      std::remove(fifo.c_str());
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
      if (when == When::AtStartWithReader) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    };
    if (when != When::Later) makeFifo();
    testing::internal::CaptureStderr();
    auto run = std::async(std::launch::async, [&] {
      CGDebug log(folder.Path());
      if (when == When::Later) makeFifo();
      for (int i = 0; i < 3; ++i) log.Printf("line %d\n", i);
      return log.IsUsable();
    });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Lets a blocked open go, so that the test can report instead of hanging.
      const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      run.wait();
      ::close(unblock);
      ADD_FAILURE() << "the log blocked";
    }
    const bool usable = run.get();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usable, when == When::Later);
    EXPECT_EQ(err, "System.txt cannot be written; its messages are skipped\n");
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went into the pipe
      ::close(reader);
    }
  }
}

TEST_F(GDebug, ErrorLogStampsAndUsesTextModeLineEnds) {
  QorTest::TempGameFolder folder;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  Qor::ErrorLog("Error at %s[%d]\r\n", "a.cpp", 7);
  std::string text = folder.ReadFile("error.txt");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(text.size(), 15u + 20u);
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[5], ':');
  EXPECT_EQ(text[14], ']');
  EXPECT_EQ(text.substr(15), "Error at a.cpp[7]\r\r\n");
}

TEST_F(GDebug, ErrorLogWritesOnlyIntoARegularFile) {
  // The current directory is not the game's to choose: a link named "error.txt" is never
  // followed, and a FIFO of that name never blocks the program.
  QorTest::TempGameFolder folder;
  QorTest::TempGameFolder outside;
  outside.WriteFile("target.txt", "untouched");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  ASSERT_EQ(symlink(outside.PathOf("target.txt").c_str(), "error.txt"), 0);
  Qor::ErrorLog("through a link\n");
  ASSERT_EQ(unlink("error.txt"), 0);
  ASSERT_EQ(mkfifo("error.txt", 0644), 0);
  Qor::ErrorLog("into a pipe\n");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(outside.ReadFile("target.txt"), "untouched");
}
