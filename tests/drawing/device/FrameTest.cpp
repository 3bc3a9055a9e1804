// A whole frame on the real modules: an image file drawn by a task through the texture loader
// and a sprite batch into the scene, composed (with and without the screen trail), scaled into
// the window's viewport and presented; and a flush that waits for a texture another thread
// is writing.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "game/Core/FrameLoop.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Drawing/GDraw.h"
#include "tests/drawing/device/DeviceFixture.h"
#include "tests/support/BmpWriter.h"

namespace DrawingTest {
namespace {

using Qor::QorPtr;
using Qor::RECT;

constexpr uint32_t kBlack = 0xFF000000;

class FrameTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(Qor::CreateFrameTargets());
    manager.MakeCurrent();
    manager.ChangeSystem([] { new EmptySystem; });
    renderer.OnThreadStart();
  }
  void TearDown() override {
    renderer.OnThreadEnd();
    manager.ChangeSystem([] { new EmptySystem; });
    DeviceTest::TearDown();
  }

  Qor::CTaskManager manager;
  Qor::CFrameRenderer renderer;
};

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (static_cast<uint32_t>(std::abs(da)) > tolerance) return false;
  }
  return true;
}

TEST_F(FrameTest, AnImageFileReachesTheWindowThroughSceneAndComposition) {
  // 4 x 3 distinct colours, drawn 1:1 at (10, 20) and twice as large at (200, 100).
  QorTest::BmpWriter bmp(4, 3, 24);
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 12; ++i) colours.push_back(0x102030u * (i + 1) ^ 0x00A05000u);
  bmp.Pixels(colours);
  folder.WriteFile("img/Tiles.bmp", bmp.Bytes());

  auto batch = std::make_shared<Qor::CGDraw>(4, loader->LoadTexture("img/tiles.BMP"));
  new DrawTask(0, [batch] {
    const RECT src {0, 0, 4, 3};
    const RECT small {10, 20, 14, 23};
    const RECT large {200, 100, 208, 106};
    batch->Draw(&src, &small, 0, 0xFFFFFFFF);
    batch->Draw(&src, &large, 0, 0xFFFFFFFF);
    batch->Flush();
  });

  const Qor::ViewportRect viewport {100, 50, 740, 530};
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));

  const std::vector<uint32_t> composed = Read(common->composedTarget.Get(), 640, 480);
  const std::vector<uint32_t> window = ReadWindow();

  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t expected = 0xFF000000u | colours[y * 4 + x];
      EXPECT_EQ(composed[(20 + y) * 640 + 10 + x], expected) << x << "," << y;
      for (uint32_t dy = 0; dy < 2; ++dy) {
        for (uint32_t dx = 0; dx < 2; ++dx) {
          EXPECT_EQ(composed[(100 + 2 * y + dy) * 640 + 200 + 2 * x + dx], expected) << x << "," << y;
        }
      }
      // The viewport puts the composed picture at (100, 50) of the back buffer.
      EXPECT_EQ(window[(50 + 20 + y) * 640 + 100 + 10 + x], expected) << x << "," << y;
    }
  }
  // Exclusive edges, the clear colour around, and the back buffer outside the viewport.
  EXPECT_EQ(composed[20 * 640 + 14], kBlack);
  EXPECT_EQ(composed[23 * 640 + 10], kBlack);
  EXPECT_EQ(composed[19 * 640 + 10], kBlack);
  EXPECT_EQ(composed[106 * 640 + 200], kBlack);
  EXPECT_EQ(window[10 * 640 + 10], kBlack);
}

