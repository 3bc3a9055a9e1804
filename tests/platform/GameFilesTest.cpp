#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"
#include "platform/process/Process.h"
#include "platform/text/Cp932.h"
#include "tests/support/TempGameFolder.h"

using namespace Qor::Platform;

namespace {

// A log's opening and one write, by game path (Append, Empty) or by native path.
bool Append(const std::string& gamePath, const std::string& text) {
  CAppendingFile file;
  return OpenAppendingFile(gamePath, WriteOpen::Append, file) && file.Append(text.data(), text.size());
}
bool Empty(const std::string& gamePath) {
  CAppendingFile file;
  return OpenAppendingFile(gamePath, WriteOpen::Truncate, file);
}
bool AppendNative(const std::string& nativePath, const std::string& text) {
  CAppendingFile file;
  return file.Open(nativePath, WriteOpen::Append) && file.Append(text.data(), text.size());
}

// A whole file read by game path, or "(none)".
std::string Read(const std::string& gamePath) {
  std::vector<uint8_t> data;
  return ReadWholeFile(gamePath, data) ? std::string(data.begin(), data.end()) : "(none)";
}

class GameFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetGameRoot(folder.Path());
    SetProtectedFolders({folder.PathOf("System")});
    SetRefusalReporter([this](const std::string& line) { refusals.push_back(line); });
  }
  void TearDown() override { SetRefusalReporter(nullptr); }

  QorTest::TempGameFolder folder;
  std::vector<std::string> refusals;
};

}  // namespace

TEST_F(GameFilesTest, MatchesEveryComponentCaseInsensitively) {
  folder.WriteFile("Data/Map/Map001.MAP", "x");
  struct Case {
    std::string path;
    bool found;
  } cases[] = {
      {"data\\map\\map001.map", true},
      {"DATA/MAP/MAP001.map", true},
      {folder.Path() + "Data\\Map\\map001.map", true},
      {"\\" + folder.Path().substr(1) + "data/map/Map001.map", true},  // the root with backslashes
      {folder.Path().substr(0, folder.Path().size() - 2) + "/data/map/Map001.map", false},  // another folder
      {"data\\map\\map002.map", false},
      {"data\\.\\map\\..\\map\\MAP001.MAP", true},
  };
  for (const auto& c : cases) {
    auto native = ResolveExisting(c.path);
    EXPECT_EQ(native.has_value(), c.found) << c.path;
    if (native) {
      EXPECT_EQ(*native, folder.PathOf("Data/Map/Map001.MAP"));
    }
  }
}

TEST_F(GameFilesTest, FindsShiftJisNamesStoredAsUtf8OrShiftJis) {
  folder.WriteFile("\xE3\x82\xBD\xE3\x83\xA9.txt", "utf8");  // ソラ.txt in UTF-8
  folder.WriteFile("\x83\x41.TXT", "sjis");                  // ア.TXT in Shift-JIS bytes
  auto utf8 = ResolveExisting("\x83\x5C\x83\x89.TXT");       // ソ has the trail byte 0x5C
  ASSERT_TRUE(utf8.has_value());
  EXPECT_EQ(*utf8, folder.PathOf("\xE3\x82\xBD\xE3\x83\xA9.txt"));
  EXPECT_TRUE(ResolveExisting("\x83\x41.txt").has_value());

  // Half-width katakana whose Shift-JIS bytes also read as UTF-8: ﾎｼ is 0xCE 0xBC (as UTF-8,
  // a Greek mu) and ﾎｱ is 0xCE 0xB1 (an alpha). Either spelling on disk answers to the name.
  folder.WriteFile("\xEF\xBE\x8E\xEF\xBD\xBC.txt", "hoshi");  // ﾎｼ.txt in UTF-8
  folder.WriteFile("\xCE\xB1.dat", "hoa");                    // ﾎｱ.dat in Shift-JIS bytes
  auto hoshi = ResolveExisting("\xCE\xBC.TXT");
  ASSERT_TRUE(hoshi.has_value());
  EXPECT_EQ(*hoshi, folder.PathOf("\xEF\xBE\x8E\xEF\xBD\xBC.txt"));
  auto hoa = ResolveExisting("\xCE\xB1.DAT");
  ASSERT_TRUE(hoa.has_value());
  EXPECT_EQ(*hoa, folder.PathOf("\xCE\xB1.dat"));
  // A file the program names itself is found again by that name (while its write is still to land
  // and after), and by the other Shift-JIS form of the same characters: an NEC and an IBM form
  // convert to one UTF-8 name, which converts back to one of them only.
  struct Named {
    const char* what;
    std::string name;
    std::string otherForm;  // "" when there is none
  } names[] = {
      {"half-width katakana that read as UTF-8", "\xCE\xBC\xCE\xBC.sav", ""},
      {"NEC row 13, back as the JIS form", "\x87\x90.sav", "\x81\xE0.sav"},         // the sign for "nearly equal"
      {"NEC-selected IBM, back as the IBM form", "\xED\x40.sav", "\xFA\x5C.sav"},   // a kanji
      {"IBM roman numeral, back as the NEC form", "\xFA\x4A.sav", "\x87\x54.SAV"},  // roman numeral one
      {"a byte that is no Shift-JIS (named with the replacement character)", "\xFF.sav", ""},
  };
  for (const Named& named : names) {
    SCOPED_TRACE(named.what);
    ASSERT_TRUE(WriteWholeFileAtomic(named.name, named.what, std::string(named.what).size()));
    EXPECT_EQ(Read(named.name), named.what);
    FinishPendingWrites();
    FlushDirectoryCache();
    EXPECT_EQ(Read(named.name), named.what);
    if (!named.otherForm.empty()) {
      EXPECT_EQ(Read(named.otherForm), named.what);
    }
  }
}

