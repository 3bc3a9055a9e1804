// The video texture through the real module: clips encoded at test time, opened from a data
// stream, drawn into a render target and read back; the control and state sequence; the alpha
// video plug-in loaded from Plugins/ as the frame filter.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "interfaces/IDataStream.h"
#include "interfaces/IFilterPlugin.h"
#include "interfaces/IPlugin.h"
#include "tests/modules/d3d/D3DFixture.h"
#include "tests/support/VideoClipWriter.h"

namespace D3DTest {
namespace {

using namespace Qor;

// An IDataStream over an in-memory byte vector, used to hand encoded clips to the video texture.
// The position always stays within [0, size], and IsEOF is true exactly at the end.
class MemoryStream : public CQorObject<IDataStream> {
public:
  explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  bool IsEOF() override { return m_position == m_bytes.size(); }
  uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
  uint32_t GetPosition() override { return static_cast<uint32_t>(m_position); }
  // The offset is combined with the base in unsigned arithmetic, so a negative offset from the
  // current position still moves back while the result stays in range. The result is clamped to
  // the size. For example, with size 100, SEEK_FROM_END and offset 10, the position becomes 90.
  void Seek(int32_t offset, int32_t origin) override {
    uint32_t base = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_CURRENT ? GetPosition() : GetSize();
    uint32_t target = origin == SEEK_FROM_END ? base - static_cast<uint32_t>(offset) : base + static_cast<uint32_t>(offset);
    m_position = std::min<size_t>(target, m_bytes.size());
  }
  // Copies at most elementSize*count bytes, fewer near the end, and returns the count of whole
  // elements. For example, with size 10, position 4, elementSize 4 and count 3, it copies 6 bytes,
  // returns 1 and leaves the position at 10.
  uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count) override {
    // Returning early here keeps the division below from dividing by zero.
    if (elementSize == 0) return 0;
    size_t bytes = std::min<size_t>(static_cast<size_t>(elementSize) * count, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, bytes);
    m_position += bytes;
    return static_cast<uint32_t>(bytes / elementSize);
  }
  ~MemoryStream() override = default;

private:
  std::vector<uint8_t> m_bytes;
  size_t m_position = 0;
};

// Frames are decoded on another thread, so this polls the condition every 5 ms for up to 10
// seconds. It then tests the condition once more, so a condition that turns true right at the
// deadline still counts.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class VideoTextureTest : public D3DModuleTest {
protected:
  ID3DVideoTexture* MakeVideo() { return Make<ID3DVideoTexture>(IID_ID3DVideoTexture); }
  // Encodes a clip with the given options, wraps it in a MemoryStream and adds it to m_objects
  // along with the test's other objects.
  IDataStream* Stream(const QorTest::ClipOptions& options) {
    auto* stream = new MemoryStream(QorTest::WriteVideoClip(options));
    m_objects.push_back(stream);
    return stream;
  }
  // The texture's top-left width x height drawn 1:1 into a cleared target, read back.
  std::vector<uint32_t> DrawAndRead(ID3DTexture* texture, uint32_t width, uint32_t height, uint32_t clear = 0xFF000000u) {
    // One 64x64 target is made on first use and reused by every later DrawAndRead in the test, so
    // it bounds what can be read back.
    if (m_target == nullptr) m_target = MakeTexture(64, 64, false, true);
    ID3DRender* render = MakeRender(texture, 0, true, 0);
    StartFrame(m_target, clear);
    DrawOne(render, MakeQuad(0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0, static_cast<int>(width),
                             static_cast<int>(height)));
    m_d3d->EndScene();
    return ReadTarget(m_target, width, height);
  }
  ID3DTexture* m_target = nullptr;
};

TEST_F(VideoTextureTest, TheFirstFrameIsDrawnWithItsExactColoursUpright) {
  ID3DVideoTexture* video = MakeVideo();
  EXPECT_EQ(video->GetTexture(), nullptr);
  EXPECT_EQ(video->GetState(), VIDEO_NOT_OPEN);
  QorTest::ClipOptions options;
  options.width = 33;  // an odd width: padded source rows
  options.height = 6;
  // The type is given as "AVI" here and as "avi" in the other tests; both open.
  ASSERT_TRUE(video->Open(Stream(options), "AVI", false, 0, false, nullptr));
  ID3DTexture* texture = video->GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 33u);
  EXPECT_EQ(texture->GetHeight(), 6u);
  EXPECT_EQ(video->GetState(), VIDEO_STOPPED);
  EXPECT_EQ(video->GetDuration(), 1000u);
  // At 10 frames per second each frame lasts 100 ms, which is why the three-frame clip below ends
  // at position 300.
  EXPECT_EQ(video->GetFrameRate(), 10);
  const uint32_t top = QorTest::ToArgb(QorTest::FrameColour(0));
  const uint32_t bottom = QorTest::ToArgb(QorTest::LowerColour(0));
  std::vector<uint32_t> pixels;
  // Drawing repeats until the first frame has been uploaded. The top row then shows FrameColour
  // and the bottom row LowerColour, so a frame uploaded upside down would swap them. Columns 0 and
  // 32 cover both ends of the padded 33-pixel rows.
  ASSERT_TRUE(WaitFor([&] {
    pixels = DrawAndRead(texture, 33, 6);
    return pixels[0] == top;
  }));
  EXPECT_EQ(pixels[32], top);
  EXPECT_EQ(pixels[5 * 33], bottom);
  EXPECT_EQ(pixels[5 * 33 + 32], bottom);
}

