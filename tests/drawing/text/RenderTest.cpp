// Text on the drawing module: page textures, the quads a page draws, inline images, the
// restore after a device reset, the frame-rate overlay, and a styled message drawn by the
// real module into a render target and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/Core/GDebug.h"
#include "game/Core/QorHelp.h"
#include "game/Core/Task.h"
#include "game/Drawing/DrawText.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/GFPS.h"
#include "game/Drawing/TextureLoader.h"
#include "platform/window/Window.h"
#include "tests/drawing/text/TextFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FakeD3D.h"

using namespace Qor;
using QorTest::FakeD3D;
using QorTest::FakeTexture;

namespace {

class EmptySystem : public CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

// A 4-bit-per-channel word of a 32-bit pixel, as the page texture keeps it.
uint32_t To16(uint32_t argb) {
  // Keeps the top nibble of each channel and drops the low one, so 0xFF336699 becomes 0xF369, in
  // the order alpha, red, green, blue.
  return ((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 | ((argb >> 4) & 0xF);
}

// The white glyph, half-transparent black shadow at (2, 2) and one-pixel black outline are what
// make each character draw as ten quads in the first test.
void DefineStyles() {
  TextStyle& ring = GetStyle("ring");
  ring.size = 16;
  ring.fontColors = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  ring.shadowColors = CornerColors{0x80000000, 0x80000000, 0x80000000, 0x80000000};
  ring.shadowX = ring.shadowY = 2;
  ring.outlineColors = CornerColors{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  ring.outlineX = ring.outlineY = 1;
}

class TextOnRecordingModuleTest : public TextTest::GameFolderTest {
protected:
  // The fake device is attached as the D3D root before the texture loader is made, and the manager
  // has a current system before any CDrawText is created; TearDown undoes these steps in reverse.
  void SetUp() override {
    GameFolderTest::SetUp();
    d3d.Adopt(new FakeD3D());
    holder = std::make_unique<CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    holder->AttachRoot(MODULE_D3D, d3d.Get());
    loader = std::make_unique<CTextureLoader>();
    manager.ChangeSystem([] { new EmptySystem; });
    manager.MakeCurrent();
    DefineStyles();
  }
  void TearDown() override {
    manager.ReturnSystem();
    loader.reset();
    holder.reset();
    GameFolderTest::TearDown();
  }
  // A new task starts hidden, so it is made visible here; the returned pointer is never deleted by
  // the tests.
  CDrawText* MakeText(int width, int height) {
    auto* text = new CDrawText(50001);
    text->SetSize(width, height);
    text->SetVisible(true);
    return text;
  }
  // The cast holds only because the attached device is a FakeD3D, whose textures are all
  // FakeTexture objects.
  FakeTexture* PageTexture(const CDrawText& text) {
    return static_cast<FakeTexture*>(text.GetPage().canvas->GetPageTexture().Get());
  }

  QorPtr<FakeD3D> d3d;
  std::unique_ptr<CQorHelp> holder;
  std::unique_ptr<CTextureLoader> loader;
  CTaskManager manager;
};

}  // namespace

TEST_F(TextOnRecordingModuleTest, APageBecomesA16BitTextureAndDrawsItsRevealedQuads) {
  CDrawText* text = MakeText(320, 240);
  text->SetPosition(10, 20);
  text->SetText("\\>\\f[ring]a" + TextTest::kAiu);
  FakeTexture* page = PageTexture(*text);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Is16Bit());
  EXPECT_FALSE(page->IsRenderTarget());
  // The page holds what the text reaches of the 320x240 canvas.
  const CGOutStr& canvas = *text->GetPage().canvas;
  EXPECT_EQ(page->GetWidth(), static_cast<uint32_t>(canvas.GetUsedWidth()));
  EXPECT_EQ(page->GetHeight(), static_cast<uint32_t>(canvas.GetUsedHeight()));
  // These bounds make sure the 60 x 16 block compared below lies inside the page.
  EXPECT_GE(page->GetWidth(), 60u);
  EXPECT_LE(page->GetWidth(), 320u);
  EXPECT_GE(page->GetHeight(), 16u);
  EXPECT_LE(page->GetHeight(), 240u);
  // The canvas's pixels, with 4 bits a channel.
  size_t compared = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 60; ++x) {
      EXPECT_EQ(page->PixelAt(x, y), To16(canvas.GetPixel(x, y))) << x << "," << y;
      compared += canvas.GetPixel(x, y) != 0;
    }
  }
  // Counting the non-zero canvas pixels keeps the comparison from passing on a blank canvas.
  EXPECT_GT(compared, 30u);