TEST_F(GameFilesTest, RefusesPathsThatLeaveTheGameFolder) {
  for (std::string path : {"..\\etc\\passwd", "C:\\Windows\\win.ini", "/etc/passwd", "a/../../x"}) {
    refusals.clear();
    EXPECT_FALSE(ResolveExisting(path).has_value()) << path;
    EXPECT_FALSE(IsInsideGameRoot(path)) << path;
    EXPECT_EQ(refusals.size(), 1u) << path;
    EXPECT_FALSE(WriteWholeFileAtomic(path, "x", 1)) << path;
  }
}

TEST_F(GameFilesTest, WritesAtomicallyAndNeverIntoProtectedFolders) {
  folder.MakeFolder("System");
  folder.MakeFolder("Save");
  EXPECT_TRUE(WriteWholeFileAtomic("save\\a.save", "new", 3));
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("Save/a.save"), "new");
  EXPECT_TRUE(WriteWholeFileAtomic("SAVE/A.SAVE", "newer", 5));
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("Save/a.save"), "newer");
  EXPECT_FALSE(WriteWholeFileAtomic("system\\evil.so", "x", 1));
  EXPECT_FALSE(folder.Exists("System/evil.so"));
  EXPECT_FALSE(WriteWholeFileAtomic("missing\\a.save", "x", 1));
}

TEST_F(GameFilesTest, AWriteRemovesOnlyItsOwnLeftoverTemporaries) {
  // A save killed before its rename left its complete temporary behind. The next write of the
  // same file removes it; names that only look alike, other files' temporaries and anything
  // that is not a regular file stay.
  folder.MakeFolder("save");
  const std::vector<std::string> leftovers = {".Defaults.save.Ab12Cz", ".Defaults.save.000000"};
  const std::vector<std::string> kept = {".Defaults.save.Ab12C", ".Defaults.save.Ab12Cz.x", ".Defaults.save.Ab1-Cz",
                                         "Defaults.save.Ab12Cz", ".Other.save.Ab12Cz", ".Defaults.sav.Ab12Cz"};
  for (const std::string& name : leftovers) folder.WriteFile("save/" + name, "complete old save");
  for (const std::string& name : kept) folder.WriteFile("save/" + name, "other");
  folder.MakeFolder("save/.Defaults.save.Folder");
  ASSERT_EQ(::symlink("Defaults.save", folder.PathOf("save/.Defaults.save.Linked").c_str()), 0);

  ASSERT_TRUE(WriteWholeFileAtomic("save\\Defaults.save", "new", 3));
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("save/Defaults.save"), "new");
  for (const std::string& name : leftovers) EXPECT_FALSE(folder.Exists("save/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(folder.ReadFile("save/" + name), "other") << name;
  EXPECT_TRUE(folder.Exists("save/.Defaults.save.Folder"));
  struct stat st {};
  EXPECT_EQ(::lstat(folder.PathOf("save/.Defaults.save.Linked").c_str(), &st), 0);
  // The write leaves no temporary of its own.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.PathOf("save"))) ++entries;
  EXPECT_EQ(entries, 1 + kept.size() + 2);
}

namespace {

// Stands in for fsync: notes each flush (its thread, whether it flushed a folder, the path the
// descriptor names at that moment) and holds the flushes made off the test's thread until the
// test lets them go. A flush on the test's own thread is noted and never held, so that a fault
// shows as a failure, not a hang. Every step of every write is noted too, with its thread.
class HeldFlushes {
public:
  struct Flush {
    std::thread::id thread;
    bool folder;
    std::string path;
  };
  struct Step {
    std::thread::id thread;
    WriteStep step;
    std::string path;
  };

  HeldFlushes() {
    // Flushes of earlier writes are not this test's to see.
    FinishPendingWrites();
    SetFileFlush([this, test = std::this_thread::get_id()](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      char link[4096] = {};
      const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
      const std::string path(link, length > 0 ? static_cast<size_t>(length) : 0);
      std::unique_lock lock(m_mutex);
      ++m_started;
      m_changed.notify_all();
      if (std::this_thread::get_id() != test) {
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_released; });
      }
      m_done.push_back(Flush {std::this_thread::get_id(), S_ISDIR(st.st_mode), path});
      const bool fail = !m_failing.empty() && path.find(m_failing) != std::string::npos;
      m_changed.notify_all();
      return fail ? -1 : 0;
    });
    SetWriteObserver([this](WriteStep step, const std::string& path) {
      std::lock_guard lock(m_mutex);
      m_steps.push_back(Step {std::this_thread::get_id(), step, path});
    });
  }
  ~HeldFlushes() {
    Release();
    FinishPendingWrites();
    SetFileFlush(nullptr);
    SetWriteObserver(nullptr);
  }
  HeldFlushes(const HeldFlushes&) = delete;
  HeldFlushes& operator=(const HeldFlushes&) = delete;

  // Flushes of descriptors whose path holds this text fail.
  void FailFlushesOf(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_failing = text;
  }
  bool WaitUntilStarted() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_started > 0; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<Flush> Done() {
    std::lock_guard lock(m_mutex);
    return m_done;
  }
  std::vector<Step> Steps() {
    std::lock_guard lock(m_mutex);
    return m_steps;
  }
  // The files renamed into place, in order.
  std::vector<std::string> Landed() {
    std::vector<std::string> names;
    for (const Step& step : Steps()) {
      if (step.step == WriteStep::Renamed) names.push_back(step.path.substr(step.path.rfind('/') + 1));
    }
    return names;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_started = 0;
  bool m_released = false;
  std::string m_failing;
  std::vector<Flush> m_done;
  std::vector<Step> m_steps;
};

// Waits for a condition for a while of its own; false when it never came.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Keeps the disk busy with one write (save\x.save, whose flush is held).
void KeepTheDiskBusy(HeldFlushes& flushes) {
  ASSERT_TRUE(WriteWholeFileAtomic("save\\x.save", "x", 1));
  ASSERT_TRUE(flushes.WaitUntilStarted());
}

// Writes on a thread of their own (the game's), noting when they are done.
class GameThread {
public:
  explicit GameThread(std::function<void()> writes)
      : m_thread([this, writes = std::move(writes)] {
          writes();
          m_done = true;
        }) {}
  ~GameThread() { m_thread.join(); }
  GameThread(const GameThread&) = delete;
  GameThread& operator=(const GameThread&) = delete;
  bool Done() const { return m_done.load(); }

private:
  std::atomic<bool> m_done {false};
  std::thread m_thread;
};

}  // namespace

