#include <gtest/gtest.h>

#include <string>

#include "game/Core/Path.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using namespace Qor;

namespace {

// ソ (its trail byte is a backslash) and ア (its trail byte is a capital A), in Shift-JIS.
const std::string kSo = "\x83\x5C";
const std::string kA = "\x83\x41";

class PathTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
  }

  QorTest::TempGameFolder folder;
};

}  // namespace

TEST_F(PathTest, MakePathPutsTheFolderOfEachKindAfterTheGameRoot) {
  const std::string root = folder.Path();
  const char* expected[] = {"\\",           "img\\",        "img\\",     "Data\\",      "Data\\Map\\",
                            "Data\\Anim\\", "Transition\\", "Plugins\\", "Packages\\", "Musics\\"};
  for (int kind = 0; kind < 10; ++kind) {
    EXPECT_EQ(MakePath(static_cast<FolderKind>(kind), "x"), root + expected[kind] + "x") << kind;
  }
  // The slash stays; the save writer turns it into a backslash.
  EXPECT_EQ(MakePath(FolderKind::Root, "save/Defaults.save"), root + "\\save/Defaults.save");
}

TEST(PathStrings, AbsolutePathsAndArchiveKeys) {
  SetDataRoot("C:\\game\\");
  struct Case {
    std::string in, absolute, key;
  } cases[] = {
      {"C:/game/img/a.png", "C:\\game\\img\\a.png", "img\\a.png"},
      {"data/shader.fx", "C:\\game\\data\\shader.fx", "data\\shader.fx"},
      {"C:\\game\\Data\\x.csv", "C:\\game\\Data\\x.csv", "Data\\x.csv"},
      {"C:\\game\\\\x.csv", "C:\\game\\\\x.csv", "x.csv"},  // kind 0 doubles the separator
      {"img\\A.PNG", "C:\\game\\img\\A.PNG", "img\\A.PNG"},
      {"a", "a", "a"},         // shorter than two bytes: unchanged
      {"\\ab", "\\ab", ""},    // shorter than the data root: the cut never runs past the end
      {kSo + "/x", "C:\\game\\" + kSo + "\\x", kSo + "\\x"},  // the trail byte 0x5C is no separator
      {"d/" + kSo + "/", "C:\\game\\d\\" + kSo + "\\", "d\\" + kSo + "\\"},
  };
  for (const auto& c : cases) {
    std::string absolute = c.in;
    MakeAbsolutePath(absolute);
    EXPECT_EQ(absolute, c.absolute) << c.in;
    std::string key = c.in;
    MakeArchiveKey(key);
    EXPECT_EQ(key, c.key) << c.in;
  }
  // A trail byte "/" stays as it is.
  std::string trail = "ab\x81/c/d";
  MakeAbsolutePath(trail);
  EXPECT_EQ(trail, "C:\\game\\ab\x81/c\\d");
  SetDataRoot("");
}

TEST(PathStrings, ToLowerLeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(ToLower("Data\\MAP\\Map001.MAP"), "data\\map\\map001.map");
  EXPECT_EQ(ToLower(kA + "B" + kSo + "C"), kA + "b" + kSo + "c");
  EXPECT_EQ(ToLower("X\x83"), "x\x83");  // a lead byte at the very end
  EXPECT_EQ(ToLower("\xC1Z"), "\xC1z");  // half-width katakana is a single byte
}

TEST(PathStrings, TypesAreSubstringTests) {
  struct Case {
    const char* path;
    bool streamed, cached;
  } cases[] = {
      {"bgm.WAV", true, false},   {"bgm.wAv", false, false}, {"movie.avi", true, true},
      {"x.wav.bak", true, false}, {"img\\a.Png", false, true}, {"a.MPEG", true, false},
      {"t.csv", false, true},     {"m.map", false, true},    {"g.vrb", false, true},
      {"s.ogg", true, false},     {"a.bmp", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStreamedType(c.path), c.streamed) << c.path;
    EXPECT_EQ(IsCachedType(c.path), c.cached) << c.path;
  }
}

TEST(PathStrings, ReplaceAllNeverSearchesInsertedText) {
  struct Case {
    std::string text, what, with, expected;
  } cases[] = {
      {"a/b/c", "/", "\\", "a\\b\\c"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abab", "ab", "", ""},
      {"abc", "", "x", "abc"},
  };
  for (auto c : cases) {
    ReplaceAll(c.text, c.what, c.with);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(PathStrings, WideConversionsUseCodePage932) {
  const std::string test = "\x83""e\x83X\x83g";  // テスト
  EXPECT_EQ(ToWide(test), L"\u30C6\u30B9\u30C8");
  EXPECT_EQ(ToNarrow(L"\u30C6\u30B9\u30C8"), test);
  EXPECT_EQ(ToWide("a\\b"), L"a\\b");
  EXPECT_EQ(ToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(ToNarrow(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(ToNarrow(ToWide(kSo + "\\")), kSo + "\\");
}

TEST(PathStrings, CsvCells) {
  struct Case {
    std::string line;
    std::vector<std::string> cells;  // the cells that come out with true
    bool endsFalse;                  // the last call: false (all cases)
    std::string lastCell;            // the cell after the false result
  } cases[] = {
      {"1,\"a,b\",3", {"1", "a,b", "3"}, true, "3"},
      {"x,\"open", {"x"}, true, "open"},
      {"a\tb,,c", {"a", "b", "", "c"}, true, "c"},
      {"\"\"x\"\"", {"x"}, true, "x"},
      {"a,", {"a"}, true, "a"},  // a comma at the end: no empty last cell
      {"", {}, true, ""},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    std::string cell;
    std::vector<std::string> got;
    while (GetCsvCell(c.line, pos, cell)) got.push_back(cell);
    EXPECT_EQ(got, c.cells) << c.line;
    EXPECT_EQ(cell, c.lastCell) << c.line;
  }
  // Shift-JIS bytes are not special here.
  size_t pos = 0;
  std::string cell;
  EXPECT_TRUE(GetCsvCell(kSo + "," + kA, pos, cell));
  EXPECT_EQ(cell, kSo);
}

TEST_F(PathTest, CreateDirectoriesMakesEveryMissingFolderInsideTheGame) {
  std::string path = MakePath(FolderKind::Root, "save/sub/Defaults.save");
  ReplaceAll(path, "/", "\\");
  EXPECT_TRUE(CreateDirectories(path.substr(0, path.rfind('\\') + 1)));
  EXPECT_TRUE(folder.Exists("save/sub"));
  // Existing folders are matched case-insensitively.
  EXPECT_TRUE(CreateDirectories(MakePath(FolderKind::Root, "SAVE\\Sub\\New\\")));
  EXPECT_TRUE(folder.Exists("save/sub/New"));
  folder.WriteFile("file", "x");
  EXPECT_FALSE(CreateDirectories(MakePath(FolderKind::Root, "file\\below\\")));
  EXPECT_FALSE(CreateDirectories(""));
  EXPECT_FALSE(CreateDirectories("nothing"));
  EXPECT_FALSE(CreateDirectories("..\\outside\\"));
  EXPECT_FALSE(CreateDirectories("/tmp/elsewhere/"));
}
