#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "game/Core/GDebug.h"
#include "platform/files/GameFiles.h"
#include "tests/support/LogLines.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"

using Qor::CGDebug;
using QorTest::Occurrences;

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

std::string Times(const std::string& part, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += part;
  return text;
}

// The descriptors of this process open on a path (a deleted file's shows as "path (deleted)").
size_t DescriptorsOn(const std::string& path) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == path) ++n;
  }
  return n;
}

}  // namespace

TEST_F(GDebug, AMessageRepeatedEveryFrameIsWrittenOnceAndCountedAtTheClose) {
  // A fault reported every frame is written once; other messages go on being written; a copy
  // touches no file (a deleted log is not made again by it). When the log closes, a line for
  // each text that came again says how many more times, in the order the texts first came.
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  const int frames = 25;
  std::string expected;
  for (int frame = 0; frame < frames; ++frame) {
    Qor::DebugPrintf("x too large(%d,%d,%d)\n", 40, 3, 0);
    log->Printf("frame %d\n", frame);
    log->Write("no line end");  // a message of its own, written in the same way
    if (frame == 0) expected += "x too large(40,3,0)\n";
    expected += "frame " + std::to_string(frame) + "\n";
    if (frame == 0) expected += "no line end";
  }
  log->Printf("twice\n");
  log->Printf("twice\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), expected + "twice\n");

  std::remove(folder.PathOf("System.txt").c_str());
  Qor::DebugPrintf("x too large(%d,%d,%d)\n", 40, 3, 0);
  EXPECT_FALSE(folder.Exists("System.txt"));
  Qor::DebugPrintf("x too large(%d,%d,%d)\n", 41, 3, 0);  // another text
  log->Write("the line is open");
  EXPECT_EQ(folder.ReadFile("System.txt"), "x too large(41,3,0)\nthe line is open");
  log.reset();
  EXPECT_EQ(folder.ReadFile("System.txt"),
            "x too large(41,3,0)\nthe line is open\n"
            "The message \"x too large(40,3,0)\" came 25 more times\n"
            "The message \"no line end\" came 24 more times\n"
            "The message \"twice\" came 1 more time\n");
}

TEST_F(GDebug, ErrorLogWritesARepeatedErrorOnceAndCountsItAtTheClose) {
  QorTest::TempGameFolder folder;
  InFolder in(folder.Path());
  for (int i = 0; i < 25; ++i) {
    Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
    Qor::ErrorLog("call %d\n", i);
  }
  std::string text = folder.ReadFile("error.txt");
  EXPECT_EQ(Occurrences(text, "]Error at a.cpp[7]\r\n"), 1u);
  EXPECT_EQ(Occurrences(text, "]call "), 25u);
  std::remove("error.txt");
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  EXPECT_FALSE(folder.Exists("error.txt"));  // a copy touches no file
  // The program closes the log at shut-down: the count is stamped as every entry is.
  Qor::CloseErrorLog();
  text = folder.ReadFile("error.txt");
  ASSERT_GT(text.size(), 15u);
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[14], ']');
  EXPECT_EQ(text.substr(15), "The message \"Error at a.cpp[7]\" came 25 more times\r\n");
  // Closed, the log starts a new run: the same error is written again.
  Qor::ErrorLog("Error at %s[%d]\n", "a.cpp", 7);
  EXPECT_EQ(Occurrences(folder.ReadFile("error.txt"), "]Error at a.cpp[7]\r\n"), 1u);
}

TEST_F(GDebug, ACountIsWrittenAsItReachesAThousandAndEachPowerOfTen) {
  // A run that is killed never closes its log: the counts that matter show on the way.
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  static_assert(Qor::kFirstRepeatNote == 1000);
  for (int i = 0; i < 1 + 10005; ++i) {
    log->Write("every frame\n");
    if (i == 999) {
      EXPECT_EQ(folder.ReadFile("System.txt"), "every frame\n");
    }
  }
  const std::string soFar =
      "every frame\n"
      "The message \"every frame\" has come 1000 more times so far\n"
      "The message \"every frame\" has come 10000 more times so far\n";
  EXPECT_EQ(folder.ReadFile("System.txt"), soFar);
  log.reset();
  EXPECT_EQ(folder.ReadFile("System.txt"), soFar + "The message \"every frame\" came 10005 more times\n");
}