  // Draw calls made before this point are cleared, so only the calls from Draw are counted.
  text->Update();
  d3d->draws.clear();
  text->Draw();
  ASSERT_EQ(d3d->draws.size(), 1u);
  const auto& call = d3d->draws[0];
  EXPECT_EQ(call.texture, page);
  EXPECT_EQ(call.colorOp, 0);
  EXPECT_TRUE(call.alphaBlend);
  EXPECT_EQ(call.blendType, 0);
  // "a" and the three characters of kAiu make four characters, at ten quads each.
  ASSERT_EQ(call.quads.size(), 4u * 10);  // shadow, eight outline quads and the glyph each
  const auto* first = static_cast<const CCommandOutText*>(text->GetPage().commands[0].get());
  // Index 9 is the first character's glyph, coming after its shadow and eight outline quads.
  const SpriteQuad& glyph = call.quads[9].quad;
  // A quad sits at the task's position plus the cell's offset: x is 10 + left and y is 20 + top.
  EXPECT_EQ(glyph.x[0], 10 + first->GetCell().left);
  EXPECT_EQ(glyph.y[0], 20 + first->GetCell().top);
  // The u coordinate is compared unscaled with the cell's right edge, so it counts page pixels.
  EXPECT_EQ(glyph.u[1], first->GetCell().right);
  EXPECT_EQ(call.quads[9].depth, CGDraw::kFlatDepth);
}

TEST_F(TextOnRecordingModuleTest, AHiddenOrEmptyPageDrawsNothing) {
  CDrawText* text = MakeText(320, 240);
  text->SetText("abc");
  text->SetVisible(false);
  d3d->draws.clear();
  text->Draw();
  EXPECT_TRUE(d3d->draws.empty());
  CDrawText* empty = MakeText(0, 0);
  empty->SetText("abc");
  // A 0 x 0 task gets no batch, so Update and Draw below have nothing to submit.
  EXPECT_FALSE(empty->GetPage().batch);
  empty->Update();
  empty->Draw();
  EXPECT_TRUE(d3d->draws.empty());
}

TEST_F(TextOnRecordingModuleTest, PagesAreWrittenAgainAfterADeviceReset) {
  CDrawText* text = MakeText(128, 32);
  text->SetText("\\>" + TextTest::kAiu);
  FakeTexture* page = PageTexture(*text);
  // Row 8 is read before the surface is destroyed, so the restored page can be checked against it.
  const uint32_t before = page->PixelAt(5, 8);
  std::vector<uint32_t> original;
  for (int x = 0; x < 48; ++x) original.push_back(page->PixelAt(x, 8));
  page->Destroy();  // a reset leaves the surface gone
  EXPECT_FALSE(page->IsCreated());
  // RestoreAll writes the page again from its canvas into the same texture object, which is why
  // the old pointer is checked.
  CGOutStr::RestoreAll();
  ASSERT_TRUE(page->IsCreated());
  EXPECT_TRUE(page->Is16Bit());
  EXPECT_EQ(page->PixelAt(5, 8), before);
  for (int x = 0; x < 48; ++x) EXPECT_EQ(page->PixelAt(x, 8), original[x]) << x;
}

