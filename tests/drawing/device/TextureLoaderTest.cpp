// The texture loader on the real modules: the cache by name, missing images, the purge (by
// hand and when video memory runs low), the colour and pixel-array textures, and the restore
// after a device reset.
#include <cstring>
#include <string>
#include <vector>

#include "game/Drawing/GDraw.h"
#include "tests/drawing/device/DeviceFixture.h"
#include "tests/support/BmpWriter.h"

namespace DrawingTest {
namespace {

using Qor::QorPtr;

// "画像ファイル[ %s ]の読み込みに失敗\r\n" with the name
std::string ImageFailed(const std::string& name) {
  return "\x89\xE6\x91\x9C\x83t\x83@\x83" "C\x83\x8B[ " + name +
         " ]\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\r\nat .\\Drawing\\CTextureLoader[";
}

class TextureLoaderTest : public DeviceTest {
protected:
  // A 24-bit image of distinct colours, top row first.
  void WriteImage(const std::string& name, uint32_t width, uint32_t height, uint32_t seed = 0) {
    QorTest::BmpWriter bmp(width, static_cast<int32_t>(height), 24);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) bmp.Pixel(x, y, Color(x, y, seed));
    }
    folder.WriteFile(name, bmp.Bytes());
  }
  static uint32_t Color(uint32_t x, uint32_t y, uint32_t seed) {
    return ((x * 40 + seed) & 0xFF) << 16 | ((y * 60 + seed) & 0xFF) << 8 | ((x * 7 + y * 13 + 5) & 0xFF);
  }
};

TEST_F(TextureLoaderTest, NamesThatDifferInCaseShareOneDecodedTexture) {
  WriteImage("img/Face.bmp", 3, 2);
  QorPtr<Qor::ID3DTexture> first = loader->LoadTexture("img/Face.bmp");
  QorPtr<Qor::ID3DTexture> second = loader->LoadTexture("IMG/FACE.BMP");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(loader->GetCacheCount(), 1u);
  EXPECT_EQ(first->GetWidth(), 3u);
  EXPECT_EQ(first->GetHeight(), 2u);
  std::vector<uint32_t> pixels = Read(first.Get(), 3, 2);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(pixels[y * 3 + x], 0xFF000000u | Color(x, y, 0)) << x << "," << y;
  }
}

TEST_F(TextureLoaderTest, SixteenBitTexturesHoldTheImageInFourBitsAChannel) {
  holder->Set16BitTexture(true);
  WriteImage("img/a.bmp", 2, 2);
  QorPtr<Qor::ID3DTexture> texture = loader->LoadTexture("img/a.bmp");
  ASSERT_TRUE(texture);
  std::vector<uint32_t> pixels(4);
  loader->ReadPixels(pixels.data(), texture, true);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t c = 0xFF000000u | Color(i % 2, i / 2, 0);
    EXPECT_EQ(pixels[i], c & 0xF0F0F0F0u) << i;
  }
}

TEST_F(TextureLoaderTest, MissingImageLogsTwoLinesAndGivesAnUncachedTransparentTexture) {
  QorPtr<Qor::ID3DTexture> texture = loader->LoadTexture("img/none.bmp");
  ASSERT_TRUE(texture);
  EXPECT_NE(Log().find(ImageFailed("img/none.bmp")), std::string::npos) << Log();
  EXPECT_EQ(texture->GetWidth(), 16u);
  EXPECT_EQ(texture->GetHeight(), 16u);
  for (uint32_t p : Read(texture.Get(), 16, 16)) ASSERT_EQ(p, 0u);
  EXPECT_FALSE(loader->IsCached("img/none.bmp"));

  // The next call tries the file again: once it exists, it is decoded and cached.
  WriteImage("img/none.bmp", 4, 4);
  QorPtr<Qor::ID3DTexture> again = loader->LoadTexture("img/none.bmp");
  EXPECT_NE(again.Get(), texture.Get());
  EXPECT_EQ(again->GetWidth(), 4u);
  EXPECT_TRUE(loader->IsCached("img/none.bmp"));
}

TEST_F(TextureLoaderTest, PurgeKeepsTexturesHeldElsewhere) {
  WriteImage("img/kept.bmp", 8, 8, 1);
  WriteImage("img/dropped.bmp", 8, 8, 2);
  QorPtr<Qor::ID3DTexture> kept = loader->LoadTexture("img/kept.bmp");
  loader->LoadTexture("img/dropped.bmp");
  // A sprite batch still draws with the first image.
  Qor::CGDraw batch(4, kept);
  kept.Reset();

  loader->PurgeCache();
  EXPECT_TRUE(loader->IsCached("img/kept.bmp"));
  EXPECT_FALSE(loader->IsCached("img/dropped.bmp"));
  EXPECT_EQ(loader->LoadTexture("img/kept.bmp").Get(), batch.GetTexture().Get());
}

