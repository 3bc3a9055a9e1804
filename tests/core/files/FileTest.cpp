#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "platform/files/GameFiles.h"
#include "tests/support/LogLines.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using namespace Qor;

namespace {

// "ファイルが読めない:" (cannot read the file)
const std::string kCannotRead = "\x83t\x83@\x83""C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2:";

// The cache key of a name: its absolute form.
std::string Absolute(std::string name) {
  MakeAbsolutePath(name);
  return name;
}

class FileTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
    Platform::SetRefusalReporter([this](const std::string& line) { refusals.push_back(line); });
  }

  std::string OpenAll(const std::string& name) {
    CFile file;
    if (!file.Open(name)) return "<missing>";
    const uint8_t* data = file.GetData();
    return std::string(reinterpret_cast<const char*>(data), file.GetSize());
  }

  QorTest::TempGameFolder folder;
  std::vector<std::string> refusals;
};

}  // namespace

TEST_F(FileTest, FindsMixedCaseAndShiftJisNamesOnTheDisk) {
  folder.WriteFile("Data/Map/Map001.MAP", "map");
  folder.WriteFile("img/\xE3\x82\xBD\xE3\x83\xA9.png", "sora");  // ソラ.png stored as UTF-8
  EXPECT_EQ(OpenAll(MakePath(FolderKind::Map, "map001.map")), "map");
  EXPECT_EQ(OpenAll("data/MAP/MAP001.map"), "map");
  EXPECT_EQ(OpenAll(folder.Path() + "DATA\\map\\map001.MAP"), "map");
  EXPECT_EQ(OpenAll(MakePath(FolderKind::Image, "\x83\x5C\x83\x89.PNG")), "sora");
  EXPECT_TRUE(CFile::Exists("DATA\\MAP\\map001.map"));
  EXPECT_TRUE(CFile::Exists("data/map"));  // a folder exists too
  EXPECT_FALSE(CFile::Exists("data\\map\\map002.map"));
}

TEST_F(FileTest, ChoosesTheModeByType) {
  struct Case {
    const char* name;
    CFile::Mode mode;
    bool cached;
  } cases[] = {
      {"bgm.WAV", CFile::ModeDisk, false},   {"bgm.wAv", CFile::ModeMemory, false},
      {"movie.avi", CFile::ModeDisk, false}, {"x.wav.bak", CFile::ModeDisk, false},
      {"a.png", CFile::ModeMemory, true},    {"a.bmp", CFile::ModeMemory, false},
  };
  for (const auto& c : cases) {
    folder.WriteFile(c.name, "0123456789");
    CFile file;
    ASSERT_TRUE(file.Open(c.name)) << c.name;
    EXPECT_EQ(file.GetMode(), c.mode) << c.name;
    EXPECT_EQ(file.GetSize(), 10u);
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    auto keys = CFileCache::Get().GetKeys();
    bool inCache = std::find(keys.begin(), keys.end(), Absolute(c.name)) != keys.end();
    EXPECT_EQ(inCache, c.cached) << c.name;
  }
}

