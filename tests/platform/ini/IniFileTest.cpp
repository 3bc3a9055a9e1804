#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/files/GameFiles.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TempGameFolder.h"

using Qor::Platform::CIniFile;

namespace {

// A key's expected value, looked up with the default "default".
struct Lookup {
  const char* section;
  const char* key;
  const char* expected;
};
void ExpectLookups(const CIniFile& ini, std::initializer_list<Lookup> lookups) {
  for (const Lookup& l : lookups) {
    EXPECT_EQ(ini.GetString(l.section, l.key, "default"), l.expected) << l.section << "/" << l.key;
  }
}

}  // namespace

TEST(IniFile, LooksUpKeysAsTheProfileCallsDo) {
  CIniFile ini;
  ini.Parse(
      "top=ignored\r\n"
      "[General]\r\n"
      "FullScreen=no\r\n"
      "  Spaced   =   value with  inner  spaces \t\r\n"
      "Empty=\r\n"
      "Blank=   \r\n"
      "fullscreen=second\r\n"
      "Quoted=\"  kept  \"\r\n"
      "Single='one'\r\n"
      "Half=\"open\r\n"
      "Inner=a\"b\"\r\n"
      "Twice=\"\"x\"\"\r\n"
      "NoEquals\r\n"
      "Eq=a=b\r\n"
      "[ general ]\n"          // the same section again, LF only
      "Late=yes\n"
      "FullScreen=third\n"
      "[Other]\n"
      "Key=other\n"
      "[GENERAL]\n"
      "Late=no\n");
  ExpectLookups(ini, {
      {"General", "FullScreen", "no"},  // the first occurrence wins
      {"GENERAL", "FULLSCREEN", "no"},
      {"general", "spaced", "value with  inner  spaces"},
      {"General", "Empty", ""},         // an empty value is not the default
      {"General", "Blank", ""},
      {"General", "Quoted", "  kept  "},
      {"General", "Single", "one"},
      {"General", "Half", "\"open"},
      {"General", "Inner", "a\"b\""},
      {"General", "Twice", "\"x\""},
      {"General", "NoEquals", "default"},
      {"General", "Eq", "a=b"},
      {"General", "Late", "yes"},
      {"General", "top", "default"},
      {"Other", "key", "other"},
      {"Other", "FullScreen", "default"},
      {"Missing", "Key", "default"},
      {"General", "Missing", "default"},
  });
  EXPECT_TRUE(ini.HasKey("general", "EMPTY"));
  EXPECT_FALSE(ini.HasKey("general", "NoEquals"));
}

TEST(IniFile, CutsValuesAndDefaultsAt255Bytes) {
  std::string longValue(300, 'v');
  CIniFile ini;
  ini.Parse("[S]\nLong=" + longValue + "\nQuoted=\"" + longValue + "\"\n");
  EXPECT_EQ(ini.GetString("S", "Long", ""), longValue.substr(0, 255));
  EXPECT_EQ(ini.GetString("S", "Quoted", ""), longValue.substr(0, 255));
  EXPECT_EQ(ini.GetString("S", "Missing", longValue), longValue.substr(0, 255));
  EXPECT_EQ(ini.GetString("S", "Missing", "").size(), 0u);
}

TEST(IniFile, ShiftJisNamesFoldOnlyTheirSingleByteLetters) {
  // [ゲームA] with キーB: the double-byte characters compare as they are.
  CIniFile ini;
  ini.Parse("[\x83Q\x81[\x83\x80" "A]\r\n\x83L\x81[" "B=\x83\x41\r\n");
  EXPECT_EQ(ini.GetString("\x83Q\x81[\x83\x80" "a", "\x83L\x81[" "b", "-"), "\x83\x41");
  EXPECT_EQ(ini.GetString("\x83q\x81[\x83\x80" "a", "\x83L\x81[" "b", "-"), "-");
}

TEST(IniFile, ReadsFilesThroughTheGameFolder) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  folder.WriteFile("System.ini", "[Game]\r\nTitle=My Game\r\n");
  CIniFile ini;
  EXPECT_TRUE(ini.Load(folder.Path() + "\\system.INI"));
  EXPECT_EQ(ini.GetString("game", "title", "TavFrameWork"), "My Game");
  EXPECT_EQ(Qor::Platform::GetPrivateProfileString("Game", "Title", "x", "SYSTEM.ini"), "My Game");
  // A missing file reads as a file without keys.
  EXPECT_FALSE(ini.Load("Game.ini"));
  EXPECT_EQ(ini.GetString("game", "title", "TavFrameWork"), "TavFrameWork");
}