TEST_F(TextureLoaderTest, LowVideoMemoryPurgesBeforeTheNextDecode) {
  WriteImage("img/a.bmp", 8, 8, 1);
  WriteImage("img/b.bmp", 8, 8, 2);
  WriteImage("img/c.bmp", 8, 8, 3);
  QorPtr<Qor::ID3DTexture> held = loader->LoadTexture("img/a.bmp");
  loader->LoadTexture("img/b.bmp");
  EXPECT_EQ(loader->GetCacheCount(), 2u);

  // Free memory just above the threshold: nothing is purged.
  hook->SetVideoMemoryBudget(hook->GetUsedVideoMemory() + Qor::CTextureLoader::kPurgeThreshold + 1);
  loader->LoadTexture("img/c.bmp");
  EXPECT_EQ(loader->GetCacheCount(), 3u);

  // At the threshold the next new image purges what only the cache holds.
  WriteImage("img/d.bmp", 8, 8, 4);
  hook->SetVideoMemoryBudget(hook->GetUsedVideoMemory() + Qor::CTextureLoader::kPurgeThreshold);
  loader->LoadTexture("img/d.bmp");
  EXPECT_TRUE(loader->IsCached("img/a.bmp"));
  EXPECT_FALSE(loader->IsCached("img/b.bmp"));
  EXPECT_FALSE(loader->IsCached("img/c.bmp"));
  EXPECT_TRUE(loader->IsCached("img/d.bmp"));
}

TEST_F(TextureLoaderTest, ColourAndPixelTexturesInBothDepths) {
  for (bool use16bit : {false, true}) {
    SCOPED_TRACE(use16bit ? "16-bit" : "32-bit");
    holder->Set16BitTexture(use16bit);
    QorPtr<Qor::ID3DTexture> red = loader->CreateColorTexture(0x00FF0000);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->GetWidth(), 16u);
    Qor::LockedRect rect {};
    ASSERT_TRUE(red->Lock(&rect, false));
    uint32_t word = 0;
    std::memcpy(&word, static_cast<uint8_t*>(rect.pBits) + 15 * rect.Pitch + (use16bit ? 30 : 60), use16bit ? 2 : 4);
    red->Unlock();
    EXPECT_EQ(word, use16bit ? 0xFF00u : 0xFFFF0000u);

    const std::vector<uint32_t> pixels = {0xFFFFFFFF, 0x80402010, 0x12345678, 0x00000000, 0xFEDCBA98, 0x0F0F0F0F};
    QorPtr<Qor::ID3DTexture> image = loader->CreateTextureFromPixels(pixels.data(), 3, 2);
    ASSERT_TRUE(image);
    std::vector<uint32_t> back(6, 0xDEADBEEF);
    loader->ReadPixels(back.data(), image, use16bit);
    for (size_t i = 0; i < pixels.size(); ++i) {
      EXPECT_EQ(back[i], use16bit ? pixels[i] & 0xF0F0F0F0u : pixels[i]) << i;
    }
  }
}

TEST_F(TextureLoaderTest, RestoreDecodesEveryCachedImageAgain) {
  WriteImage("img/a.bmp", 4, 4, 9);
  QorPtr<Qor::ID3DTexture> image = loader->LoadTexture("img/a.bmp");
  const std::vector<uint32_t> decoded = Read(image.Get(), 4, 4);
  // Something overwrites the texture (as a reset that loses contents would).
  const std::vector<uint32_t> zeros(16, 0);
  loader->WritePixels(zeros.data(), image, false);
  ASSERT_EQ(Read(image.Get(), 4, 4), zeros);
  QorPtr<Qor::ID3DTexture> colour = loader->CreateColorTexture(0xFF00FF00);

  loader->RestoreAfterReset();
  EXPECT_EQ(Read(image.Get(), 4, 4), decoded);
  EXPECT_EQ(Read(colour.Get(), 1, 1)[0], 0xFF00FF00u);
  EXPECT_TRUE(loader->IsCached("img/a.bmp"));

  // An image that can no longer be read is logged and keeps its entry.
  folder.WriteFile("img/a.bmp", std::string());
  loader->RestoreAfterReset();
  EXPECT_NE(Log().find(ImageFailed("img/a.bmp")), std::string::npos);
  EXPECT_TRUE(loader->IsCached("img/a.bmp"));
}

}  // namespace
}  // namespace DrawingTest