TEST_F(GameFilesTest, AWriteLandsOffTheWritersThreadFlushedBeforeItsRename) {
  // A save must not wait for the disk, and a power cut must never find the name on bytes that
  // are not on the disk: the temporary is flushed, then renamed over the name, then the folder
  // that holds the new name is flushed; all of that on another thread.
  folder.WriteFile("save/a.save", "old");
  HeldFlushes flushes;
  ASSERT_TRUE(WriteWholeFileAtomic("SAVE\\A.SAVE", "new", 3));
  // The write did not wait for its flush, which is still held, and the name keeps its old bytes
  // on the disk until the new ones are flushed.
  ASSERT_TRUE(flushes.WaitUntilStarted());
  EXPECT_TRUE(flushes.Landed().empty());
  std::ifstream onDisk(folder.PathOf("save/a.save"), std::ios::binary);  // looked at without waiting
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(onDisk), std::istreambuf_iterator<char>()), "old");

  flushes.Release();
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("save/a.save"), "new");
  const auto done = flushes.Done();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_FALSE(done[0].folder);
  EXPECT_NE(done[0].path.find("/.a.save."), std::string::npos) << done[0].path;  // the temporary, before its rename
  EXPECT_TRUE(done[1].folder);
  EXPECT_EQ(done[1].path + "/", folder.PathOf("save/"));
  const std::vector<WriteStep> order = {WriteStep::Queued, WriteStep::TempWritten, WriteStep::FileFlushed,
                                        WriteStep::Renamed, WriteStep::FolderFlushed};
  const auto steps = flushes.Steps();
  ASSERT_EQ(steps.size(), order.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].step, order[i]) << i;
    EXPECT_EQ(steps[i].path, folder.PathOf("save/a.save")) << i;
    // Only the queueing happens on the writer's thread; no flush and no disk step does.
    EXPECT_EQ(steps[i].thread == std::this_thread::get_id(), i == 0) << i;
  }
  for (const auto& flush : done) EXPECT_NE(flush.thread, std::this_thread::get_id());
  EXPECT_TRUE(refusals.empty());
}

TEST_F(GameFilesTest, WhatIsAskedOfANameJustWrittenMeetsItsNewBytes) {
  // Whatever the program does with a name whose write has not landed waits for that name's
  // write alone (it lands ahead of other names queued before it) and then meets the new bytes.
  struct Case {
    const char* what;
    const char* written;  // the name written "new" (save/a.save holds "old" on the disk)
    std::function<bool()> ask;
    std::vector<std::string> landed;
    std::vector<std::pair<std::string, std::string>> after;  // files and their bytes ("(none)": missing)
  } cases[] = {
      {"read", "SAVE\\A.SAVE", [] { return Read("save\\a.save") == "new"; }, {"x.save", "a.save", "y.save"}, {}},
      {"exists", "save\\Fresh.save", [] { return GetEntryKind("SAVE\\FRESH.SAVE") == EntryKind::File; },
       {"x.save", "Fresh.save", "y.save"}, {}},
      {"size", "save\\a.save",
       [] {
         struct stat st {};
         auto native = ResolveExisting("save\\a.save");
         return native && ::stat(native->c_str(), &st) == 0 && st.st_size == 3;
       },
       {"x.save", "a.save", "y.save"}, {}},
      {"copy", "save\\a.save", [] { return CopyGameFile("save\\a.save", "save\\copy.save", true); },
       {"x.save", "a.save", "y.save", "copy.save"}, {{"save\\copy.save", "new"}}},
      {"rename", "save\\fresh.save", [] { return MoveGameFile("save\\fresh.save", "save\\moved.save"); },
       {"x.save", "fresh.save", "y.save"}, {{"save\\moved.save", "new"}, {"save\\fresh.save", "(none)"}}},
      {"delete", "save\\a.save", [] { return DeleteGameFile("save\\a.save"); }, {"x.save", "a.save", "y.save"},
       {{"save\\a.save", "(none)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.PathOf("save"));
    folder.WriteFile("save/a.save", "old");
    HeldFlushes flushes;
    KeepTheDiskBusy(flushes);
    ASSERT_TRUE(WriteWholeFileAtomic("save\\y.save", "y", 1));
    ASSERT_TRUE(WriteWholeFileAtomic(c.written, "new", 3));
    // The held flush is let go once the question waits; one that does not wait meets the old
    // bytes and fails.
    std::thread releaser([&] {
      WaitFor([] { return GetPendingWriteCounts().readersWaiting > 0; });
      flushes.Release();
    });
    EXPECT_TRUE(c.ask());
    releaser.join();
    FinishPendingWrites();
    EXPECT_EQ(flushes.Landed(), c.landed);
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(Read(name), bytes) << name;
  }
}

TEST_F(GameFilesTest, SavingEveryFrameNeverWaitsAndTheLastWriteWins) {
  // While the disk is busy with one write, a game saves the same file a thousand times: no save
  // waits, the queue keeps one write of that name, and the last bytes are what lands.
  folder.MakeFolder("save");
  HeldFlushes flushes;
  KeepTheDiskBusy(flushes);
  {
    GameThread game([] {
      for (int frame = 0; frame < 1000; ++frame) {
        const std::string bytes = "frame " + std::to_string(frame);
        WriteWholeFileAtomic(frame % 2 == 0 ? "save\\a.save" : "SAVE\\A.SAVE", bytes.data(), bytes.size());
      }
    });
    EXPECT_TRUE(WaitFor([&] { return game.Done(); })) << "the saves waited for the disk";
    EXPECT_EQ(GetPendingWriteCounts().queued, 1u);
    flushes.Release();
  }
  FinishPendingWrites();
  EXPECT_EQ(flushes.Landed(), (std::vector<std::string> {"x.save", "a.save"}));
  EXPECT_EQ(folder.ReadFile("save/a.save"), "frame 999");
}

TEST_F(GameFilesTest, ManyNamesWaitForRoomInsteadOfPilingUp) {
  folder.MakeFolder("save");
  HeldFlushes flushes;
  KeepTheDiskBusy(flushes);
  {
    GameThread game([] {
      for (size_t n = 0; n <= kMaxPendingWrites; ++n) {
        const std::string name = "save\\" + std::to_string(n) + ".save";
        WriteWholeFileAtomic(name, name.data(), name.size());
      }
    });
    EXPECT_TRUE(WaitFor([&] { return game.Done() || GetPendingWriteCounts().writersWaiting > 0; }));
    EXPECT_FALSE(game.Done()) << "no write waited for room";
    EXPECT_EQ(GetPendingWriteCounts().queued, kMaxPendingWrites);
    flushes.Release();
  }
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("save/" + std::to_string(kMaxPendingWrites) + ".save"),
            "save\\" + std::to_string(kMaxPendingWrites) + ".save");
}

TEST_F(GameFilesTest, AFailedFlushLeavesTheNameAsItWasAndIsReported) {
  folder.MakeFolder("save");
  folder.WriteFile("save/b.save", "old b");
  HeldFlushes flushes;
  flushes.FailFlushesOf("/.b.save.");
  ASSERT_TRUE(WriteWholeFileAtomic("save\\a.save", "a", 1));
  ASSERT_TRUE(WriteWholeFileAtomic("save\\b.save", "b", 1));
  flushes.Release();
  FinishPendingWrites();
  const auto done = flushes.Done();
  // a.save's temporary, its folder, b.save's temporary; a file that is not on the disk is never
  // renamed into place, and its folder is not flushed.
  ASSERT_EQ(done.size(), 3u);
  EXPECT_FALSE(done[0].folder);
  EXPECT_TRUE(done[1].folder);
  EXPECT_NE(done[2].path.find("/.b.save."), std::string::npos) << done[2].path;
  // The report names the file as it is on the disk.
  EXPECT_EQ(refusals,
            std::vector<std::string> {"Flushing a written file to the disk failed: " + folder.PathOf("save/b.save")});
  EXPECT_EQ(folder.ReadFile("save/a.save"), "a");
  EXPECT_EQ(folder.ReadFile("save/b.save"), "old b");
  size_t entries = 0;  // no temporary is left behind
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.PathOf("save"))) ++entries;
  EXPECT_EQ(entries, 2u);
}