TEST_F(VideoTextureTest, StatesFollowTheControls) {
  ID3DVideoTexture* video = MakeVideo();
  // Opened with looping on and a loop start of 60000, which is cut to the 1000 ms duration.
  ASSERT_TRUE(video->Open(Stream({}), "avi", true, 60000, false, nullptr));
  EXPECT_FALSE(video->Open(Stream({}), "avi", false, 0, false, nullptr));  // already open
  EXPECT_TRUE(video->GetLoop());
  EXPECT_EQ(video->GetLoopStart(), 1000u);  // cut to the duration
  EXPECT_EQ(video->GetVolume(), 100);
  EXPECT_EQ(video->GetBalance(), 0);
  EXPECT_EQ(video->GetRate(), 100);
  video->Play();
  EXPECT_EQ(video->GetState(), VIDEO_PLAYING);
  video->Pause();
  EXPECT_EQ(video->GetState(), VIDEO_PAUSED);
  video->Play();
  EXPECT_EQ(video->GetState(), VIDEO_PLAYING);
  video->SetBalance(-40);
  EXPECT_EQ(video->GetBalance(), -40);
  // Volume is clamped at 0 and a rate of 0 is ignored, leaving 100. A balance of -40 is kept as
  // given.
  video->SetVolume(-5);
  EXPECT_EQ(video->GetVolume(), 0);
  video->SetRate(0);
  EXPECT_EQ(video->GetRate(), 100);
  video->SetRate(150);
  EXPECT_EQ(video->GetRate(), 150);
  video->Stop();
  EXPECT_EQ(video->GetState(), VIDEO_STOPPED);
  // Stop both changes the state and rewinds the position to 0.
  EXPECT_EQ(video->GetPosition(), 0u);
  // Closing while the decode thread runs.
  video->Play();
  // Closing resets the texture to null, the state to VIDEO_NOT_OPEN and the duration to 0.
  video->Close();
  EXPECT_EQ(video->GetState(), VIDEO_NOT_OPEN);
  EXPECT_EQ(video->GetTexture(), nullptr);
  EXPECT_EQ(video->GetDuration(), 0u);
}

TEST_F(VideoTextureTest, AShortVideoPlaysToItsEnd) {
  ID3DVideoTexture* video = MakeVideo();
  QorTest::ClipOptions options;
  options.frames = 3;
  ASSERT_TRUE(video->Open(Stream(options), "avi", false, 0, false, nullptr));
  video->Play();
  ASSERT_TRUE(WaitFor([&] { return video->GetState() == VIDEO_ENDED; }));
  EXPECT_EQ(video->GetPosition(), 300u);
}

TEST_F(VideoTextureTest, UnknownTypesAndDataFailToOpen) {
  ID3DVideoTexture* video = MakeVideo();
  // An unknown type name, AVI data opened as "mpg", and 4096 bytes of 0x11 all fail. After each
  // failure the video stays unopened with no duration.
  EXPECT_FALSE(video->Open(Stream({}), "wmv", false, 0, false, nullptr));
  EXPECT_FALSE(video->Open(Stream({}), "mpg", false, 0, false, nullptr));  // AVI data as MPEG
  auto* junk = new MemoryStream(std::vector<uint8_t>(4096, 0x11));
  m_objects.push_back(junk);
  EXPECT_FALSE(video->Open(junk, "avi", false, 0, false, nullptr));
  EXPECT_EQ(video->GetState(), VIDEO_NOT_OPEN);
  EXPECT_EQ(video->GetDuration(), 0u);
}

// The plug-in library as the program loads it: by absolute path from Plugins/.
class AlphaVideoTest : public VideoTextureTest {
protected:
  void SetUp() override {
    VideoTextureTest::SetUp();
    // The library is loaded by its absolute path under QOR_BIN_DIR. Because the ASSERT is in
    // SetUp, a missing library stops the test before its body runs.
    m_library = Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/Plugins/LumvidPlugin.so");
    ASSERT_NE(m_library, nullptr);
  }
  void TearDown() override {
    // The base TearDown runs before the library is unloaded, so objects still held in m_objects,
    // such as a filter made by the library, are handled while its code is still loaded.
    VideoTextureTest::TearDown();
    Platform::UnloadDynamicLibrary(m_library);
  }
  template <class F>
  F Export(const char* name) {
    return reinterpret_cast<F>(Platform::FindLibrarySymbol(m_library, name));
  }
  Platform::LibraryHandle m_library = nullptr;
};