TEST_F(FileTest, MissingOrRefusedNamesFailWithALogLine) {
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  CFile file;
  EXPECT_FALSE(file.Open("Data\\Missing.PNG"));
  EXPECT_EQ(file.GetMode(), CFile::ModeClosed);
  EXPECT_TRUE(file.IsEOF());
  EXPECT_EQ(file.GetData(), nullptr);
  // Names that would leave the game folder are refused by the file layer and fail the same way.
  EXPECT_FALSE(file.Open("..\\secret.png"));
  EXPECT_FALSE(file.Open("/etc/passwd"));
  EXPECT_FALSE(file.Open("C:\\Windows\\win.ini"));
  EXPECT_EQ(refusals.size(), 3u);
  folder.MakeFolder("Data/Dir.png");
  EXPECT_FALSE(file.Open("data\\dir.png"));  // only regular files open
  // The line names the lower-cased archive key of the name (for an absolute path outside the
  // game, whatever is left after cutting the length of the data root).
  auto keyOf = [](std::string name) {
    MakeArchiveKey(name);
    return ToLower(name);
  };
  // Both outside names leave the same key: the second line is the same text, which the log
  // counts and names as it closes.
  ASSERT_EQ(keyOf("/etc/passwd"), keyOf("C:\\Windows\\win.ini"));
  log.reset();
  EXPECT_EQ(folder.ReadFile("System.txt"), kCannotRead + "data\\missing.png\n" + kCannotRead + "..\\secret.png\n" +
                                               kCannotRead + keyOf("/etc/passwd") + "\n" + kCannotRead +
                                               "data\\dir.png\n" +
                                               QorTest::RepeatCountLine(kCannotRead + keyOf("/etc/passwd"), 1));
}

TEST_F(FileTest, CacheEvictsInKeyOrderNotByAge) {
  CFile::SetCacheLimit(100);
  folder.WriteFile("c.csv", std::string(60, 'c'));
  folder.WriteFile("b.csv", std::string(30, 'b'));
  folder.WriteFile("a.csv", std::string(50, 'a'));
  folder.WriteFile("full.csv", std::string(100, 'f'));
  CFile keep;
  ASSERT_TRUE(keep.Open("c.csv"));
  ASSERT_TRUE(keep.GetMode() == CFile::ModeMemory);
  EXPECT_EQ(OpenAll("b.csv"), std::string(30, 'b'));
  EXPECT_EQ(CFileCache::Get().GetTotal(), 90u);
  EXPECT_EQ(OpenAll("a.csv"), std::string(50, 'a'));
  EXPECT_EQ(CFileCache::Get().GetKeys(), std::vector<std::string> {Absolute("a.csv")});
  EXPECT_EQ(CFileCache::Get().GetTotal(), 50u);
  // An evicted buffer stays alive while a file shares it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keep.GetData()), 60), std::string(60, 'c'));
  // A file as large as the limit never enters the cache.
  EXPECT_EQ(OpenAll("full.csv"), std::string(100, 'f'));
  EXPECT_EQ(CFileCache::Get().GetTotal(), 50u);
}

TEST_F(FileTest, CachedContentIsSharedWithoutRereading) {
  folder.WriteFile("t.csv", "first");
  CFile one;
  ASSERT_TRUE(one.Open("t.csv"));
  folder.WriteFile("t.csv", "SECOND");  // the cache answers, not the disk
  CFile two;
  ASSERT_TRUE(two.Open("T.csv") && two.Open("t.csv"));
  EXPECT_EQ(two.GetData(), one.GetData());
  EXPECT_EQ(two.GetSize(), 5u);
  // A relative name and its spelling under the game root are one entry.
  folder.WriteFile("Data/d.csv", "data");
  CFile relative;
  CFile absolute;
  ASSERT_TRUE(relative.Open("Data\\d.csv") && absolute.Open(MakePath(FolderKind::Data, "d.csv")));
  EXPECT_EQ(relative.GetData(), absolute.GetData());
}

TEST_F(FileTest, ConcurrentOpensKeepTheCacheTotalExact) {
  for (int i = 0; i < 8; ++i) folder.WriteFile("f" + std::to_string(i) + ".csv", std::string(100 + i, 'x'));
  CFile::SetCacheLimit(500);
  std::atomic<bool> failed {false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        CFile file;
        int i = (round + t) % 8;
        if (!file.Open("f" + std::to_string(i) + ".csv") || file.GetSize() != 100u + i) failed = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed);
  uint64_t sum = 0;
  for (const auto& key : CFileCache::Get().GetKeys()) sum += CFileCache::Get().Find(key)->size();
  EXPECT_EQ(CFileCache::Get().GetTotal(), sum);
  EXPECT_LE(sum, 500u);
}