namespace {

// A file's bytes looked at on the disk as they are, without waiting for the writes still to land.
std::string OnDisk(const std::string& nativePath) {
  std::ifstream file(nativePath, std::ios::binary);
  if (!file) return "(none)";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(GameFilesTest, AFailureIsReportedOnlyOnceItsFileIsLetGo) {
  // The report goes into the log, whose writer may be waiting for the file that failed: whoever
  // waits for the file is let go before the report is made.
  folder.WriteFile("a.save", "old");
  HeldFlushes flushes;
  flushes.FailFlushesOf("/.a.save.");
  std::atomic<bool> readDone {false};
  std::atomic<bool> readDoneAtReport {false};
  SetRefusalReporter([&](const std::string& line) {
    refusals.push_back(line);
    readDoneAtReport = WaitFor([&] { return readDone.load(); });
  });
  ASSERT_TRUE(WriteWholeFileAtomic("a.save", "new", 3));
  ASSERT_TRUE(flushes.WaitUntilStarted());
  std::string read;
  {
    GameThread game([&] {
      read = Read("a.save");
      readDone = true;
    });
    EXPECT_TRUE(WaitFor([] { return GetPendingWriteCounts().readersWaiting > 0; }));
    flushes.Release();
  }
  FinishPendingWrites();
  EXPECT_EQ(read, "old");
  EXPECT_TRUE(readDoneAtReport) << "the report came while the file was still held";
  EXPECT_EQ(refusals.size(), 1u);
}

TEST_F(GameFilesTest, ACopyTellsWhatBecameOfIt) {
  // A copy's result is read by a script: it is true only when the copy is there, whole, as it
  // returns, and false when the copy failed as it landed (a full disk).
  folder.WriteFile("source.save", "source");
  folder.MakeFolder("backup");
  HeldFlushes flushes;
  flushes.FailFlushesOf("/.failed.save.");
  flushes.Release();
  EXPECT_FALSE(CopyGameFile("source.save", "backup\\failed.save", true));
  EXPECT_EQ(OnDisk(folder.PathOf("backup/failed.save")), "(none)");
  EXPECT_EQ(GetEntryKind("backup\\failed.save"), EntryKind::Missing);
  EXPECT_TRUE(CopyGameFile("source.save", "backup\\landed.save", true));
  EXPECT_EQ(OnDisk(folder.PathOf("backup/landed.save")), "source");
  FinishPendingWrites();
  EXPECT_EQ(refusals, std::vector<std::string> {"Flushing a written file to the disk failed: " +
                                                folder.PathOf("backup/failed.save")});
}

TEST_F(GameFilesTest, AnAwaitedWriteLandsWithItsOwnBytes) {
  // Behind a busy disk, a write whose result is read either takes the place of a save of the file
  // still queued (its bytes land, as the last write's do) or queues anew; either way a save made
  // while it is awaited goes behind it instead of into it: the awaited bytes are what its result
  // speaks of.
  for (const bool saveQueuedBefore : {true, false}) {
    SCOPED_TRACE(saveQueuedBefore);
    std::filesystem::remove_all(folder.PathOf("save"));
    folder.MakeFolder("save");
    HeldFlushes flushes;
    KeepTheDiskBusy(flushes);
    if (saveQueuedBefore) {
      ASSERT_TRUE(WriteWholeFileAtomic("save\\a.save", "queued save", 11));
    }
    std::atomic<bool> landed {false};
    {
      GameThread game([&] { landed = WriteWholeFileAndWait("save\\a.save", "awaited", 7); });
      EXPECT_TRUE(WaitFor([] { return GetPendingWriteCounts().awaitedWriters == 1; }));
      EXPECT_EQ(GetPendingWriteCounts().queued, 1u);
      EXPECT_TRUE(WriteWholeFileAtomic("save\\a.save", "later save", 10));
      EXPECT_EQ(GetPendingWriteCounts().queued, 2u);
      flushes.Release();
    }
    EXPECT_TRUE(landed);
    FinishPendingWrites();
    EXPECT_EQ(flushes.Landed(), (std::vector<std::string> {"x.save", "a.save", "a.save"}));
    EXPECT_EQ(folder.ReadFile("save/a.save"), "later save");
  }
}

namespace {

// Holds the first write that reaches a step on the thread that lands it, until let go, and notes
// the files renamed into place.
class HeldStep {
public:
  explicit HeldStep(WriteStep step) {
    FinishPendingWrites();
    SetWriteObserver([this, step](WriteStep reached, const std::string& path) {
      std::unique_lock lock(m_mutex);
      if (reached == WriteStep::Renamed) m_renamed.push_back(path);
      if (reached != step || m_held) return;
      m_held = true;
      m_changed.notify_all();
      m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_released; });
    });
  }
  ~HeldStep() {
    Release();
    FinishPendingWrites();
    SetWriteObserver(nullptr);
  }
  HeldStep(const HeldStep&) = delete;
  HeldStep& operator=(const HeldStep&) = delete;

  bool WaitUntilHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_held; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<std::string> Renamed() {
    std::lock_guard lock(m_mutex);
    return m_renamed;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
  std::vector<std::string> m_renamed;
};

}  // namespace

TEST_F(GameFilesTest, ASaveMadeWhileItsFileLandsIsAWriteOfItsOwn) {
  // A write that has begun to land is no longer there to be replaced: a save of its file made
  // meanwhile (whether or not its writer waits for it) queues behind it and lands as a write of
  // its own, so the file ends with the newer bytes. The landing write is held at a step before its
  // rename and at one after it.
  for (const WriteStep heldAt : {WriteStep::TempWritten, WriteStep::Renamed}) {
    for (const bool awaited : {false, true}) {
      SCOPED_TRACE(std::string(heldAt == WriteStep::Renamed ? "held once renamed" : "held once written") +
                   (awaited ? ", awaited" : ""));
      folder.WriteFile("save/a.save", "old");
      HeldStep landing(heldAt);
      ASSERT_TRUE(WriteWholeFileAtomic("save\\a.save", "first", 5));
      ASSERT_TRUE(landing.WaitUntilHeld());
      std::atomic<bool> made {false};
      {
        GameThread game([&] {
          made = awaited ? WriteWholeFileAndWait("SAVE\\A.SAVE", "second", 6)
                         : WriteWholeFileAtomic("SAVE\\A.SAVE", "second", 6);
        });
        EXPECT_TRUE(WaitFor([&] { return awaited ? GetPendingWriteCounts().awaitedWriters == 1 : game.Done(); }));
        EXPECT_EQ(GetPendingWriteCounts().queued, 1u) << "the save joined the write that was landing";
        landing.Release();
      }
      FinishPendingWrites();
      EXPECT_TRUE(made);
      EXPECT_EQ(landing.Renamed(), (std::vector<std::string>(2, folder.PathOf("save/a.save"))));
      EXPECT_EQ(folder.ReadFile("save/a.save"), "second");
    }
  }
}

TEST_F(GameFilesTest, NamesThatDifferOnlyByCaseAreTwoFilesWhileWritesAreQueued) {
  // A folder made on Linux may hold A.sav and a.sav. A write lands on the file its name resolves
  // to with nothing queued (an exact name first, else the first in byte order), whatever else is
  // still to land; a lookup of one waits for that file alone.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> writes;  // name, bytes, in the order made
    std::vector<std::pair<std::string, std::string>> after;   // files on the disk and their bytes
  } cases[] = {
      {"A then a", {{"save\\A.sav", "new A"}, {"save\\a.sav", "new a"}}, {{"A.sav", "new A"}, {"a.sav", "new a"}}},
      {"a then A", {{"save\\a.sav", "new a"}, {"save\\A.sav", "new A"}}, {{"A.sav", "new A"}, {"a.sav", "new a"}}},
      {"neither's case",
       {{"save\\a.sav", "new a"}, {"SAVE\\A.SAV", "first"}},
       {{"A.sav", "first"}, {"a.sav", "new a"}}},
      {"a new file, then its name in another case",
       {{"save\\New.sav", "one"}, {"save\\NEW.SAV", "two"}},
       {{"New.sav", "two"}, {"A.sav", "old A"}, {"a.sav", "old a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.PathOf("save"));
    folder.WriteFile("save/A.sav", "old A");
    folder.WriteFile("save/a.sav", "old a");
    HeldFlushes flushes;
    KeepTheDiskBusy(flushes);
    for (const auto& [name, bytes] : c.writes) ASSERT_TRUE(WriteWholeFileAtomic(name, bytes.data(), bytes.size()));
    flushes.Release();
    FinishPendingWrites();
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(OnDisk(folder.PathOf("save/" + name)), bytes) << name;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.PathOf("save"))) ++entries;
    EXPECT_EQ(entries, c.after.size() + 1);  // and x.save
  }

  // While A.sav's write is held, a.sav is read at once.
  std::filesystem::remove_all(folder.PathOf("save"));
  folder.WriteFile("save/A.sav", "old A");
  folder.WriteFile("save/a.sav", "old a");
  HeldFlushes flushes;
  ASSERT_TRUE(WriteWholeFileAtomic("save\\A.sav", "new A", 5));
  ASSERT_TRUE(flushes.WaitUntilStarted());
  std::string read;
  {
    GameThread game([&] { read = Read("save\\a.sav"); });
    EXPECT_TRUE(WaitFor([&] { return game.Done(); })) << "the read of a.sav waited for A.sav";
    flushes.Release();
  }
  EXPECT_EQ(read, "old a");
}

TEST_F(GameFilesTest, EachNameOfACasePairFindsItsOwnFile) {
  // The game asks in Shift-JIS; the disk holds UTF-8 (as the program names files) or Shift-JIS
  // bytes. Whatever is done with one name of a pair that differs only by case meets that name's
  // own file: with nothing queued, while a write of the other name is queued, and while its own
  // file is still to be made by a queued write (the other made meanwhile by another program).
  struct Pair {
    const char* what;
    std::string prefix;  // Shift-JIS, before "A.sav" and "a.sav"
    std::string upperOnDisk;
    std::string lowerOnDisk;
  } pairs[] = {
      {"ASCII", "", "", ""},
      {"\xE3\x81\x82 in UTF-8", "\x82\xA0", "\xE3\x81\x82", "\xE3\x81\x82"},
      {"\xE3\x82\xBD (second byte 0x5C) in UTF-8", "\x83\x5C", "\xE3\x82\xBD", "\xE3\x82\xBD"},
      {"\xE3\x81\x82 in Shift-JIS bytes", "\x82\xA0", "\x82\xA0", "\x82\xA0"},
      {"\xE3\x82\xBD, A in UTF-8, a in Shift-JIS bytes", "\x83\x5C", "\xE3\x82\xBD", "\x83\x5C"},
  };
  // What the game does with its name, and what it meets: the bytes of the file it reached, or ""
  // for a write, whose file then holds what it wrote (ownAfter).
  struct Op {
    const char* what;
    std::function<std::string(const std::string&)> ask;
    bool meetsOwnBytes;
    const char* ownAfter;
  } ops[] = {
      {"write", [](const std::string& name) { return WriteWholeFileAtomic(name, "new", 3) ? "" : "(refused)"; }, false,
       "new"},
      {"read", [](const std::string& name) { return Read(name); }, true, nullptr},
      {"lookup",
       [](const std::string& name) {
         EntryKind kind = EntryKind::Missing;
         const auto native = ResolveExisting(name, &kind);
         return native && kind == EntryKind::File ? OnDisk(*native) : "(none)";
       },
       true, nullptr},
      {"copy from",
       [](const std::string& name) { return CopyGameFile(name, "copy.sav", false) ? Read("copy.sav") : "(failed)"; },
       true, nullptr},
      {"copy onto", [](const std::string& name) { return CopyGameFile("source.sav", name, false) ? "" : "(failed)"; },
       false, "source"},
  };
  enum Queued { kNothing, kOtherWrite, kOwnFileStillToMake };
  const char* const queuedWhat[] = {"nothing queued", "the other's write queued", "its file still to make"};
  folder.WriteFile("source.sav", "source");
  for (const Pair& pair : pairs) {
    struct Name {
      std::string game;  // with its folder
      std::string onDisk;
      std::string bytes;
      bool programsOwn;  // the name the program gives a file of that name
    };
    const Name upper {"save\\" + pair.prefix + "A.sav", pair.upperOnDisk + "A.sav", "upper",
                      pair.upperOnDisk == Cp932ToUtf8(pair.prefix)};
    const Name lower {"save\\" + pair.prefix + "a.sav", pair.lowerOnDisk + "a.sav", "lower",
                      pair.lowerOnDisk == Cp932ToUtf8(pair.prefix)};
    for (const bool askUpper : {true, false}) {
      const Name& own = askUpper ? upper : lower;
      const Name& other = askUpper ? lower : upper;
      for (const Queued queued : {kNothing, kOtherWrite, kOwnFileStillToMake}) {
        if (queued == kOwnFileStillToMake && !own.programsOwn) continue;
        for (const Op& op : ops) {
          SCOPED_TRACE(std::string(pair.what) + ", " + (askUpper ? "A" : "a") + ", " + queuedWhat[queued] + ", " +
                       op.what);
          std::filesystem::remove_all(folder.PathOf("save"));
          std::filesystem::remove(folder.PathOf("copy.sav"));
          folder.MakeFolder("save");
          std::string otherAfter = other.bytes;
          HeldFlushes flushes;
          if (queued == kOwnFileStillToMake) {
            KeepTheDiskBusy(flushes);
            ASSERT_TRUE(WriteWholeFileAtomic(own.game, own.bytes.data(), own.bytes.size()));
            std::ofstream(folder.PathOf("save/" + other.onDisk), std::ios::binary) << other.bytes;
          } else {
            folder.WriteFile("save/" + own.onDisk, own.bytes);
            folder.WriteFile("save/" + other.onDisk, other.bytes);
            if (queued == kOtherWrite) {
              KeepTheDiskBusy(flushes);
              otherAfter = "new " + other.bytes;
              ASSERT_TRUE(WriteWholeFileAtomic(other.game, otherAfter.data(), otherAfter.size()));
            }
          }
          std::string met;
          {
            GameThread game([&] { met = op.ask(own.game); });
            // The held writes are let go once the game is done or waits for one of them.
            EXPECT_TRUE(WaitFor([&] {
              const PendingWriteCounts counts = GetPendingWriteCounts();
              return game.Done() || counts.readersWaiting > 0 || counts.awaitedWriters > 0;
            }));
            flushes.Release();
          }
          FinishPendingWrites();
          EXPECT_EQ(met, op.meetsOwnBytes ? own.bytes : "");
          EXPECT_EQ(OnDisk(folder.PathOf("save/" + own.onDisk)), op.ownAfter ? op.ownAfter : own.bytes);
          EXPECT_EQ(OnDisk(folder.PathOf("save/" + other.onDisk)), otherAfter);
          size_t entries = 0;
          for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.PathOf("save")))
            ++entries;
          EXPECT_EQ(entries, queued == kNothing ? 2u : 3u);  // and x.save
        }
      }
    }
  }
}

