#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

namespace {

// Makes a folder the current directory (where "error.txt" goes) for the scope of a block.
class InFolder {
public:
  explicit InFolder(const std::string& path) {
    EXPECT_NE(getcwd(m_previous, sizeof m_previous), nullptr);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(m_previous), 0); }

private:
  char m_previous[4096] {};
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

constexpr char kRepeatNote[] = "The message above has been written 20 times; further copies of it are not written";

}  // namespace

TEST_F(GDebug, AMessageRepeatedEveryFrameIsWrittenOnlyItsFirstCopies) {
  // A fault reported every frame: its first copies are written, then one line says the rest are
  // not. Other messages go on being written, and a skipped copy opens no file (a deleted log is
  // not made again by it).
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  CGDebug log(folder.Path());
  for (uint32_t frame = 0; frame < Qor::kRepeatedMessageLimit + 5; ++frame) {
    Qor::DebugPrintf("x too large(%d,%d,%d)\n", 40, 3, 0);
    log.Printf("frame %u\n", frame);
    log.Write("no line end");  // a message of its own, written in the same way
  }
  std::string text = folder.ReadFile("System.txt");
  EXPECT_EQ(Count(text, "x too large(40,3,0)\n"), Qor::kRepeatedMessageLimit);
  EXPECT_EQ(Count(text, "no line end"), Qor::kRepeatedMessageLimit);
  EXPECT_EQ(Count(text, "frame "), Qor::kRepeatedMessageLimit + 5);
  // Each note follows the last copy, on a line of its own.
  EXPECT_EQ(Count(text, std::string("x too large(40,3,0)\n") + kRepeatNote + "\n"), 1u);
  EXPECT_EQ(Count(text, std::string("no line end\n") + kRepeatNote + "\n"), 1u);

  std::remove(folder.PathOf("System.txt").c_str());
  Qor::DebugPrintf("x too large(%d,%d,%d)\n", 40, 3, 0);
  EXPECT_FALSE(folder.Exists("System.txt"));
  Qor::DebugPrintf("x too large(%d,%d,%d)\n", 41, 3, 0);  // another text
  EXPECT_EQ(folder.ReadFile("System.txt"), "x too large(41,3,0)\n");
}

TEST_F(GDebug, ErrorLogWritesARepeatedErrorOnlyItsFirstCopies) {
  QorTest::TempGameFolder folder;
  InFolder in(folder.Path());
  for (uint32_t i = 0; i < Qor::kRepeatedMessageLimit + 5; ++i) {
    Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
    Qor::ErrorLog("call %u\n", i);
  }
  const std::string text = folder.ReadFile("error.txt");
  const std::string copy = "]Error at a.cpp[7]\r\n";
  EXPECT_EQ(Count(text, copy), Qor::kRepeatedMessageLimit);
  EXPECT_EQ(Count(text, "]call "), Qor::kRepeatedMessageLimit + 5);
  // The note is stamped as every entry is, right after the last copy.
  const size_t last = text.rfind(copy);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text[last + copy.size()], '[');
  EXPECT_EQ(text.substr(last + copy.size() + 15, sizeof kRepeatNote + 1), std::string(kRepeatNote) + "\r\n");
  std::remove("error.txt");
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  EXPECT_FALSE(folder.Exists("error.txt"));  // a skipped copy opens no file
}

TEST_F(GDebug, EachLogTakesItsBudgetThenSaysItIsFull) {
  // Messages that all differ still stop at the log's budget for the run: one line says the log
  // is full, and nothing is written after it, neither a new message nor a short one.
  struct Case {
    bool errorLog;
    uint64_t budget;
    const char* full;
  } cases[] = {
      {false, Qor::kSystemLogBudget,
       "System.txt holds the 16 MiB it may take in one run; further messages are not written\n"},
      {true, Qor::kErrorLogBudget,
       "error.txt holds the 1 MiB it may take in one run; further messages are not written\r\n"},
  };
  const std::string filler(4000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorLog ? "error.txt" : "System.txt");
    QorTest::TempGameFolder folder;
    Qor::Platform::SetGameRoot(folder.Path());
    InFolder in(folder.Path());
    CGDebug log(folder.Path());
    const char* name = c.errorLog ? "error.txt" : "System.txt";
    auto write = [&](const std::string& message) {
      if (c.errorLog) {
        Qor::ErrorLog("%s", message.c_str());
      } else {
        log.Printf("%s", message.c_str());
      }
    };
    const uint64_t messages = c.budget / filler.size() + 10;
    for (uint64_t i = 0; i < messages; ++i) write(std::to_string(i) + filler + "\n");
    const uint64_t size = folder.ReadFile(name).size();
    EXPECT_LE(size, c.budget + std::strlen(c.full));
    EXPECT_GT(size, c.budget - 4100);
    write("short\n");
    const std::string text = folder.ReadFile(name);
    EXPECT_EQ(text.size(), size);
    ASSERT_GT(text.size(), std::strlen(c.full));
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.full)), c.full);
    EXPECT_EQ(Count(text, "further messages are not written"), 1u);
  }
}

TEST_F(GDebug, AHardLinkToAFileOutsideKeepsThatFileAsItWas) {
  // A game folder whose "System.txt", or a current directory whose "error.txt", is a second name
  // of a file elsewhere. The log at start is a new file in its place, and works; error.txt, which
  // keeps what earlier runs wrote, is not written at all (said once on standard error).
  QorTest::TempGameFolder folder;
  QorTest::TempGameFolder outside;
  outside.WriteFile("system.keep", "33 bytes that belong to another.");
  outside.WriteFile("error.keep", "another file's bytes");
  ASSERT_EQ(::link(outside.PathOf("system.keep").c_str(), folder.PathOf("System.txt").c_str()), 0);
  ASSERT_EQ(::link(outside.PathOf("error.keep").c_str(), folder.PathOf("error.txt").c_str()), 0);
  Qor::Platform::SetGameRoot(folder.Path());
  InFolder in(folder.Path());
  testing::internal::CaptureStderr();
  CGDebug log(folder.Path());
  EXPECT_TRUE(log.IsUsable());
  log.Printf("Tav Revision: %d\n", 1063);
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error.txt cannot be written; its messages are skipped\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "Tav Revision: 1063\n");
  EXPECT_EQ(outside.ReadFile("system.keep"), "33 bytes that belong to another.");
  EXPECT_EQ(outside.ReadFile("error.keep"), "another file's bytes");
}