TEST_F(TextOnRecordingModuleTest, InlineImagesShareOneTextureWhateverTheLetterCase) {
  // Inline images need the standard module attached as a root alongside the device.
  Qor::IQorInterface* stdRoot = holder->LoadModule(MODULE_STD);
  ASSERT_NE(stdRoot, nullptr);
  holder->AttachRoot(MODULE_STD, stdRoot);
  stdRoot->Release();
  // An 8 x 24 bitmap filled with opaque green, stored under img/Face.bmp in the game folder.
  QorTest::BmpWriter bmp(8, 24, 32);
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 8; ++x) bmp.Pixel(x, y, 0xFF00FF00);
  folder.WriteFile("img/Face.bmp", bmp.Bytes());

  CDrawText* text = MakeText(320, 240);
  text->SetPosition(100, 0);
  text->SetText("\\>a\\g[IMG\\FACE.BMP]b\\g[img\\face.bmp]");
  std::vector<const CCommandOutImage*> images;
  for (const auto& c : text->GetPage().commands) {
    if (auto* i = dynamic_cast<const CCommandOutImage*>(c.get())) images.push_back(i);
  }
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->GetTexture(), images[1]->GetTexture());
  EXPECT_EQ(images[0]->GetWidth(), 8u);
  EXPECT_EQ(images[0]->GetHeight(), 24u);
  EXPECT_EQ(loader->GetCacheCount(), 1u);
  // The line grows to the image; text and image share its bottom.
  const auto* a = static_cast<const CCommandOutText*>(text->GetPage().commands[0].get());
  // The line's bottom grows from the glyph's height to the image's height of 24.
  EXPECT_EQ(a->GetLineBottom(), 24);
  EXPECT_EQ(images[0]->GetLineBottom(), 24);

  text->Update();
  d3d->draws.clear();
  text->Draw();
  // Each image flushes its own batch as it is drawn; the page's batch comes last.
  ASSERT_EQ(d3d->draws.size(), 3u);
  // The first draw call belongs to image 0: x is 100 + its X, y spans 0 to 24, u reaches the
  // 8-pixel width, and the color is white so the image is not tinted.
  const SpriteQuad& image = d3d->draws[0].quads.at(0).quad;
  EXPECT_EQ(image.x[0], 100 + images[0]->GetX());
  EXPECT_EQ(image.y[0], 0);
  EXPECT_EQ(image.y[2], 24);
  EXPECT_EQ(image.u[1], 8);
  EXPECT_EQ(image.color[0], 0xFFFFFFFFu);

  // A missing image is reported under the name the markup wrote.
  CGDebug log(folder.Path());
  text->SetText("\\>\\g[IMG\\Missing.BMP]");
  // "画像ファイル[ IMG\Missing.BMP ]の読み込みに失敗\r\n"
  EXPECT_NE(folder.ReadFile("System.txt")
                .find("\x89\xE6\x91\x9C\x83t\x83@\x83""C\x83\x8B[ IMG\\Missing.BMP ]\x82\xCC\x93\xC7\x82\xDD"
                      "\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\r\n"),
            std::string::npos);
}

TEST_F(TextOnRecordingModuleTest, TheFrameRateOverlayDrawsThreeQuadsInOneBatch) {
  CGFPS fps;
  d3d->draws.clear();
  fps.Draw();
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].quads.size(), 3u);
  // The draw record holds a const texture pointer, and the const_cast is needed to reach the
  // texture's getters.
  auto* page = const_cast<FakeTexture*>(static_cast<const FakeTexture*>(d3d->draws[0].texture));
  EXPECT_EQ(page->GetWidth(), 128u);
  EXPECT_EQ(page->GetHeight(), 12u);
  EXPECT_TRUE(page->Is16Bit());
}

