// The screen transitions on the real modules, read back from the composed frame: the old
// picture (red left half, green right half) over a new one (blue) at a chosen frame of each
// kind, and the capture of the last composed frame on a 32-bit and a 16-bit display.
#include <boost/make_shared.hpp>
#include <cstdlib>

#include "game/Core/FrameLoop.h"
#include "game/Core/GraphicsLoader.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/anim/FrameCapture.h"
#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TCMosaic.h"
#include "game/SubSystem/anim/TCTransitions.h"
#include "game/SubSystem/anim/TaskChange.h"
#include "tests/drawing/device/DeviceFixture.h"
#include "tests/support/BmpWriter.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

class TransitionPixelTest : public DrawingTest::DeviceTest {
protected:
  void SetUp() override { DeviceTest::SetUp(); }
  void TearDown() override {
    if (m_started) {
      renderer.OnThreadEnd();
      tasks.ChangeSystem([] { new DrawingTest::EmptySystem; });
    }
    background.reset();
    DeviceTest::TearDown();
  }

  // The frame targets in the display depth, the task manager and the frame's renderer, and a
  // background task that draws the scene's picture.
  void StartFrames(bool display16Bit = false) {
    common->display16Bit = display16Bit ? 1 : 0;
    ASSERT_TRUE(Qor::CreateFrameTargets());
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new DrawingTest::EmptySystem; });
    renderer.OnThreadStart();
    m_started = true;
    new DrawingTest::DrawTask(0, [this] {
      if (!background) return;
      const Qor::RECT source {0, 0, 640, 480};
      background->Draw(&source, &source, 60000, 0xFFFFFFFFu);
      background->Flush();
    });
  }
  void ShowBackground(const Qor::QorPtr<Qor::ID3DTexture>& texture) {
    background = boost::make_shared<Qor::CGDraw>(1, texture);
  }
  Qor::QorPtr<Qor::ID3DTexture> Solid(uint32_t argb) {
    std::vector<uint32_t> pixels(640u * 480u, argb);
    return loader->CreateTextureFromPixels(pixels.data(), 640, 480);
  }
  // The old picture: red left half, green right half.
  Qor::QorPtr<Qor::ID3DTexture> OldPicture() {
    std::vector<uint32_t> pixels(640u * 480u);
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = x < 320 ? kRed : kGreen;
    }
    return loader->CreateTextureFromPixels(pixels.data(), 640, 480);
  }
  // One frame: update pass, then scene, composition and the window.
  void Frame() {
    tasks.Update();
    ASSERT_TRUE(renderer.DrawFrame(tasks, Qor::ViewportRect {0, 0, 640, 480}));
  }
  std::vector<uint32_t> Composed() { return Read(common->composedTarget.Get(), 640, 480); }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
  }
  boost::shared_ptr<CTaskChange> Start(int32_t kind, int32_t p1, int32_t p2, int32_t frames) {
    auto change = CTaskChange::Create(CTaskChange::kMapChangePriority);
    EXPECT_TRUE(change->Start(kind, OldPicture(), nullptr, p1, p2, frames, true));
    return change;
  }

  Qor::CTaskManager tasks;
  Qor::CFrameRenderer renderer;
  boost::shared_ptr<Qor::CGDraw> background;
  bool m_started = false;
};

TEST_F(TransitionPixelTest, FadeBlendsTheOldPictureOverTheNew) {
  StartFrames();
  ShowBackground(Solid(kBlue));
  auto change = Start(CTaskChange::KIND_FADE, 0, 0, 4);
  Frame();  // alpha 153
  const auto pixels = Composed();
  EXPECT_TRUE(Near(At(pixels, 100, 100), 0xFF990066u)) << std::hex << At(pixels, 100, 100);
  EXPECT_TRUE(Near(At(pixels, 500, 300), 0xFF009966u)) << std::hex << At(pixels, 500, 300);
}

TEST_F(TransitionPixelTest, SlideMovesTheOldPictureOut) {
  StartFrames();
  ShowBackground(Solid(kBlue));
  auto change = Start(CTaskChange::KIND_MOVE, 0, 0, 4);
  Frame();
  Frame();  // half way: the old picture's left half fills the screen's right half
  const auto pixels = Composed();
  EXPECT_TRUE(Near(At(pixels, 100, 240), kBlue)) << std::hex << At(pixels, 100, 240);
  EXPECT_TRUE(Near(At(pixels, 330, 240), kRed)) << std::hex << At(pixels, 330, 240);
  EXPECT_TRUE(Near(At(pixels, 630, 240), kRed)) << std::hex << At(pixels, 630, 240);
}