TEST_F(GDebug, ACountLineQuotesItsTextOnOneLineAndCutsALongOne) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"two\r\nlines\r\n", "two lines"},
      {"a\nb\rc\n\n", "a b c"},
      {std::string(5000, 'x'), std::string(Qor::kQuotedTextBytes, 'x') + "..."},
      {std::string(Qor::kQuotedTextBytes, 'y') + "\n", std::string(Qor::kQuotedTextBytes, 'y')},
      // "あ" is two bytes: a cut never parts them.
      {"z" + Times("\x82\xA0", Qor::kQuotedTextBytes / 2),
       "z" + Times("\x82\xA0", Qor::kQuotedTextBytes / 2 - 1) + "..."},
  };
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  {
    CGDebug log(folder.Path());
    for (const Case& c : cases) {
      log.Write(c.text);
      log.Write(c.text);
    }
  }
  const std::string text = folder.ReadFile("System.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Occurrences(text, "\nThe message \"" + c.quoted + "\" came 1 more time\n"), 1u);
  }
}

TEST_F(GDebug, EachLogTakesItsBudgetThenSaysItIsFull) {
  // Messages that all differ still stop at the log's budget for the run: one line says the log
  // is full, and nothing is written after it, neither a new message, nor a short one, nor the
  // counts when the log closes.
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
    std::optional<CGDebug> log;
    log.emplace(folder.Path());
    const char* name = c.errorLog ? "error.txt" : "System.txt";
    auto write = [&](const std::string& message) {
      if (c.errorLog) {
        Qor::ErrorLog("%s", message.c_str());
      } else {
        log->Printf("%s", message.c_str());
      }
    };
    write("again\n");
    write("again\n");
    const uint64_t messages = c.budget / filler.size() + 10;
    for (uint64_t i = 0; i < messages; ++i) write(std::to_string(i) + filler + "\n");
    const uint64_t size = folder.ReadFile(name).size();
    EXPECT_LE(size, c.budget + std::strlen(c.full));
    EXPECT_GT(size, c.budget - 4100);
    write("short\n");
    log.reset();
    Qor::CloseErrorLog();
    const std::string text = folder.ReadFile(name);
    EXPECT_EQ(text.size(), size);
    ASSERT_GT(text.size(), std::strlen(c.full));
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.full)), c.full);
    EXPECT_EQ(Occurrences(text, "further messages are not written"), 1u);
  }
}

