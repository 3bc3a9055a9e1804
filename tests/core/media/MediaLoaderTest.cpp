// The plug-in registries and the media loaders: where plug-in libraries come from, what the
// plug-in lists of "System.ini" register, and how images, music, sound effects and videos find
// their plug-in by extension (stand-in plug-ins, the real standard module, stand-ins of the
// sound and drawing modules).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/GraphicsLoader.h"
#include "game/Core/Path.h"
#include "game/Core/PluginRegistry.h"
#include "game/Core/QorHelp.h"
#include "game/Core/SoundLoader.h"
#include "game/Core/Task.h"
#include "game/Core/TaskSE.h"
#include "game/Core/VideoLoader.h"
#include "interfaces/IQorDS.h"
#include "platform/files/GameFiles.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/FakeD3D.h"
#include "tests/support/FakeSound.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::CPluginRegistry;
using Qor::QorPtr;

const std::string kPluginFolder = QOR_FAKE_PLUGIN_DIR;

using FakeBuffer = QorTest::FakeSoundBuffer;
using FakeDS = QorTest::FakeSoundModule;

// A system whose Update and Draw do nothing, so the task manager has a current system for the
// sound-effect tasks.
class TestSystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

class MediaTest : public QorTest::ProcessFixture {
protected:
  // The game folder is entered before CQorHelp and CGDebug are built, so both see it. The plug-in
  // folder is set before any registry loads a library.
  void SetUp() override {
    ProcessFixture::SetUp();
    EnterGameFolder(folder.Path());
    CPluginRegistry::SetPluginFolder(kPluginFolder);
    holder = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    log = std::make_unique<Qor::CGDebug>(folder.Path());
  }
  // Log and holder are released in reverse order of creation, before the base fixture tears down
  // the process state.
  void TearDown() override {
    log.reset();
    holder.reset();
    ProcessFixture::TearDown();
  }

  // Reads back the log that CGDebug writes into the game folder.
  std::string Log() const { return folder.ReadFile("System.txt"); }

  // Release balances the reference LoadModule returned. From then on the test relies on the
  // attached root.
  void UseStandardModule() {
    Qor::IQorInterface* root = holder->LoadModule(Qor::MODULE_STD);
    ASSERT_NE(root, nullptr);
    holder->AttachRoot(Qor::MODULE_STD, root);
    root->Release();
  }

  // Builds a header that FakeImage::Open accepts: the magic, then width and height as 32-bit
  // values. It has no pixel bytes, because Decode never reads the stream.
  static std::vector<uint8_t> FakeImageFile(uint32_t width, uint32_t height) {
    return QorTest::ByteWriter().Bytes("FIMG", 4).U32(width).U32(height).Data();
  }

  // Loads the plug-in lists of a "System.ini" through the registries.
  void ReadPlugins(const std::string& systemIni) {
    folder.WriteFile("System.ini", systemIni);
    // The loaders have to be installed before ReadPluginLists, or the lists have nothing to
    // register with.
    Qor::InstallPluginLoaders(common);
    common.ReadPluginLists(Qor::MakePath(Qor::FolderKind::Root, "System.ini"));
  }

  QorTest::TempGameFolder folder;
  std::unique_ptr<Qor::CQorHelp> holder;
  std::unique_ptr<Qor::CGDebug> log;
  CCommon common;
};