// The real drawing module on an offscreen window.
class TextOnDeviceTest : public TextTest::GameFolderTest {
protected:
  // Video and one 640 x 480 window are set up once per suite and shared by every test;
  // TearDownTestSuite drops the window before stopping video.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Platform::StartVideo());
    Platform::NativeWindow::Params params;
    params.title = "text test";
    params.width = 640;
    params.height = 480;
    s_window = Platform::NativeWindow::Create(params);
    ASSERT_NE(s_window, nullptr);
  }
  static void TearDownTestSuite() {
    s_window.reset();
    Platform::StopVideo();
  }
  void SetUp() override {
    GameFolderTest::SetUp();
    holder = std::make_unique<CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    // The real D3D module is loaded and attached, and its returned reference is released once the
    // holder has it.
    Qor::IQorInterface* root = holder->LoadModule(MODULE_D3D);
    ASSERT_NE(root, nullptr);
    d3d = static_cast<IQorD3D*>(root);
    holder->AttachRoot(MODULE_D3D, root);
    root->Release();
    // The device matches the window's 640 x 480, which is also the size Render reads back.
    ASSERT_TRUE(d3d->CreateDevice(s_window->GetHandle(), VERTEX_PROCESSING_PURE_HARDWARE, 640, 480, false, false));
    loader = std::make_unique<CTextureLoader>();
    manager.ChangeSystem([] { new EmptySystem; });
    manager.MakeCurrent();
  }
  void TearDown() override {
    manager.ReturnSystem();
    target.Reset();
    loader.reset();
    // The render target is unbound before the device is released; target and loader were already
    // reset above.
    if (d3d) {
      d3d->SetRenderTarget(nullptr);
      d3d->ReleaseDevice();
    }
    holder.reset();
    GameFolderTest::TearDown();
  }
  // Draws the task into a cleared 640 x 480 target and reads the picture back.
  std::vector<uint32_t> Render(CDrawText& text) {
    // A fresh target is made on each call, cleared to opaque black so any drawn color stands out;
    // pixels are then indexed as y * 640 + x.
    loader->CreateTexture(target, 640, 480, false, true);
    EXPECT_TRUE(d3d->SetRenderTarget(target.Get()));
    d3d->Clear(0xFF000000);
    EXPECT_TRUE(d3d->BeginScene());
    text.Draw();
    d3d->EndScene();
    std::vector<uint32_t> pixels(640 * 480);
    loader->ReadPixels(pixels.data(), target, false);
    return pixels;
  }

  static inline std::unique_ptr<Platform::NativeWindow> s_window;
  std::unique_ptr<CQorHelp> holder;
  IQorD3D* d3d = nullptr;
  std::unique_ptr<CTextureLoader> loader;
  QorPtr<ID3DTexture> target;
  CTaskManager manager;
};

TEST_F(TextOnDeviceTest, AStyledTwoLineJapaneseMessageLandsInItsCells) {
  TextStyle& green = GetStyle("green");
  green.size = 20;
  green.fontColors = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  green.shadowColors = CornerColors{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  green.shadowX = green.shadowY = 1;
  auto* text = new CDrawText(50001);
  text->SetSize(400, 120);
  text->SetPosition(40, 60);
  text->SetVisible(true);
  // Two lines of three and two characters give the five text cells checked below.
  text->SetText("\\>\\f[green]" + TextTest::kAiu + "\\n" + "\x8A\xBF\x8E\x9A");  // あいう / 漢字
  text->Update();
  const auto pixels = Render(*text);

  std::vector<const CCommandOutText*> cells;
  for (const auto& c : text->GetPage().commands) {
    if (auto* t = dynamic_cast<const CCommandOutText*>(c.get())) cells.push_back(t);
  }
  ASSERT_EQ(cells.size(), 5u);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 640 + x]; };
  for (size_t i = 0; i < cells.size(); ++i) {
    const RECT& r = cells[i]->GetCell();
    // The second line starts at 20, the style's font size.
    EXPECT_EQ(r.top, i < 3 ? 0 : 20);
    // The glyph's green covers part of the cell drawn at the task's position; its red shadow
    // peeks out one pixel right and down.
    size_t greenPixels = 0, redPixels = 0;
    // The bounds run one pixel past right and bottom to catch the shadow's offset of (1, 1).
    for (int y = r.top; y < r.bottom + 1; ++y) {
      for (int x = r.left; x < r.right + 1; ++x) {
        const uint32_t p = at(40 + x, 60 + y);
        // Pixels are ARGB: green means G above 0x80 with R below 0x40, and red means the reverse.
        if (((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x40) ++greenPixels;
        if (((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x40) ++redPixels;
      }
    }
    EXPECT_GT(greenPixels, 20u) << "cell " << i;
    EXPECT_GT(redPixels, 3u) << "cell " << i;
  }
  // Nothing outside the message's cells (plus the shadow's pixel).
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int cx = x - 40, cy = y - 60;
      bool inside = false;
      for (const auto* c : cells) {
        const RECT& r = c->GetCell();
        // The inclusive right and bottom edges add the shadow's extra pixel. For example, a cell
        // with left 0 and right 20 counts window x from 40 to 60 as inside.
        inside |= cx >= r.left && cx <= r.right && cy >= r.top && cy <= r.bottom;
      }
      if (!inside) {
        // The mask ignores alpha, so only a colored pixel outside every cell fails the test.
        ASSERT_EQ(at(x, y) & 0xFFFFFF, 0u) << x << "," << y;
      }
    }
  }
}
