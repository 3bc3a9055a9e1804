/*
 * Tests how CCommon reads System.ini and Game.ini from files written into a temporary game root.
 * It covers the defaults when the files are missing, how each General value is parsed and clamped,
 * how KeyConfig entries fall back or are refused, and how plugin lists call the injected loaders
 * and write the log. It also covers how the archive list mounts packages. The fixture sets the
 * game root before each test, and ReadGeneral writes a one-key Game.ini that a fresh CCommon then
 * reads, so each case sees only that key over the defaults. Key assignments are compared as
 * (device, code) pairs.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/Core/Archive.h"
#include "game/Core/Common.h"
#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ArchivePacker.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using Qor::FolderKind;
using Qor::KeyAssign;
using Qor::MakePath;

namespace {

class SettingsTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    Qor::Platform::SetGameRoot(folder.Path());
  }

  // Reads a Game.ini holding one "General" key.
  void ReadGeneral(CCommon& common, const std::string& key, const std::string& value) {
    // The file uses CRLF line ends, like every ini file in these tests.
    folder.WriteFile("Game.ini", "[General]\r\n" + key + "=" + value + "\r\n");
    common.ReadGameIni(MakePath(FolderKind::Root, "Game.ini"));
  }

  QorTest::TempGameFolder folder;
};

// (device, code) of an assignment, for comparing.
std::pair<int, int> P(const KeyAssign& a) { return {a.device, a.code}; }
std::pair<int, int> A(int device, int code) { return {device, code}; }

}  // namespace

TEST_F(SettingsTest, MissingFilesGiveEveryDefault) {
  CCommon common;
  // With no System.ini the title comes back as "TavFrameWork"; an empty Title in a file stays
  // empty instead, as a later test shows.
  EXPECT_EQ(common.ReadSystemIni(MakePath(FolderKind::Root, "System.ini")), "TavFrameWork");
  common.ReadPluginLists(MakePath(FolderKind::Root, "System.ini"));
  common.ReadGameIni(MakePath(FolderKind::Root, "Game.ini"));
  // Each plugin list starts with its built-in types: bmp for graphics, wav for sound, and "avi
  // mpg" as one entry for video.
  EXPECT_EQ(common.pluginTypes[0], std::vector<std::string> {"bmp"});
  EXPECT_EQ(common.pluginTypes[1], std::vector<std::string> {"wav"});
  EXPECT_EQ(common.pluginTypes[2], std::vector<std::string> {"avi mpg"});
  EXPECT_TRUE(common.moduleHolderSettings.fullScreen);
  EXPECT_EQ(common.moduleHolderSettings.texture16Bit, 0);
  EXPECT_FALSE(common.fpsShow);
  EXPECT_FALSE(common.dxFullScreen);
  EXPECT_EQ(common.display16Bit, 0);
  EXPECT_EQ(common.screenSize, 0);
  // The cache limit is read from CFile rather than CCommon, so each case below checks it right
  // after its own read.
  EXPECT_EQ(Qor::CFile::GetCacheLimit(), 64000000u);
  EXPECT_EQ(common.clearColor, 0xFF000000u);
  EXPECT_TRUE(common.fullScreenAllowed);
  EXPECT_EQ(common.trailRect.right, 640);
  EXPECT_EQ(common.trailRect.bottom, 480);
  // The keys of "Game.ini"'s defaults: pad 1 on the keyboard, pads 2 to 4 on joypads 1 to 3.
  const uint8_t keys[16] = {0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D, 0x2E, 0x2F,
                            0x1E, 0x1F, 0x20, 0x21, 0x10, 0x11, 0x12, 0x13};
  // Pad 1 (index 0) maps button b to device 0 and code keys[b]; pads 2 to 4 map button b to device
  // pad and code b, so pad 3's button 5 is (2, 5).
  for (int b = 0; b < 16; ++b) {
    EXPECT_EQ(P(common.keyConfig[0][b]), A(0, keys[b])) << b;
    for (int pad = 1; pad < 4; ++pad) {
      EXPECT_EQ(P(common.keyConfig[pad][b]), A(pad, b));
    }
  }
}

TEST_F(SettingsTest, GeneralValuesParseAsTheGamesExpect) {
  // yes in any case turns FullScreen and FPSShow on, other text such as "1" or "no" turns them
  // off, and an empty value keeps the default (full screen on, FPS off). Any non-empty
  // DisplayDepth, even "24" or "abc", sets display16Bit; TextureDepth does so for "16" but not for
  // "32".
  struct Case {
    const char* key;
    const char* value;
    bool fullScreen, fps, dx;
    // ScreenSize reads leading digits, so "3x" gives 3; "abc" and "-2" give 0, and a value past
    // the int32 range saturates at 2147483647.
    int display16, texture16, screenSize;
    // MaxCacheSize counts millions of bytes and is capped at 512, so 600 and -1 both give
    // 512000000. 0 is kept, unreadable or empty values keep 64000000, and the quotes and leading
    // spaces are stripped, so "  8" gives 8000000.
    uint32_t cacheLimit;
  } cases[] = {
      {"FullScreen", "YES", true, false, false, 0, 0, 0, 64000000},
      {"FullScreen", "Yes", true, false, false, 0, 0, 0, 64000000},
      {"FullScreen", "1", false, false, false, 0, 0, 0, 64000000},
      {"FullScreen", "", true, false, false, 0, 0, 0, 64000000},
      {"FullScreen", "no", false, false, false, 0, 0, 0, 64000000},
      {"FPSShow", "yEs", true, true, false, 0, 0, 0, 64000000},
      {"FPSShow", "", true, false, false, 0, 0, 0, 64000000},
      {"DXFullScreen", "YES", true, false, true, 0, 0, 0, 64000000},
      {"DisplayDepth", "16", true, false, false, 1, 0, 0, 64000000},
      {"DisplayDepth", "24", true, false, false, 1, 0, 0, 64000000},
      {"DisplayDepth", "abc", true, false, false, 1, 0, 0, 64000000},
      {"DisplayDepth", "", true, false, false, 0, 0, 0, 64000000},
      {"TextureDepth", "16", true, false, false, 0, 1, 0, 64000000},
      {"TextureDepth", "32", true, false, false, 0, 0, 0, 64000000},
      {"ScreenSize", "7", true, false, false, 0, 0, 7, 64000000},
      {"ScreenSize", "3x", true, false, false, 0, 0, 3, 64000000},
      {"ScreenSize", "abc", true, false, false, 0, 0, 0, 64000000},
      {"ScreenSize", "-2", true, false, false, 0, 0, 0, 64000000},
      {"ScreenSize", "99999999999", true, false, false, 0, 0, 2147483647, 64000000},
      {"MaxCacheSize", "100", true, false, false, 0, 0, 0, 100000000},
      {"MaxCacheSize", "511", true, false, false, 0, 0, 0, 511000000},
      {"MaxCacheSize", "512", true, false, false, 0, 0, 0, 512000000},
      {"MaxCacheSize", "600", true, false, false, 0, 0, 0, 512000000},
      {"MaxCacheSize", "0", true, false, false, 0, 0, 0, 0},
      {"MaxCacheSize", "abc", true, false, false, 0, 0, 0, 64000000},
      {"MaxCacheSize", "", true, false, false, 0, 0, 0, 64000000},
      {"MaxCacheSize", "\"  8\"", true, false, false, 0, 0, 0, 8000000},
      {"MaxCacheSize", "-1", true, false, false, 0, 0, 0, 512000000},
      {"MaxCacheSize", "99999999999999999999999", true, false, false, 0, 0, 0, 512000000},
  };
  // Every case starts from a fresh CCommon, so a value left over from an earlier case cannot pass
  // for a parsed one.
  for (const auto& c : cases) {
    CCommon common;
    ReadGeneral(common, c.key, c.value);
    std::string what = std::string(c.key) + "=" + c.value;
    EXPECT_EQ(common.moduleHolderSettings.fullScreen, c.fullScreen) << what;
    EXPECT_EQ(common.fpsShow, c.fps) << what;
    EXPECT_EQ(common.dxFullScreen, c.dx) << what;
    EXPECT_EQ(common.display16Bit, c.display16) << what;
    EXPECT_EQ(common.moduleHolderSettings.texture16Bit, c.texture16) << what;
    EXPECT_EQ(common.screenSize, c.screenSize) << what;
    EXPECT_EQ(Qor::CFile::GetCacheLimit(), c.cacheLimit) << what;
  }
}

TEST_F(SettingsTest, KeyConfigValuesFallBackOrLeaveTheButton) {
  folder.WriteFile("Game.ini",
                   "[KeyConfig1]\r\n"
                   "BTN1=0,0x1\r\n"        // five characters: the default 0,0x2C
                   "BTN3=2,0x30\r\n"       // joypad code 48: the button stays as it was
                   "BTN4=9,0x01\r\n"       // no such device: stays
                   "BTN5=2,0x23\r\n"       // the last joypad code
                   "BTN6=0,0xff\r\n"
                   "BTN7=0;0x20zz\r\n"     // no comma: the default
                   "BTN8=  1,0x05  \r\n"
                   "BTN9=1234,0x\r\n"      // no code after 0x: the default
                   "BTN10=0,0x1FF\r\n"     // the low 8 bits
                   "[keyconfig2]\r\n"
                   "up=0,0xC8\r\n"         // any pad may use the keyboard
                   "DOWN=4,0x24\r\n"       // code 36 is refused: stays
                   "LEFT=257,0x01\r\n"     // device 257 is joypad 1 in 8 bits
                   "RIGHT=\r\n");          // empty: the default
  // Section and key names match in any case ([keyconfig2], up, DOWN). In each pad, indexes 0 to 3
  // hold up, down, left and right, and BTNn sits at index n + 3, so BTN1 is pad1[4].
  CCommon common;
  common.ReadGameIni(MakePath(FolderKind::Root, "Game.ini"));
  const auto& pad1 = common.keyConfig[0];
  EXPECT_EQ(P(pad1[4]), A(0, 0x2C));
  EXPECT_EQ(P(pad1[6]), A(0, 0x2A));  // the input object's own default for BTN3
  EXPECT_EQ(P(pad1[7]), A(0, 0x9D));
  EXPECT_EQ(P(pad1[8]), A(2, 0x23));
  EXPECT_EQ(P(pad1[9]), A(0, 0xFF));
  EXPECT_EQ(P(pad1[10]), A(0, 0x20));
  // Spaces around the value are trimmed before parsing, so "  1,0x05  " reads as (1, 5).
  EXPECT_EQ(P(pad1[11]), A(1, 0x05));
  EXPECT_EQ(P(pad1[12]), A(0, 0x10));
  EXPECT_EQ(P(pad1[13]), A(0, 0xFF));
  const auto& pad2 = common.keyConfig[1];
  EXPECT_EQ(P(pad2[0]), A(0, 0xC8));
  EXPECT_EQ(P(pad2[1]), A(0, 0x00));
  EXPECT_EQ(P(pad2[2]), A(1, 0x01));
  // The empty RIGHT gives pad 2's default (1, 3): device 1 and the button's own index.
  EXPECT_EQ(P(pad2[3]), A(1, 0x03));
}

TEST_F(SettingsTest, PluginListsStopAtEndAndSkipEmptyValues) {
  folder.WriteFile("System.ini",
                   "[Graphics]\r\n"
                   "Plugin1=End\r\n"
                   "Plugin2=never.dll\r\n"
                   "[Sound]\r\n"
                   "Plugin1=\r\n"
                   "Plugin2=ogg.dll\r\n"
                   "Plugin3=broken.dll\r\n"
                   "Plugin4=mid.dll\r\n"
                   "[Video]\r\n"
                   "Plugin1=LumvidPlugin.dll\r\n"
                   "Format1=avi\r\n"
                   "Plugin2=noformat.dll\r\n"
                   "Format2=\r\n"
                   "Plugin3=last.dll\r\n"
                   "Format3=End\r\n"
                   "Plugin4=after.dll\r\n"
                   "Format4=avi\r\n");
  Qor::CGDebug log(folder.Path());
  std::vector<std::pair<std::string, std::string>> calls;
  CCommon common;
  // The stub loader records each call and returns the type it attaches: empty for broken.dll,
  // "avd" for the Lumvid plugin, otherwise "ogg" or "mid" by name.
  auto loader = [&](const std::string& path, const std::string& format) {
    calls.emplace_back(path, format);
    if (path.find("broken") != std::string::npos) return std::string();
    if (path.find("Lumvid") != std::string::npos) return std::string("avd");
    return path.find("ogg") != std::string::npos ? std::string("ogg") : std::string("mid");
  };
  common.SetPluginLoader(PluginKind::Graphics, loader);
  common.SetPluginLoader(PluginKind::Sound, loader);
  common.SetPluginLoader(PluginKind::Video, loader);
  // Graphics stops at its first value "End", so never.dll is never offered to the loader.
  common.ReadPluginLists(MakePath(FolderKind::Root, "System.ini"));

  // Sound skips the empty Plugin1 without a call, and broken.dll is called but attaches nothing.
  // Video passes each format along with its plugin, skips noformat.dll whose Format2 is empty, and
  // Format3=End ends the list before last.dll and after.dll.
  std::vector<std::pair<std::string, std::string>> expectedCalls = {
      {MakePath(FolderKind::Plugins, "ogg.dll"), ""},
      {MakePath(FolderKind::Plugins, "broken.dll"), ""},
      {MakePath(FolderKind::Plugins, "mid.dll"), ""},
      {MakePath(FolderKind::Plugins, "LumvidPlugin.dll"), "avi"},
  };
  EXPECT_EQ(calls, expectedCalls);
  EXPECT_EQ(common.pluginTypes[0], std::vector<std::string> {"bmp"});
  // Sound keeps one slot per plugin line after wav, holding "" where the value was empty or the
  // load returned nothing; Video adds no slot for noformat.dll.
  EXPECT_EQ(common.pluginTypes[1], (std::vector<std::string> {"wav", "", "ogg", "", "mid"}));
  EXPECT_EQ(common.pluginTypes[2], (std::vector<std::string> {"avi mpg", "avd"}));
  // Only loads that returned a type are logged; video lines also give the format in parentheses.
  EXPECT_EQ(folder.ReadFile("System.txt"),
            "Sound Plugin [ ogg.dll ] Loaded, Attached [ ogg ] FileType.\n"
            "Sound Plugin [ mid.dll ] Loaded, Attached [ mid ] FileType.\n"
            "Video Plugin [ LumvidPlugin.dll ] Loaded, Attached [ avd ]( avi ) FileType.\n");
}

TEST_F(SettingsTest, WithoutLoadersPluginLinesLoadAndLogNothing) {
  folder.WriteFile("System.ini", "[Graphics]\r\nPlugin1=png.dll\r\n[Game]\r\nTitle=\r\n");
  Qor::CGDebug log(folder.Path());
  CCommon common;
  // With no loader set, png.dll adds no type and writes no log line.
  common.ReadPluginLists(MakePath(FolderKind::Root, "System.ini"));
  EXPECT_EQ(common.pluginTypes[0], std::vector<std::string> {"bmp"});
  EXPECT_EQ(folder.ReadFile("System.txt"), "");
  EXPECT_EQ(common.ReadSystemIni(MakePath(FolderKind::Root, "System.ini")), "");  // an empty title stays empty
}

TEST_F(SettingsTest, ArchiveListMountsInOrderUntilEnd) {
  // Each package holds its own marker file and a shared.txt whose content is the package's name,
  // so shared.txt shows which mounted package wins.
  const char* archives[][2] = {{"a.dat", "a.txt"}, {"endgame.dat", "e.txt"}, {"END", "u.txt"}, {"b.dat", "b.txt"}};
  for (const auto& archive : archives) {
    QorTest::ArchivePacker packer;
    packer.Add(archive[1], "x");
    packer.Add("shared.txt", archive[0]);
    folder.WriteFile(std::string("Packages/") + archive[0], packer.Build());
  }
  folder.WriteFile("System.ini",
                   "[DataArchive]\r\n"
                   "Archive1=a.dat\r\n"
                   "Archive2=missing.dat\r\n"  // a failed mount does not stop the list
                   "Archive3=endgame.dat\r\n"
                   "Archive4=END\r\n"
                   "Archive5=end\r\n"
                   "Archive6=b.dat\r\n");
  CCommon common;
  // Reading System.ini mounts the DataArchive entries from the Packages folder, one by one.
  common.ReadSystemIni(MakePath(FolderKind::Root, "System.ini"));
  // a.dat, endgame.dat and the package named END were mounted. Neither "endgame" nor "END" stops
  // the list, but the lowercase "end" in Archive5 does, so b.dat never mounts.
  EXPECT_TRUE(Qor::CFile::Exists("a.txt"));
  EXPECT_TRUE(Qor::CFile::Exists("e.txt"));
  EXPECT_TRUE(Qor::CFile::Exists("u.txt"));
  EXPECT_FALSE(Qor::CFile::Exists("b.txt"));
  Qor::CFile shared;
  ASSERT_TRUE(shared.Open("shared.txt"));
  // shared.txt reads "END", so the package mounted last takes precedence over earlier ones holding
  // the same file.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared.GetData()), shared.GetSize()), "END");

  // An empty first value mounts nothing: archives stay off.
  Qor::ResetArchives();
  folder.WriteFile("System.ini", "[DataArchive]\r\nArchive1=\r\nArchive2=a.dat\r\n");
  common.ReadSystemIni(MakePath(FolderKind::Root, "System.ini"));
  EXPECT_FALSE(Qor::AreArchivesEnabled());
}