// Without a trail or the overlay the frame needs no composition: the scene is drawn straight
// into the composed target and the other target is left alone. While a task reads the last
// composed picture during the draw, the scene goes to the other target and the two change
// places, so the reader sees the previous frame; the overlay brings the composition back.
TEST_F(FrameTest, AnIdleFrameDrawsTheSceneIntoTheComposedTarget) {
  const Qor::ViewportRect viewport {0, 0, 640, 480};
  const Qor::ID3DTexture* scene = common->sceneTarget.Get();
  const Qor::ID3DTexture* composed = common->composedTarget.Get();
  std::vector<uint32_t> seenWhileDrawing;
  new DrawTask(0, [&] {
    if (common->composedFrameReaders > 0) seenWhileDrawing.push_back(Read(common->composedTarget.Get(), 1, 1)[0]);
  });

  for (const uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
    common->clearColor = colour;
    ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
    EXPECT_TRUE(common->sceneInComposedTarget);
    EXPECT_EQ(common->composedTarget.Get(), composed);
    EXPECT_EQ(common->sceneTarget.Get(), scene);
    EXPECT_EQ(Read(common->composedTarget.Get(), 1, 1)[0], colour);
  }
  // Never drawn, so never made on the device (a lock gives zeros).
  EXPECT_EQ(Read(common->sceneTarget.Get(), 1, 1)[0], 0u);

  common->composedFrameReaders = 1;
  common->clearColor = 0xFF0000FF;
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  common->composedFrameReaders = 0;
  EXPECT_EQ(seenWhileDrawing, (std::vector<uint32_t> {0xFF00FF00u}));
  EXPECT_TRUE(common->sceneInComposedTarget);
  EXPECT_EQ(common->composedTarget.Get(), scene);
  EXPECT_EQ(common->sceneTarget.Get(), composed);
  EXPECT_EQ(Read(common->composedTarget.Get(), 1, 1)[0], 0xFF0000FFu);

  common->fpsShow = true;
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  common->fpsShow = false;
  EXPECT_FALSE(common->sceneInComposedTarget);
  EXPECT_EQ(common->sceneTarget.Get(), composed);
  EXPECT_EQ(Read(common->composedTarget.Get(), 640, 480)[479 * 640 + 320], 0xFF0000FFu);
}

TEST_F(FrameTest, TrailAveragesKeptFramesInsideItsRectangle) {
  common->screenTrail.resize(2);
  common->trailRect = CommonRect {0, 0, 320, 240};
  const Qor::ViewportRect viewport {0, 0, 640, 480};
  const Qor::ID3DTexture* firstScene = common->sceneTarget.Get();

  // The scene is only cleared: red in the first frame, blue in the second.
  common->clearColor = 0xFFFF0000;
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  EXPECT_EQ(common->screenTrail.front().Get(), firstScene);
  common->clearColor = 0xFF0000FF;
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  const uint64_t used = hook->GetUsedVideoMemory();

  std::vector<uint32_t> composed = Read(common->composedTarget.Get(), 640, 480);
  // The newest frame covered by the older one at alpha 255 / 2.
  EXPECT_TRUE(Near(composed[100 * 640 + 100], 0xFF7F0080, 2)) << std::hex << composed[100 * 640 + 100];
  EXPECT_EQ(composed[100 * 640 + 400], 0xFF0000FFu);
  EXPECT_EQ(composed[300 * 640 + 100], 0xFF0000FFu);

  // From now on the kept frames take turns as the scene target: no new target is made.
  common->clearColor = 0xFF00FF00;
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  EXPECT_EQ(common->sceneTarget.Get(), firstScene);
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  EXPECT_EQ(hook->GetUsedVideoMemory(), used);
  EXPECT_EQ(common->screenTrail.size(), 2u);
}