// The directory part of a name is dropped and its final extension, in any case, becomes ".so". A
// name without an extension gets ".so" appended, and "x.tar" keeps its inner dot. Names that end
// in a separator or are ".." map to an empty path.
TEST_F(MediaTest, PluginNamesStandForLibrariesInThePluginsFolderOnly) {
  const std::string f = kPluginFolder + "/";
  const std::pair<std::string, std::string> cases[] = {
      {"/game/Plugins\\LumvidPlugin.dll", f + "LumvidPlugin.so"},
      {"/game/Plugins\\..\\..\\usr\\lib\\evil.dll", f + "evil.so"},
      {"/game/Plugins\\sub/dir/Name.DLL", f + "Name.so"},
      {"/game/Plugins\\NoExtension", f + "NoExtension.so"},
      {"/game/Plugins\\x.tar.dll", f + "x.tar.so"},
      // The second byte of a double-byte character is no separator.
      {"/game/Plugins\\\x95\x5C.dll", f + "\x95\x5C.so"},
      // A "/" after a lead byte belongs to that character: it can neither split the name nor
      // survive into the library path.
      {"/game/Plugins\\\x83/evil.dll", ""},
      {"/game/Plugins\\\x83/../../../tmp/evil.dll", f + "evil.so"},
      {"/game/Plugins\\dir\\", ""},
      {"/game/Plugins\\..", ""},
  };
  // A failing case prints the input path beside the mismatch.
  for (const auto& [path, library] : cases) EXPECT_EQ(CPluginRegistry::LibraryPathFor(path), library) << path;
}

TEST_F(MediaTest, PluginListsRegisterWhatThePluginsAttach) {
  ReadPlugins(
      "[Graphics]\r\nPlugin1=FakeImageA.dll\r\nPlugin2=FakeNoInfo.dll\r\nPlugin3=FakeImageB.dll\r\n"
      "Plugin4=Missing.dll\r\nPlugin5=FakeLongType.dll\r\n"
      "[Video]\r\nPlugin1=FakeFilter.dll\r\nFormat1=avi\r\n");
  const std::string text = Log();
  EXPECT_NE(text.find("Graphics Plugin [ FakeImageA.dll ] Loaded, Attached [ fimg ] FileType.\n"), std::string::npos);
  EXPECT_NE(text.find("Graphics Plugin [ FakeImageB.dll ] Loaded, Attached [ fimg ] FileType.\n"), std::string::npos);
  EXPECT_NE(text.find("Graphics Plugin [ FakeLongType.dll ] Loaded, Attached [ abcdefghijklmnop ] FileType.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Video Plugin [ FakeFilter.dll ] Loaded, Attached [ avd ]( avi ) FileType.\n"),
            std::string::npos);
  // Plug-ins that register nothing, whether they have no info or no library, leave no line in the
  // log.
  EXPECT_EQ(text.find("FakeNoInfo"), std::string::npos);
  EXPECT_EQ(text.find("Missing"), std::string::npos);

  // Entry 0 is the built-in "bmp", followed by one entry per PluginN in list order. Plug-ins that
  // registered nothing get an empty string.
  const std::vector<std::string> graphics = {"bmp", "fimg", "", "fimg", "", "abcdefghijklmnop"};
  EXPECT_EQ(common.pluginTypes[0], graphics);
  EXPECT_EQ(common.pluginTypes[2], (std::vector<std::string> {"avi mpg", "avd"}));

  // The library without information stays loaded until shut-down; the missing one never was.
  const CPluginRegistry& registry = CPluginRegistry::Get(PluginKind::Graphics);
  // Four libraries are counted: A, NoInfo, B and LongType. Lookups by "FIMG" and "AVD" show that
  // extensions match regardless of case.
  EXPECT_EQ(registry.GetLibraryCount(), 4u);
  Qor::PluginInfo info;
  ASSERT_TRUE(registry.GetInfo("FIMG", &info));
  EXPECT_STREQ(info.description, "Fake plug-in");
  EXPECT_EQ(CPluginRegistry::Get(PluginKind::Video).GetFormat("AVD"), "avi");

  // Unloading clears both the library list and the registered types.
  Qor::UnloadAllPlugins();
  EXPECT_EQ(registry.GetLibraryCount(), 0u);
  EXPECT_FALSE(registry.IsRegistered("fimg"));
}