TEST(IniFile, KeepsOnlyTheKeysItWasAskedFor) {
  // A reader names what it will look up; nothing else of the file is kept, so a huge file costs
  // no more than its wanted values. The named keys read exactly as without the filter.
  CIniFile ini;
  ini.Want("general", "FULLSCREEN");
  ini.Want("General", "Late");
  ini.Want("KeyConfig1", "BTN1");
  ini.Want("\x83Q\x81[\x83\x80g", "\x83L\x81[b");
  ini.Parse(
      "[General]\r\n"
      "FullScreen=\"no\"\r\n"
      "Unwanted=1\r\n"
      "fullscreen=second\r\n"
      "[Other]\r\n"
      "Late=other\r\n"  // a wanted key's name in a section that is not wanted
      "BTN1=other\r\n"
      "[GENERAL]\r\n"
      "Late=yes\r\n"
      "Late=no\r\n"
      "[\x83Q\x81[\x83\x80G]\r\n\x83L\x81[B=\x83\x41\r\n"
      "[keyconfig1]\r\n"
      "BTN2=0,0x2D\r\n");
  ExpectLookups(ini, {
      {"General", "FullScreen", "no"},
      {"General", "Late", "yes"},
      {"\x83Q\x81[\x83\x80G", "\x83L\x81[B", "\x83\x41"},
      {"General", "Unwanted", "default"},
      {"Other", "Late", "default"},
      {"Other", "BTN1", "default"},
      {"KeyConfig1", "BTN1", "default"},
      {"KeyConfig1", "BTN2", "default"},
  });
  EXPECT_FALSE(ini.HasKey("General", "Unwanted"));
}

TEST(IniFile, AFileReadsAsItsTextParsedWhole) {
  // A file is read a block at a time: lines of every length fall across the blocks' ends, and
  // the last line has no line end. A line as long as a block is read; a longer one (here one
  // that spans several blocks) is passed over without being held, and the line after it reads.
  const size_t block = CIniFile::kBlockSize;
  std::string text = "[Long]\r\nValue=" + std::string(4 * block, 'v') + "\r\nAfter=1\r\n" +
                     "Fits=" + std::string(block - 6, 'f') + "\r\n" + "Over=" + std::string(block - 5, 'o') + "\r\n";
  for (int n = 0; n < 20000; ++n) {
    if (n % 1000 == 0) text += "[S" + std::to_string(n / 1000) + "]" + (n % 2000 == 0 ? "\r\n" : "\n");
    text += "Key" + std::to_string(n) + "=" + std::string(static_cast<size_t>(n % 97), 'a' + n % 26) +
            (n % 3 == 0 ? "\n" : "\r\n");
  }
  text += "[End]\r\nLast=final";
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  folder.WriteFile("Big.ini", text);
  CIniFile whole;
  whole.Parse(text);
  CIniFile read;
  ASSERT_TRUE(read.Load("big.ini"));
  EXPECT_FALSE(read.HasKey("Long", "Value"));
  EXPECT_EQ(read.GetString("Long", "After", ""), "1");
  EXPECT_EQ(read.GetString("Long", "Fits", ""), std::string(255, 'f'));
  EXPECT_FALSE(read.HasKey("Long", "Over"));
  EXPECT_LE(read.GetPeakHeldLine(), block);
  for (const char* key : {"Value", "After", "Fits", "Over"})
    EXPECT_EQ(whole.GetString("Long", key, "-"), read.GetString("Long", key, "-")) << key;
  EXPECT_EQ(read.GetString("End", "Last", ""), "final");
  for (int n = 0; n < 20000; ++n) {
    const std::string section = "S" + std::to_string(n / 1000);
    const std::string key = "Key" + std::to_string(n);
    ASSERT_TRUE(read.HasKey(section, key)) << key;
    ASSERT_EQ(read.GetString(section, key, "-"), whole.GetString(section, key, "+")) << key;
  }
}