TEST_F(GDebug, TheLogIsKeptOpenAndFollowsItsName) {
  // One descriptor for the run, closed with the log. Whatever happens to the name meanwhile, the
  // next message goes under the name, into a regular file of its own or nowhere, as if the name
  // were opened for each message.
  QorTest::TempGameFolder folder;
  QorTest::TempGameFolder outside;
  Qor::Platform::SetGameRoot(folder.Path());
  const std::string path = folder.PathOf("System.txt");
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  EXPECT_EQ(DescriptorsOn(path), 1u);
  log->Printf("first\n");
  log->Printf("second\n");
  EXPECT_EQ(DescriptorsOn(path), 1u);
  EXPECT_EQ(folder.ReadFile("System.txt"), "first\nsecond\n");

  // Emptied by someone else: the next message goes at the new end.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  log->Printf("after emptying\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "after emptying\n");
  // Renamed away: the renamed file keeps what it had, the name gets a new file.
  ASSERT_EQ(std::rename(path.c_str(), folder.PathOf("old.txt").c_str()), 0);
  log->Printf("after the rename\n");
  EXPECT_EQ(folder.ReadFile("old.txt"), "after emptying\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "after the rename\n");
  // Replaced by another file: the message goes into that one.
  folder.WriteFile("new.txt", "replaced\n");
  ASSERT_EQ(std::rename(folder.PathOf("new.txt").c_str(), path.c_str()), 0);
  log->Printf("after the replacement\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "replaced\nafter the replacement\n");
  // Deleted: made again; the descriptor of the deleted file is closed.
  std::remove(path.c_str());
  log->Printf("after the deletion\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "after the deletion\n");
  EXPECT_EQ(DescriptorsOn(path), 1u);
  EXPECT_EQ(DescriptorsOn(path + " (deleted)"), 0u);

  // A second name for the log, or a link in its place: nothing goes through either (said once).
  testing::internal::CaptureStderr();
  ASSERT_EQ(::link(path.c_str(), outside.PathOf("linked.txt").c_str()), 0);
  log->Printf("through a second name\n");
  EXPECT_EQ(outside.ReadFile("linked.txt"), "after the deletion\n");
  ASSERT_EQ(std::remove(path.c_str()), 0);
  outside.WriteFile("target.txt", "untouched");
  ASSERT_EQ(::symlink(outside.PathOf("target.txt").c_str(), path.c_str()), 0);
  log->Printf("through a link\n");
  EXPECT_EQ(outside.ReadFile("target.txt"), "untouched");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "System.txt cannot be written; its messages are skipped\n");
  // Once the name is a file of its own again, messages go on.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  log->Printf("back\n");
  EXPECT_EQ(folder.ReadFile("System.txt"), "back\n");

  log.reset();
  EXPECT_EQ(DescriptorsOn(path), 0u);
}

TEST_F(GDebug, ErrorLogIsKeptOpenInTheCurrentDirectory) {
  // Kept between errors, closed with the log; an error after the current directory changed goes
  // into the error.txt of the new one.
  QorTest::TempGameFolder first;
  QorTest::TempGameFolder second;
  {
    InFolder in(first.Path());
    Qor::ErrorLog("one\n");
    Qor::ErrorLog("two\n");
    EXPECT_EQ(DescriptorsOn(first.PathOf("error.txt")), 1u);
  }
  {
    InFolder in(second.Path());
    Qor::ErrorLog("three\n");
    EXPECT_EQ(DescriptorsOn(first.PathOf("error.txt")), 0u);
    EXPECT_EQ(DescriptorsOn(second.PathOf("error.txt")), 1u);
    Qor::CloseErrorLog();
    EXPECT_EQ(DescriptorsOn(second.PathOf("error.txt")), 0u);
  }
  EXPECT_EQ(Occurrences(first.ReadFile("error.txt"), "]"), 2u);
  EXPECT_NE(second.ReadFile("error.txt").find("]three\r\n"), std::string::npos);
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

namespace {

enum class NameKind { HardLink, SymbolicLink, Fifo, Folder, ReadOnlyFile };

// Puts an entry of a kind under a name; the links lead to target.
void MakeEntry(NameKind kind, const std::string& name, const std::string& target) {
  switch (kind) {
    case NameKind::HardLink: ASSERT_EQ(::link(target.c_str(), name.c_str()), 0); break;
    case NameKind::SymbolicLink: ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0); break;
    case NameKind::Fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); break;
    case NameKind::Folder: ASSERT_EQ(::mkdir(name.c_str(), 0755), 0); break;
    case NameKind::ReadOnlyFile: {
      std::FILE* file = std::fopen(name.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fputs("kept", file);
      std::fclose(file);
      ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
      break;
    }
  }
}

// What is under a name: its kind and, for a file, its bytes.
std::string Describe(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISDIR(st.st_mode)) return "folder";
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {}) + ((st.st_mode & 0222) == 0 ? " (read-only)" : "");
}

}  // namespace