TEST_F(GameFilesTest, AReplacedFileKeepsItsPermissionBits) {
  // The new bytes go into a private temporary first; the file the name then holds has the
  // permissions the replaced one had (a new file those of an ordinary one), whatever the umask.
  folder.WriteFile("private.save", "old");
  folder.WriteFile("shared.save", "old");
  ASSERT_EQ(::chmod(folder.PathOf("private.save").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(folder.PathOf("shared.save").c_str(), 0664), 0);
  const mode_t previousMask = ::umask(077);
  for (const char* name : {"private.save", "shared.save", "new.save"})
    ASSERT_TRUE(WriteWholeFileAtomic(name, "new", 3));
  FinishPendingWrites();
  ::umask(previousMask);
  for (const auto& [name, mode] : {std::pair {"private.save", 0600}, {"shared.save", 0664}, {"new.save", 0644}}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.PathOf(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << name;
    EXPECT_EQ(folder.ReadFile(name), "new") << name;
  }
}

namespace {

// Queues writes whose flushes wait until the process is ending, and ends the process.
std::atomic<bool> g_ending {false};
[[noreturn]] void WriteAndEnd(const std::string& root) {
  SetGameRoot(root);
  SetFileFlush([](int fd) {
    WaitFor([] { return g_ending.load(); });
    return ::fsync(fd);
  });
  for (int n = 0; n < 4; ++n) {
    const std::string name = "end" + std::to_string(n) + ".save";
    WriteWholeFileAtomic(name, name.data(), name.size());
  }
  // Runs before the writes' thread is stopped (that was set up by the first write).
  std::atexit([] { g_ending = true; });
  std::exit(0);
}

}  // namespace

TEST(WholeFileWritesAtTheEnd, TheEndOfTheProcessLandsEveryQueuedWrite) {
  // The process ends while its writes are still queued: before the process is gone, the
  // writes' thread lands every one of them (it is waited for, not left behind).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The case runs again in the child, which must write into the parent's folder.
  std::optional<QorTest::TempGameFolder> folder;
  const char* given = std::getenv("QOR_TEST_END_FOLDER");
  if (given == nullptr) {
    folder.emplace();
    ::setenv("QOR_TEST_END_FOLDER", folder->Path().c_str(), 1);
  }
  const std::string root = given != nullptr ? given : folder->Path();
  EXPECT_EXIT(WriteAndEnd(root), ::testing::ExitedWithCode(0), "");
  ::unsetenv("QOR_TEST_END_FOLDER");
  for (int n = 0; n < 4; ++n) {
    const std::string name = "end" + std::to_string(n) + ".save";
    EXPECT_EQ(folder->Exists(name) ? folder->ReadFile(name) : "(none)", name);
  }
}

TEST_F(GameFilesTest, AProgramStartedWhileAWriteLandsHoldsNoneOfTheGamesFiles) {
  // A program that a script starts inherits no descriptor of the game's: not a save's
  // temporary (open while its flush runs), not a log kept open, not a file being read.
  folder.WriteFile("data.txt", "data");
  CAppendingFile log;
  ASSERT_TRUE(OpenAppendingFile("System.txt", WriteOpen::Append, log));
  CDiskFile data;
  ASSERT_TRUE(data.Open(folder.PathOf("data.txt")));
  HeldFlushes flushes;
  ASSERT_TRUE(WriteWholeFileAtomic("a.save", "new", 3));
  ASSERT_TRUE(flushes.WaitUntilStarted());
  QorTest::TempGameFolder outside;
  const std::string command = "ls -l /proc/self/fd/ > '" + outside.PathOf("fds.txt") + "'";
  const char* const argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_TRUE(RunProcessAndWait(argv));
  flushes.Release();
  const std::string fds = outside.ReadFile("fds.txt");
  EXPECT_NE(fds.find(outside.PathOf("fds.txt")), std::string::npos) << fds;  // the listing names its own output
  std::string game = folder.Path();
  while (!game.empty() && game.back() == '/') game.pop_back();
  EXPECT_EQ(fds.find(game), std::string::npos) << fds;
}

TEST_F(GameFilesTest, RefusesWritesThroughLinksOutOfTheGameFolder) {
  QorTest::TempGameFolder outside;
  ASSERT_EQ(::symlink(outside.Path().c_str(), folder.PathOf("out").c_str()), 0);
  EXPECT_FALSE(WriteWholeFileAtomic("out\\x.txt", "x", 1));
  EXPECT_FALSE(outside.Exists("x.txt"));
  EXPECT_FALSE(CreateDirectories("out\\sub\\"));
}

TEST_F(GameFilesTest, NeverWritesThroughAHardLink) {
  // A hard link is the outside file under a second name, which no open flag sees. Every way of
  // writing leaves the outside file's bytes as they were.
  QorTest::TempGameFolder outside;
  outside.WriteFile("secret.txt", "outside bytes");
  const std::string secret = outside.PathOf("secret.txt");
  for (const char* name : {"append.txt", "empty.txt", "whole.save", "copy.txt", "native.txt"})
    ASSERT_EQ(::link(secret.c_str(), folder.PathOf(name).c_str()), 0) << name;
  folder.WriteFile("source.txt", "copied");

  EXPECT_FALSE(Append("append.txt", "x"));
  EXPECT_FALSE(AppendNative(folder.PathOf("native.txt"), "x"));
  // Emptying gives the name a file of its own, which later appends go into.
  EXPECT_TRUE(Empty("EMPTY.TXT"));
  EXPECT_EQ(folder.ReadFile("empty.txt"), "");
  EXPECT_TRUE(Append("empty.txt", "new"));
  EXPECT_EQ(folder.ReadFile("empty.txt"), "new");
  // Whole files (saves) and copies are renamed into place: a new file under the name.
  EXPECT_TRUE(WriteWholeFileAtomic("whole.save", "save", 4));
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("whole.save"), "save");
  EXPECT_TRUE(CopyGameFile("source.txt", "copy.txt", false));
  FinishPendingWrites();
  EXPECT_EQ(folder.ReadFile("copy.txt"), "copied");

  EXPECT_EQ(outside.ReadFile("secret.txt"), "outside bytes");
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 3u);  // "append.txt" and "native.txt" still name it, nothing else
}

