// The mosaic and spiral actions of a script window on the real modules: a checkerboard window
// drawn through the frame, read back from the last frame.
#include <boost/make_shared.hpp>

#include "game/Core/FrameLoop.h"
#include "game/Core/Path.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Drawing/Shader.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "tests/drawing/device/DeviceFixture.h"

namespace {

constexpr uint32_t kDark = 0xFF202020u;
constexpr uint32_t kLight = 0xFFE0E0E0u;
constexpr int kSide = 64;
constexpr int kSquare = 8;

class WindowEffectPixelTest : public DrawingTest::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    folder.WriteFile("data/shader.fx", "technique Mozaic { pass P0 { } }\r\ntechnique Spiral { pass P0 { } }\r\n");
    holder->LoadEffect(Qor::MakePath(Qor::FolderKind::Root, "data/shader.fx"));
    ASSERT_NE(Qor::CShader::GetEffect(), nullptr);
    ASSERT_TRUE(Qor::CreateFrameTargets());
    tasks.MakeCurrent();
    tasks.ChangeSystem([] { new DrawingTest::EmptySystem; });
    renderer.OnThreadStart();
    window = NewTask<CTaskVelWindow>(50001);
    window->SetTexture(loader->CreateTextureFromPixels(Checker().data(), kSide, kSide));
    window->SetVisible(true);
  }
  void TearDown() override {
    window.reset();
    renderer.OnThreadEnd();
    tasks.ChangeSystem([] { new DrawingTest::EmptySystem; });
    DeviceTest::TearDown();
  }
  static std::vector<uint32_t> Checker() {
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) pixels[y * kSide + x] = ((x / kSquare + y / kSquare) % 2) != 0 ? kLight : kDark;
    }
    return pixels;
  }
  // Updates, then one frame drawn; the window's 64 x 64 pixels of the scene.
  std::vector<uint32_t> Frame(int updates = 1) {
    for (int i = 0; i < updates; ++i) tasks.Update();
    EXPECT_TRUE(renderer.DrawFrame(tasks, Qor::ViewportRect {0, 0, 640, 480}));
    // The composed target holds the last frame, whether it was composed or exchanged.
    const std::vector<uint32_t> scene = Read(common->composedTarget.Get(), 640, 480);
    std::vector<uint32_t> out(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) out[y * kSide + x] = scene[y * 640 + x] | 0xFF000000u;
    }
    return out;
  }
  static size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }

  Qor::CTaskManager tasks;
  Qor::CFrameRenderer renderer;
  boost::shared_ptr<CTaskVelWindow> window;
};

TEST_F(WindowEffectPixelTest, MosaicKeepsTheCheckerAtLevel0AndFillsOneCellAt255) {
  EXPECT_EQ(Frame(0), Checker());
  window->Mozaic(0, 255, 500);
  // The first frame's level 8.5 still has a cell for about every texel.
  EXPECT_EQ(Frame(), Checker());
  const std::vector<uint32_t> whole = Frame(30);
  ASSERT_FALSE(window->GetSlot(ACTION_MOZAIC));
  // One cell over the whole image: the texel at its top-left corner everywhere.
  EXPECT_EQ(whole, std::vector<uint32_t>(kSide * kSide, kDark));
  // Back to level 0 at once: the checker again.
  window->Mozaic(-1, 0, 0);
  EXPECT_EQ(Frame(), Checker());
}

TEST_F(WindowEffectPixelTest, SpiralTwistsAboutItsCentre) {
  window->Spiral(0, 0, 0.0f, 0.0f, 0);
  EXPECT_EQ(Frame(), Checker());
  window->Spiral(0, 0, 0.0f, 6.0f, 100);
  const std::vector<uint32_t> twisted = Frame(7);
  ASSERT_FALSE(window->GetSlot(ACTION_SPIRAL));
  const std::vector<uint32_t> checker = Checker();
  EXPECT_GT(Differences(twisted, checker), static_cast<size_t>(kSide * kSide / 8));
  // Near the centre the turn is small: the texel right by it keeps its colour.
  EXPECT_EQ(twisted[33 * kSide + 33], checker[33 * kSide + 33]);
  // Every pixel is still one of the two colours (a texel moved, never a blend or garbage).
  for (uint32_t p : twisted) ASSERT_TRUE(p == kDark || p == kLight) << std::hex << p;
}

}  // namespace