TEST_F(TransitionPixelTest, MosaicShowsTheNewPictureInRevealedBlocks) {
  StartFrames();
  ShowBackground(Solid(kBlue));
  auto change = Start(CTaskChange::KIND_MOSAIC, 16, 0, 4);
  Frame();
  const auto& mosaic = dynamic_cast<const CTCMosaic&>(*change->GetTransition());
  ASSERT_EQ(mosaic.GetColumns(), 40);
  ASSERT_GT(mosaic.GetRevealedCount(), 0);
  ASSERT_LT(mosaic.GetRevealedCount(), 1200);
  const auto pixels = Composed();
  int checked = 0;
  for (int32_t block = 0; block < 1200; block += 37) {
    const int x = (block % 40) * 16 + 8;
    const int y = (block / 40) * 16 + 8;
    const uint32_t expected = mosaic.IsRevealed(block) ? kBlue : (x < 320 ? kRed : kGreen);
    EXPECT_TRUE(Near(At(pixels, x, y), expected)) << block << " " << std::hex << At(pixels, x, y);
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST_F(TransitionPixelTest, RuleImageDissolvesThePreviousFrame) {
  common->pluginTypes[static_cast<size_t>(PluginKind::Graphics)] = {"bmp"};
  // Rule 0 left of x = 200, 8 up to x = 400, 255 beyond.
  QorTest::BmpWriter rule(640, 480, 24);
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) rule.Pixel(x, y, x < 200 ? 0u : x < 400 ? 8u : 255u);
  }
  folder.WriteFile("Transition/Transitions01.bmp", rule.Bytes());
  StartFrames();
  ShowBackground(OldPicture());
  Frame();  // the last composed frame is the old picture
  ShowBackground(Solid(kBlue));
  auto change = Start(CTaskChange::KIND_RULE, 1, 0, 4);
  Frame();  // running, threshold 0
  const auto pixels = Composed();
  EXPECT_TRUE(Near(At(pixels, 100, 100), kBlue)) << std::hex << At(pixels, 100, 100);
  // Rule 8 is 8 above the threshold: alpha 0x88 of the red of the previous frame.
  EXPECT_TRUE(Near(At(pixels, 300, 100), 0xFF880077u)) << std::hex << At(pixels, 300, 100);
  EXPECT_TRUE(Near(At(pixels, 500, 100), kGreen)) << std::hex << At(pixels, 500, 100);
}

TEST_F(TransitionPixelTest, CaptureOfTheComposedFrameOnBothDisplayDepths) {
  for (bool sixteen : {false, true}) {
    SCOPED_TRACE(sixteen);
    StartFrames(sixteen);
    // A picture that differs at every position shows a copy moved, flipped or cut short.
    std::vector<uint32_t> picture(640u * 480u);
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) picture[y * 640 + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) * 7 & 0xFF);
    }
    picture[10 * 640 + 10] = 0xFF8040C0u;
    ShowBackground(loader->CreateTextureFromPixels(picture.data(), 640, 480));
    Frame();
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(FrameCapture::ReadComposedFrame(pixels, width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(At(pixels, 10, 10) >> 24, 0xFFu);
    EXPECT_TRUE(Near(At(pixels, 10, 10), 0xFF8040C0u, sixteen ? 8 : 1)) << std::hex << At(pixels, 10, 10);
    const auto composed = Composed();
    // The capture holds the same picture, whether made from the read pixels or (for a capture
    // that is only drawn) copied on the device where the depths allow; both draw alike.
    for (bool drawnOnly : {false, true}) {
      SCOPED_TRACE(drawnOnly);
      Qor::QorPtr<Qor::ID3DTexture> captured = FrameCapture::CaptureComposedFrame(drawnOnly);
      ASSERT_TRUE(captured);
      EXPECT_EQ(captured->GetWidth(), 640u);
      EXPECT_EQ(captured->GetHeight(), 480u);
      EXPECT_EQ(Read(captured.Get(), 640, 480), pixels);
      ShowBackground(captured);
      Frame();
      EXPECT_EQ(Composed(), composed);
    }
    renderer.OnThreadEnd();
    m_started = false;
    tasks.ChangeSystem([] { new DrawingTest::EmptySystem; });
    background.reset();
    common->sceneTarget.Reset();
    common->composedTarget.Reset();
  }
  EXPECT_EQ(FrameCapture::From565(0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(FrameCapture::From565(0x0000), 0xFF000000u);
  EXPECT_EQ(FrameCapture::From565(0xF800), 0xFFFF0000u);
  EXPECT_EQ(FrameCapture::From565(0x0410), 0xFF008284u);
}

}  // namespace