TEST_F(FrameTest, ATrailWithNoMemoryForItsTargetShowsTheSceneAlone) {
  QorTest::BmpWriter bmp(2, 1, 24);
  bmp.Pixels({0x123456, 0xABCDEF});
  folder.WriteFile("img/two.bmp", bmp.Bytes());
  auto batch = std::make_shared<Qor::CGDraw>(1, loader->LoadTexture("img/two.bmp"));
  new DrawTask(0, [batch] {
    const RECT src {0, 0, 2, 1};
    batch->Draw(&src, &src, 0, 0xFFFFFFFF);
    batch->Flush();
  });
  common->screenTrail.resize(2);
  hook->SetVideoMemoryBudget(hook->GetUsedVideoMemory());

  const Qor::ID3DTexture* scene = common->sceneTarget.Get();
  ASSERT_TRUE(renderer.DrawFrame(manager, Qor::ViewportRect {0, 0, 640, 480}));
  // No kept frame could be made: the trail keeps its empty places and the frame just drawn is
  // the composed picture.
  EXPECT_EQ(common->sceneTarget.Get(), scene);
  EXPECT_EQ(common->screenTrail.size(), 2u);
  const std::vector<uint32_t> composed = Read(common->composedTarget.Get(), 3, 1);
  EXPECT_EQ(composed, (std::vector<uint32_t> {0xFF123456, 0xFFABCDEF, kBlack}));
}

TEST_F(FrameTest, ALostDeviceIsReportedAndAModeChangeBringsItBack) {
  QorTest::BmpWriter bmp(2, 1, 24);
  bmp.Pixels({0x123456, 0xABCDEF});
  folder.WriteFile("img/two.bmp", bmp.Bytes());
  auto batch = std::make_shared<Qor::CGDraw>(1, loader->LoadTexture("img/two.bmp"));
  new DrawTask(0, [batch] {
    const RECT src {0, 0, 2, 1};
    batch->Draw(&src, &src, 0, 0xFFFFFFFF);
    batch->Flush();
  });
  const Qor::ViewportRect viewport {0, 0, 640, 480};
  EXPECT_EQ(renderer.TestDevice(), Qor::DeviceStatus::Ok);

  hook->LoseDevice(false);
  EXPECT_EQ(renderer.TestDevice(), Qor::DeviceStatus::Lost);
  EXPECT_FALSE(renderer.DrawFrame(manager, viewport));
  hook->LoseDevice(true);
  EXPECT_EQ(renderer.TestDevice(), Qor::DeviceStatus::NotReset);

  renderer.ChangeMode(640, 480, false, 0);
  EXPECT_EQ(renderer.TestDevice(), Qor::DeviceStatus::Ok);
  ASSERT_TRUE(renderer.DrawFrame(manager, viewport));
  const std::vector<uint32_t> composed = Read(common->composedTarget.Get(), 3, 1);
  EXPECT_EQ(composed, (std::vector<uint32_t> {0xFF123456, 0xFFABCDEF, kBlack}));
}

TEST_F(FrameTest, FlushWaitsForATextureAnotherThreadIsWriting) {
  auto texture = loader->CreateColorTexture(0xFFFF0000);
  ASSERT_TRUE(texture);
  Qor::CGDraw batch(1, texture);
  auto target = common->sceneTarget;
  ASSERT_TRUE(D3D()->SetRenderTarget(target.Get()));
  D3D()->Clear(kBlack);
  ASSERT_TRUE(D3D()->BeginScene());

  std::atomic<bool> locked {false};
  std::atomic<bool> written {false};
  std::thread writer([&] {
    Qor::LockedRect rect {};
    const bool ok = texture->Lock(&rect, false);
    locked = true;
    if (!ok) {
      ADD_FAILURE() << "the texture could not be locked";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (uint32_t y = 0; y < 16; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch);
      for (uint32_t x = 0; x < 16; ++x) row[x] = 0xFF0000FF;
    }
    written = true;
    texture->Unlock();
  });
  while (!locked) std::this_thread::yield();

  const RECT src {0, 0, 16, 16};
  const RECT dst {0, 0, 16, 16};
  batch.Draw(&src, &dst, 0, 0xFFFFFFFF);
  batch.Flush();
  EXPECT_TRUE(written);
  D3D()->EndScene();
  writer.join();
  // What was drawn is the frame written on the other thread, never the half-written texture.
  EXPECT_EQ(Read(target.Get(), 16, 16), std::vector<uint32_t>(256, 0xFF0000FF));
}

}  // namespace
}  // namespace DrawingTest