TEST_F(GDebug, BothLogsLeaveANameThatIsNoWritableFileAsItIs) {
  // One rule for both logs: under a name that is not a writable file of its own, nothing is
  // written and nothing outside is changed; the log's messages are skipped, said once on
  // standard error. The one difference is what emptying means: System.txt, emptied at each
  // start, drops a second name and starts a new file of its own there.
  struct Case {
    NameKind kind;
    std::string systemAfter;  // what System.txt is after two messages
    std::string systemErr;
    std::string errorAfter;  // what error.txt is after two errors
  };
  const std::string kSystemSkipped = "System.txt cannot be written; its messages are skipped\n";
  const std::string kErrorSkipped = "error.txt cannot be written; its messages are skipped\n";
  const Case cases[] = {
      {NameKind::HardLink, "one\ntwo\n", "", "outside bytes"},
      {NameKind::SymbolicLink, "link", kSystemSkipped, "link"},
      {NameKind::Fifo, "fifo", kSystemSkipped, "fifo"},
      {NameKind::Folder, "folder", kSystemSkipped, "folder"},
      {NameKind::ReadOnlyFile, "kept (read-only)", kSystemSkipped, "kept (read-only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    QorTest::TempGameFolder folder;
    QorTest::TempGameFolder outside;
    outside.WriteFile("system.keep", "outside bytes");
    outside.WriteFile("error.keep", "outside bytes");
    MakeEntry(c.kind, folder.PathOf("System.txt"), outside.PathOf("system.keep"));
    MakeEntry(c.kind, folder.PathOf("error.txt"), outside.PathOf("error.keep"));
    Qor::Platform::SetGameRoot(folder.Path());
    InFolder in(folder.Path());

    testing::internal::CaptureStderr();
    {
      CGDebug log(folder.Path());
      log.Printf("one\n");
      log.Printf("two\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.systemErr);
    testing::internal::CaptureStderr();
    Qor::ErrorLog("one\n");
    Qor::ErrorLog("two\n");
    Qor::CloseErrorLog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kErrorSkipped);

    EXPECT_EQ(Describe(folder.PathOf("System.txt")), c.systemAfter);
    EXPECT_EQ(Describe(folder.PathOf("error.txt")), c.errorAfter);
    EXPECT_EQ(outside.ReadFile("system.keep"), "outside bytes");
    EXPECT_EQ(outside.ReadFile("error.keep"), "outside bytes");
  }
}

TEST_F(GDebug, ALogWhoseNameIsLostWhileTheGameRunsNeverWaitsOnItself) {
  // A message every frame, and meanwhile System.txt becomes a folder, or the game folder is
  // renamed. Opening the name again is refused, and the refusal is reported as every refused
  // path is: into the log. That report goes to standard error instead (once, not once a
  // frame), and the frames go on. Run in a child process, so that a log that waits on its own
  // lock fails the test instead of holding it up.
  enum class Loss { SystemTxtBecomesAFolder, GameFolderRenamed };
  for (Loss loss : {Loss::SystemTxtBecomesAFolder, Loss::GameFolderRenamed}) {
    SCOPED_TRACE(static_cast<int>(loss));
    QorTest::TempGameFolder folder;
    QorTest::TempGameFolder outside;
    const std::string moved = outside.PathOf("moved");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int err = ::open(outside.PathOf("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      Qor::Platform::SetGameRoot(folder.Path());
      CGDebug log(folder.Path());
      Qor::LogRefusedPaths();
      log.Printf("frame 0\n");
      if (loss == Loss::SystemTxtBecomesAFolder) {
        std::remove(folder.PathOf("System.txt").c_str());
        ::mkdir(folder.PathOf("System.txt").c_str(), 0755);
      } else {
        ::rename(folder.Path().c_str(), moved.c_str());
      }
      for (int frame = 1; frame <= 100; ++frame) log.Printf("frame %d\n", frame);
      if (loss == Loss::SystemTxtBecomesAFolder) ::rmdir(folder.PathOf("System.txt").c_str());
      log.Printf("back\n");
      ::_exit(0);
    }
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the log waited on itself: the messages stopped";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (loss == Loss::GameFolderRenamed) ::rename(moved.c_str(), folder.Path().c_str());
    const std::string err = outside.ReadFile("stderr.txt");
    EXPECT_EQ(Occurrences(err, "\n"), 2u) << err;
    EXPECT_EQ(Occurrences(err, loss == Loss::SystemTxtBecomesAFolder ? "Not a file: " : "outside the game folder"), 1u)
        << err;
    EXPECT_EQ(Occurrences(err, "System.txt cannot be written; its messages are skipped\n"), 1u) << err;
    // Once the name leads to a file again, the log goes on there.
    if (loss == Loss::SystemTxtBecomesAFolder) {
      EXPECT_EQ(folder.ReadFile("System.txt"), "back\n");
    }
  }
}

namespace {

// The other side of the test below, in a process of its own: a save over the log's own name fails
// as it lands (its flush fails once the log's message is either waiting for it or written), while
// the log, whose file was replaced under its name, writes a message and so opens the name again.
void WriteOverTheLogAndLog(const std::string& root) {
  Qor::Platform::SetGameRoot(root);
  CGDebug log(root);
  Qor::LogRefusedPaths();
  static std::atomic<bool> logged {false};
  static std::atomic<bool> logWaited {false};
  Qor::Platform::SetFileFlush([](int) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!logged && std::chrono::steady_clock::now() < deadline) {
      if (Qor::Platform::GetPendingWriteCounts().readersWaiting > 0) {
        logWaited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  });
  log.Printf("before\n");
  ::unlink((root + "System.txt").c_str());
  if (!Qor::Platform::WriteWholeFileAtomic("System.txt", "save", 4)) ::_exit(3);
  log.Printf("while the save lands\n");
  logged = true;
  Qor::Platform::FinishPendingWrites();
  log.Printf("after\n");
  if (logWaited) ::_exit(4);
}

}  // namespace

TEST_F(GDebug, ASaveOverTheLogsNameThatFailsNeverHoldsTheLogUp) {
  // The failure of the save is reported into the log, whose lock the message holds: the log
  // never waits for that save, and the report waits for nothing the log holds. Run in a process
  // of its own, so that a hang fails the test instead of holding it up.
  if (const char* root = std::getenv("QOR_TEST_LOG_ROOT")) {
    WriteOverTheLogAndLog(root);
    return;
  }
  QorTest::TempGameFolder folder;
  const std::string filter = "--gtest_filter=GDebug.ASaveOverTheLogsNameThatFailsNeverHoldsTheLogUp";
  const std::string env = "QOR_TEST_LOG_ROOT=" + folder.Path();
  std::string self(4096, '\0');
  self.resize(std::max<ssize_t>(0, ::readlink("/proc/self/exe", self.data(), self.size() - 1)));
  const pid_t pid = QorTest::StartProgram(self, {filter}, folder.PathOf("stderr.txt"), {env});
  ASSERT_GT(pid, 0);
  const int code = QorTest::WaitForExit(pid, std::chrono::seconds(20));
  EXPECT_EQ(code, 0) << (code == -1  ? "the log and the save's landing waited on each other"
                         : code == 4 ? "the log waited for the save of its name"
                                     : "")
                     << folder.ReadFile("stderr.txt");
  // The log went on in the file its name held; the failed save left that file as it was.
  EXPECT_EQ(folder.ReadFile("System.txt"), "while the save lands\nFlushing a written file to the disk failed: " +
                                               folder.PathOf("System.txt") + "\nafter\n");
}

TEST(LogLimit, TextsBeyondTheCountedOnesAreWrittenEachTime) {
  // The table of counted texts is bounded: a game that logs a new text every frame must not
  // grow it for good. A text that comes after the table is full is written every time it comes.
  Qor::CLogLimit limit("x.txt", 1u << 30, [](const std::string& text) { return text; }, "\n");
  for (size_t i = 0; i < Qor::kCountedMessageTexts; ++i) limit.Admit("text " + std::to_string(i) + "\n");
  EXPECT_EQ(limit.Admit("text 0\n"), "");
  EXPECT_EQ(limit.Admit("late\n"), "late\n");
  EXPECT_EQ(limit.Admit("late\n"), "late\n");
  EXPECT_EQ(limit.Close(), QorTest::RepeatCountLine("text 0", 1));
}