// The mask level for each column: 0xFF for columns 0-3, 0x80 for columns 4-7, and 0 from column 8
// on. A 12-pixel-wide clip therefore has three bands of four columns.
static uint8_t MaskLevel(uint32_t x) { return x < 4 ? 0xFF : x < 8 ? 0x80 : 0x00; }

TEST_F(AlphaVideoTest, ExportsAndInformationRecord) {
  auto getInfo = Export<GetPluginInfoFunc>("GetPluginInfo");
  auto version = Export<GetPluginVersionFunc>("GetPluginVersion");
  auto copyright = Export<GetCopyrightInfoFunc>("GetCopyrightInfo");
  auto create = Export<CreatePluginInstanceFunc>("CreatePluginInstance");
  ASSERT_TRUE(getInfo && version && copyright && create);
  PluginInfo info;
  // Filling the record with 0xCC first exposes any byte GetPluginInfo leaves unwritten. The first
  // 272 bytes must hold the extension at offset 0, the description at offset 16 and zeros
  // everywhere else.
  std::memset(&info, 0xCC, sizeof info);
  getInfo(&info);
  uint8_t expected[272] = {};
  std::memcpy(expected, "avd", 3);
  std::memcpy(expected + 16, "Alpha Video Data(*.avd)", 23);
  EXPECT_EQ(std::memcmp(&info, expected, sizeof expected), 0);
  EXPECT_FLOAT_EQ(version(), 1.4f);
  char text[64];
  std::memset(text, 0xCC, sizeof text);
  copyright(text);
  // A length of 28 with byte 29 still 0xCC shows that GetCopyrightInfo writes exactly 29 bytes: 28
  // characters and the terminator.
  EXPECT_EQ(std::strlen(text), 28u);
  EXPECT_EQ(static_cast<uint8_t>(text[29]), 0xCC);
  IQorInterface* out = nullptr;
  // The instance is both returned and stored through out. It starts with one reference, and the
  // single Release brings that to zero.
  IQorInterface* instance = create(&out);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(out, instance);
  EXPECT_EQ(instance->GetRefCount(), 1);
  EXPECT_EQ(instance->Release(), 0);
}

TEST_F(AlphaVideoTest, TheFilterMergesTheMaskIntoAlpha) {
  auto create = Export<CreatePluginInstanceFunc>("CreatePluginInstance");
  ASSERT_NE(create, nullptr);
  // Passing nullptr for the out pointer is also accepted. The filter is kept in m_objects for the
  // rest of the test.
  auto* filter = static_cast<IFilterPlugin*>(create(nullptr));
  ASSERT_NE(filter, nullptr);
  m_objects.push_back(filter);
  QorTest::ClipOptions options;
  options.width = 12;
  options.height = 4;
  auto* stream = new MemoryStream(QorTest::WriteAlphaClip(options, MaskLevel));
  m_objects.push_back(stream);
  ID3DVideoTexture* video = MakeVideo();
  ASSERT_TRUE(video->Open(stream, "avi", false, 0, false, filter));
  ID3DTexture* texture = video->GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 12u);
  EXPECT_EQ(texture->GetHeight(), 4u);
  // Drawn with alpha blending over white: opaque, half and fully transparent columns.
  const uint32_t colour = QorTest::ToArgb(QorTest::FrameColour(0));
  std::vector<uint32_t> pixels;
  // Drawn with blending over white, column 0 (mask 0xFF) shows the frame colour and column 11
  // (mask 0) stays white. Column 5 (mask 0x80) has a red channel between the frame colour's red
  // and 0xFF. Only the RGB bits are compared.
  ASSERT_TRUE(WaitFor([&] {
    pixels = DrawAndRead(texture, 12, 4, 0xFFFFFFFFu);
    return (pixels[0] & 0xFFFFFF) == (colour & 0xFFFFFF);
  }));
  EXPECT_EQ(pixels[3 * 12 + 1] & 0xFFFFFF, colour & 0xFFFFFF);
  EXPECT_EQ(pixels[11] & 0xFFFFFF, 0xFFFFFFu);
  const uint32_t half = pixels[5];
  EXPECT_GT(Channel(half, 16), Channel(colour, 16));
  EXPECT_LT(Channel(half, 16), 0xFFu);
}

}  // namespace
}  // namespace D3DTest