TEST_F(MediaTest, ImagesFindTheirDecoderByExtension) {
  UseStandardModule();
  ReadPlugins("[Graphics]\r\nPlugin1=FakeImageA.dll\r\nPlugin2=FakeImageB.dll\r\n");
  folder.WriteFile("img/pic.FIMG", FakeImageFile(3, 2));
  QorTest::BmpWriter bmp(2, 2, 24);
  // The BMP's first pixel is 0x112233. The decoder must output it as 0xFF112233, with alpha set.
  bmp.Pixels({0x112233, 0x445566, 0x778899, 0xAABBCC});
  folder.WriteFile("img/plain", bmp.Bytes());

  struct Case {
    const char* name;
    bool opens;
    uint32_t width;
    uint32_t firstPixel;
  };
  // The later of two plug-ins of one type wins; a name without a dot goes to the BMP decoder.
  const Case cases[] = {
      {"img/pic.FIMG", true, 3, 0xFFB0B0B0},
      {"img/plain", true, 2, 0xFF112233},
      {"img/missing.fimg", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Qor::CGraphicsLoader loader;
    // A missing file fails here, so no decode is attempted for it.
    ASSERT_EQ(loader.Open(c.name), c.opens);
    if (!c.opens) continue;
    EXPECT_FALSE(loader.Open(c.name));  // already open
    ASSERT_EQ(loader.GetWidth(), c.width);
    // Two rows of width pixels with a pitch of width * 4 bytes. For the 3×2 image that is 6 values
    // at a pitch of 12, which exactly fits.
    std::vector<uint32_t> pixels(c.width * 2, 0);
    loader.Decode(pixels.data(), static_cast<int32_t>(c.width * 4), Qor::IMAGE_FORMAT_A8R8G8B8);
    EXPECT_EQ(pixels[0], c.firstPixel);
  }
}

TEST_F(MediaTest, MusicReportsEachFailureInTheLog) {
  // This module is attached without the standard module. The loader's constructor is expected to
  // create a music object on it, which the assertion below checks.
  auto ds = QorPtr<FakeDS>::Adopting(new FakeDS());
  holder->AttachRoot(Qor::MODULE_DS, ds.Get());
  folder.WriteFile("Musics/theme.ogg", std::string("OggS"));
  folder.WriteFile("Musics/song.bad", std::string("data"));

  Qor::CSoundLoader loader;
  ASSERT_NE(ds->lastMusic, nullptr);
  // A missing file and an unknown type both fail, each with its own log line, and neither leaves
  // the loader open.
  EXPECT_FALSE(loader.OpenMusic("Musics/none.ogg", true, 0));
  EXPECT_FALSE(loader.OpenMusic("Musics/song.bad", true, 0));
  EXPECT_FALSE(loader.IsOpen());
  // The extension is passed as the music type, and the loop start is passed through unchanged.
  EXPECT_TRUE(loader.OpenMusic("Musics/theme.ogg", true, 1500));
  EXPECT_EQ(ds->lastMusic->type, "ogg");
  EXPECT_EQ(ds->lastMusic->loopStart, 1500u);
  // A second open while one is active fails and logs that the music is already open.
  EXPECT_FALSE(loader.OpenMusic("Musics/theme.ogg", true, 0));

  const std::string text = Log();
  // "アーカイブから%sを開くのに失敗しました\r\n"
  EXPECT_NE(text.find("\x83" "A\x81[\x83J\x83" "C\x83u\x82\xA9\x82\xE7Musics/none.ogg\x82\xF0\x8AJ\x82\xAD\x82\xCC\x82"
                      "\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\r\n"),
            std::string::npos);
  // "%s型音楽%sからのデータ読み込みエラー\r\n"
  EXPECT_NE(text.find("bad\x8C^\x89\xB9\x8AyMusics/song.bad\x82\xA9\x82\xE7\x82\xCC\x83" "f\x81[\x83^\x93\xC7\x82\xDD"
                      "\x8D\x9E\x82\xDD\x83G\x83\x89\x81[\r\n"),
            std::string::npos);
  // "すでに開かれています\r\n"
  EXPECT_NE(text.find("\x82\xB7\x82\xC5\x82\xC9\x8AJ\x82\xA9\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\r\n"),
            std::string::npos);
  // The music's owner closes the stream and clears the mark.
  loader.GetStream()->Close();
  // All three steps are needed before the loader accepts another OpenMusic.
  loader.SetOpen(false);
  loader.ReleaseSource();
  EXPECT_TRUE(loader.OpenMusic("Musics/theme.ogg", false, 0));
}

TEST_F(MediaTest, SoundsOfAPluginTypeAreReadByItsReader) {
  UseStandardModule();
  ReadPlugins("[Sound]\r\nPlugin1=FakeSound.dll\r\n");
  auto ds = QorPtr<FakeDS>::Adopting(new FakeDS());
  holder->AttachRoot(Qor::MODULE_DS, ds.Get());
  folder.WriteFile("se/beep.FSND", std::string("anything"));
  folder.WriteFile("bgm/theme.fsnd", std::string("anything"));

  // LoadSound takes a path that includes the game folder, while OpenMusic takes a path relative to
  // it.
  auto effect = QorPtr<Qor::IDSSoundBuffer>::Adopting(Qor::CSoundLoader::LoadSound(folder.Path() + "se/beep.FSND"));
  ASSERT_TRUE(effect);
  // gotReader shows that the buffer was handed the plug-in's reader instead of the module's own.
  EXPECT_TRUE(ds->lastBuffer->gotReader);
  EXPECT_EQ(effect->GetStatus(), Qor::SOUND_STOPPED);

  Qor::CSoundLoader loader;
  ASSERT_TRUE(loader.OpenMusic("bgm/theme.fsnd", true, 0));
  EXPECT_TRUE(ds->lastMusic->gotReader);
  EXPECT_EQ(ds->lastMusic->type, "fsnd");
  // Types without a plug-in go to the module's own readers.
  folder.WriteFile("se/hit.wav", std::string("RIFF....WAVE"));
  auto own = QorPtr<Qor::IDSSoundBuffer>::Adopting(Qor::CSoundLoader::LoadSound(folder.Path() + "se/hit.wav"));
  // lastBuffer now refers to the WAV buffer, which got no plug-in reader.
  EXPECT_FALSE(ds->lastBuffer->gotReader);
}

TEST_F(MediaTest, SoundEffectTasksPlayUntilTheirSoundEnds) {
  UseStandardModule();
  auto ds = QorPtr<FakeDS>::Adopting(new FakeDS());
  holder->AttachRoot(Qor::MODULE_DS, ds.Get());
  folder.WriteFile("se/hit.wav", std::string("RIFF....WAVE"));
  folder.WriteFile("se/noise.wav", std::string("junk"));

  // A file that is not a sound still gives a buffer, one that reports it is not loaded.
  auto junk = QorPtr<Qor::IDSSoundBuffer>::Adopting(Qor::CSoundLoader::LoadSound(folder.Path() + "se/noise.wav"));
  ASSERT_TRUE(junk);
  EXPECT_EQ(junk->GetStatus(), Qor::SOUND_NOT_OPEN);
  EXPECT_EQ(Qor::CSoundLoader::LoadSound(folder.Path() + "se/none.wav"), nullptr);

  Qor::CTaskManager manager;
  manager.MakeCurrent();
  // A current system has to exist before tasks are created.
  manager.ChangeSystem([] { new TestSystem; });
  // The arguments after the file name are volume, pan and frequency, as the buffer checks below
  // confirm.
  auto* hit = new Qor::CTaskSE("se/hit.wav", 80, -20, 150);
  auto* missing = new Qor::CTaskSE("se/none.wav", 80, 0, 100);
  // The weak reference shows when the manager destroys the task that failed to load.
  boost::weak_ptr<Qor::CTask> missingRef = missing->weak_from_this();
  ASSERT_TRUE(hit->IsLoaded());
  EXPECT_FALSE(missing->IsLoaded());
  auto* buffer = static_cast<FakeBuffer*>(hit->GetBuffer());
  EXPECT_EQ(buffer->volume, 80);
  EXPECT_EQ(buffer->pan, -20);
  EXPECT_EQ(buffer->frequency, 150);
  hit->Play();
  missing->Play();
  EXPECT_EQ(buffer->status, Qor::SOUND_PLAYING);
  // Play leaves the unloaded task alive until the next update.
  EXPECT_FALSE(missingRef.expired());

  // The task ends only at the first update after its buffer reports SOUND_ENDED.
  manager.Update();
  EXPECT_FALSE(hit->IsEnded());
  buffer->status = Qor::SOUND_ENDED;
  manager.Update();
  EXPECT_TRUE(hit->IsEnded());
  // A sound that did not load ends at its first update instead of holding its waiters for ever.
  EXPECT_TRUE(missingRef.expired());
}

TEST_F(MediaTest, VideosOfAPluginTypePlayAsItsFormatThroughItsFilter) {
  auto d3d = QorPtr<QorTest::FakeD3D>::Adopting(new QorTest::FakeD3D());
  holder->AttachRoot(Qor::MODULE_D3D, d3d.Get());
  // The 16-bit texture setting has to reach the video texture, as use16bit shows.
  holder->Set16BitTexture(true);
  ReadPlugins("[Video]\r\nPlugin1=FakeFilter.dll\r\nFormat1=avi\r\n");
  folder.WriteFile("movie/alpha.AVD", std::string("avd data"));
  folder.WriteFile("movie/clip.MPG", std::string("mpg"));

  {
    Qor::CVideoLoader loader;
    // Constructing the loader creates the video texture, which is why it is fetched right after
    // construction.
    QorTest::FakeVideoTexture* video = d3d->lastVideo;
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(loader.Open("movie/none.avd", false, 0));
    // The plug-in type "avd" plays as the "avi" format given by Format1. The data size of 8 is the
    // length of "avd data".
    ASSERT_TRUE(loader.Open("movie/alpha.AVD", true, 250));
    EXPECT_EQ(video->type, "avi");
    EXPECT_TRUE(video->loop);
    EXPECT_EQ(video->loopStart, 250u);
    EXPECT_TRUE(video->use16bit);
    EXPECT_EQ(video->dataSize, 8u);
    ASSERT_TRUE(video->filter);
    EXPECT_EQ(video->filter->GetWidth(), 0xFFB0B0B0u);
    // The loader is still open, so a second file is refused.
    EXPECT_FALSE(loader.Open("movie/clip.MPG", false, 0));
  }
  {
    Qor::CVideoLoader loader;
    QorTest::FakeVideoTexture* video = d3d->lastVideo;
    // Each block has its own loader. An extension with no plug-in keeps its own text, "MPG", and
    // gets no filter.
    ASSERT_TRUE(loader.Open("movie/clip.MPG", false, 0));
    EXPECT_EQ(video->type, "MPG");
    EXPECT_FALSE(video->filter);
  }
}

// The alpha video plug-in as the program ships it: loaded from Plugins/ beside the program by
// its "System.ini" name, registered under "avd" with its format text, making frame filters.
TEST_F(MediaTest, TheAlphaVideoPluginRegistersFromThePluginsFolder) {
  CPluginRegistry::SetPluginFolder(std::string(QOR_BIN_DIR) + "/Plugins");
  CPluginRegistry& videos = CPluginRegistry::Get(PluginKind::Video);
  // LoadPlugin takes the "System.ini" name and its format, and returns the extension the plug-in
  // registered.
  EXPECT_EQ(videos.LoadPlugin("Plugins\\LumvidPlugin.dll", "avi"), "avd");
  EXPECT_EQ(videos.GetFormat("AVD"), "avi");
  Qor::PluginInfo info {};
  ASSERT_TRUE(videos.GetInfo("avd", &info));
  EXPECT_STREQ(info.description, "Alpha Video Data(*.avd)");
  auto filter = QorPtr<Qor::IFilterPlugin>::Adopting(static_cast<Qor::IFilterPlugin*>(videos.CreateInstance("avd")));
  ASSERT_TRUE(filter);
  // The shipped filter rejects a 32-bit ARGB source and accepts 24-bit RGB. Its height comes out
  // as 48 for a 96-row source.
  EXPECT_FALSE(filter->Initialize(64, 96, Qor::FILTER_SOURCE_ARGB32, Qor::IMAGE_FORMAT_A8R8G8B8));
  EXPECT_TRUE(filter->Initialize(64, 96, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
  EXPECT_EQ(filter->GetHeight(), 48u);
}

}  // namespace