TEST_F(GameFilesTest, ReadsNeverFollowLinksOutOfTheGameFolder) {
  QorTest::TempGameFolder outside;
  outside.WriteFile("secret.txt", "secret");
  outside.WriteFile("Map/Map001.map", "map");
  folder.WriteFile("inside.txt", "inside");
  ASSERT_EQ(::symlink(outside.PathOf("secret.txt").c_str(), folder.PathOf("System.ini").c_str()), 0);
  ASSERT_EQ(::symlink(outside.PathOf("Map").c_str(), folder.PathOf("Data").c_str()), 0);
  ASSERT_EQ(::symlink("inside.txt", folder.PathOf("alias.txt").c_str()), 0);

  std::vector<uint8_t> data;
  for (std::string path : {"System.ini", "data\\map001.map"}) {
    refusals.clear();
    EXPECT_FALSE(ResolveExisting(path).has_value()) << path;
    EXPECT_EQ(GetEntryKind(path), EntryKind::Missing) << path;
    EXPECT_FALSE(ReadWholeFile(path, data)) << path;
    EXPECT_FALSE(refusals.empty()) << path;
  }
  // A copy cannot bring an outside file into the folder.
  EXPECT_FALSE(CopyGameFile("System.ini", "copied.txt", false));
  EXPECT_FALSE(folder.Exists("copied.txt"));

  // A link that stays inside the folder is followed as before, and what is handed on can be
  // opened without following a link.
  auto alias = ResolveExisting("ALIAS.TXT");
  ASSERT_TRUE(alias.has_value());
  CDiskFile file;
  EXPECT_TRUE(file.Open(*alias));
  EXPECT_FALSE(CDiskFile().Open(folder.PathOf("alias.txt")));  // the link itself is never opened
  ASSERT_TRUE(ReadWholeFile("alias.txt", data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "inside");
}

TEST_F(GameFilesTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  // A FIFO would block an ordinary open until a writer came; a folder is not a file either.
  ASSERT_EQ(::mkfifo(folder.PathOf("System.ini").c_str(), 0644), 0);
  folder.MakeFolder("Folder.dat");
  std::vector<uint8_t> data;
  for (std::string path : {"System.ini", "Folder.dat"}) {
    EXPECT_FALSE(ReadWholeFile(path, data)) << path;
    EXPECT_FALSE(CDiskFile().Open(folder.PathOf(path))) << path;
  }
  EXPECT_EQ(GetEntryKind("system.ini"), EntryKind::Other);
  EXPECT_FALSE(CopyGameFile("System.ini", "copy.ini", false));
  // Writes alike: no waiting for a reader, and a FIFO that has one is neither written into nor
  // emptied.
  EXPECT_FALSE(Empty("System.ini"));
  EXPECT_FALSE(Append("System.ini", "x"));
  const int reader = ::open(folder.PathOf("System.ini").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(Empty("System.ini"));
  EXPECT_FALSE(Append("System.ini", "x"));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_FALSE(Append("Folder.dat", "x"));
}

TEST_F(GameFilesTest, CreatesFoldersMovesAndAppends) {
  EXPECT_TRUE(CreateDirectories("save\\slot\\"));
  EXPECT_TRUE(folder.Exists("save/slot"));
  EXPECT_TRUE(CreateDirectories("\x01\\"));  // any byte may name a folder
  EXPECT_TRUE(folder.Exists("\x01"));
  EXPECT_TRUE(Append("save\\log.txt", "ab"));
  EXPECT_TRUE(Append("Save\\LOG.txt", "cd"));
  EXPECT_EQ(folder.ReadFile("save/log.txt"), "abcd");
  folder.WriteFile("b.txt", "b");
  EXPECT_FALSE(MoveGameFile("save\\log.txt", "b.txt"));  // an existing destination is kept
  EXPECT_TRUE(MoveGameFile("save\\log.txt", "c.txt"));
  EXPECT_EQ(folder.ReadFile("c.txt"), "abcd");
  EXPECT_TRUE(DeleteGameFile("C.TXT"));
  EXPECT_FALSE(folder.Exists("c.txt"));
}

TEST_F(GameFilesTest, SeesFilesMadeBehindItsBack) {
  EXPECT_FALSE(ResolveExisting("late.txt").has_value());
  folder.WriteFile("Late.txt", "x");
  EXPECT_TRUE(ResolveExisting("late.txt").has_value());
}

TEST(FoldCase, LeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(FoldCaseCp932("ABC\x83\x41Z"), "abc\x83\x41z");
  EXPECT_EQ(FoldCaseCp932("\x82\x60"), "\x82\x60");  // full-width A: both bytes unchanged
}