TEST_F(FileTest, ReadsNeverRunPastTheData) {
  folder.WriteFile("ten.bmp", "0123456789");
  folder.WriteFile("ten.wav", "0123456789");
  for (const char* name : {"ten.bmp", "ten.wav"}) {
    CFile file;
    ASSERT_TRUE(file.Open(name));
    file.Seek(5);
    std::vector<char> buffer(16, '-');
    // A size that would wrap the position past the end delivers only what is left.
    EXPECT_EQ(file.Read(buffer.data(), 0xFFFFFFFFu), 5u) << name;
    EXPECT_EQ(std::string(buffer.data(), 6), "56789-");
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(file.Read(buffer.data(), 1), 0u);
    file.Seek(0xFFFFFFF0u);
    EXPECT_EQ(file.GetPosition(), 10u);
    file.Seek(3);
    EXPECT_EQ(file.Read(buffer.data(), 2), 2u);
    EXPECT_EQ(std::string(buffer.data(), 2), "34");
    // The whole data leaves the position at the end.
    const uint8_t* data = file.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
    EXPECT_EQ(file.GetData(), data);
  }
  CFile wav;
  ASSERT_TRUE(wav.Open("ten.wav"));
  wav.GetData();
  EXPECT_TRUE(wav.IsEOF());
}

TEST_F(FileTest, ValueReadersFillOnlyTheBytesThatAreLeft) {
  folder.WriteFile("v.bin", std::string("\x01\x02\x03\x04\x05" "ab\0cd", 10));
  CFile file;
  ASSERT_TRUE(file.Open("v.bin"));
  uint32_t dword = 0;
  EXPECT_TRUE(file.ReadDword(dword));
  EXPECT_EQ(dword, 0x04030201u);
  uint8_t byte = 0;
  EXPECT_TRUE(file.ReadByte(byte));
  EXPECT_EQ(byte, 5);
  std::string text = "x";
  EXPECT_TRUE(file.ReadString(text));
  EXPECT_EQ(text, "xab");
  text.clear();
  EXPECT_TRUE(file.ReadString(text));  // no NUL before the end
  EXPECT_EQ(text, "cd");
  EXPECT_FALSE(file.ReadString(text));
  file.Seek(9);
  uint16_t word = 0xAAAA;
  EXPECT_TRUE(file.ReadWord(word));  // one byte left: only the low byte changes
  EXPECT_EQ(word, 0xAA64);
  EXPECT_FALSE(file.ReadWord(word));
  EXPECT_FALSE(file.ReadDword(dword));
}

TEST_F(FileTest, ReadLineSplitsAtCrLfOnly) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // lines until ReadLine returns 0
  } cases[] = {
      {"ab", {"ab"}},
      {"a\r\n\r\nb", {"a"}},                 // an empty line ends the table
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r", {"a\r"}},                      // a lone CR at the very end stays
      {"a\rb\nc\r\nd", {"a\rb\nc", "d"}},    // lone CR and LF are ordinary bytes
      {"a\r\r\nb", {"a\r", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    folder.WriteFile("l.csv", c.bytes);
    CFileCache::Get().Reset();
    CFile file;
    ASSERT_TRUE(file.Open("l.csv"));
    std::vector<std::string> lines;
    std::string line = "unchanged";
    while (unsigned n = file.ReadLine(line)) {
      EXPECT_EQ(n, line.size());
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  // The same through a disk stream.
  folder.WriteFile("l.wav", "x\r\ny");
  CFile stream;
  ASSERT_TRUE(stream.Open("l.wav"));
  std::string line;
  EXPECT_EQ(stream.ReadLine(line), 1u);
  EXPECT_EQ(stream.ReadLine(line), 1u);
  EXPECT_EQ(line, "y");
  EXPECT_EQ(stream.ReadLine(line), 0u);
  EXPECT_EQ(line, "y");
}
