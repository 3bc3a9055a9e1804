// An animation drawn by the real standard and drawing modules through the program's frame and
// read back from the window: the back track's colour behind everything, a cell thread's quad of
// its image, and both following the animation frame by frame.
#include <cstdlib>

#include "game/Core/FrameLoop.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/SubSystem/anim/TaskAnimation.h"
#include "game/Core/TaskOwner.h"
#include "tests/drawing/device/DeviceFixture.h"
#include "tests/support/AnimWriter.h"
#include "tests/support/BmpWriter.h"

namespace {

using namespace QorTest;

class AnimationPixelTest : public DrawingTest::DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    tasks = std::make_unique<Qor::CTaskManager>();
    tasks->MakeCurrent();
    tasks->ChangeSystem([] { new DrawingTest::EmptySystem; });
    ASSERT_TRUE(Qor::CreateFrameTargets());
    renderer.OnThreadStart();
  }
  void TearDown() override {
    renderer.OnThreadEnd();
    tasks.reset();
    DeviceTest::TearDown();
  }

  std::vector<uint32_t> Render() {
    EXPECT_TRUE(renderer.DrawFrame(*tasks, Qor::ViewportRect {0, 0, 640, 480}));
    return ReadWindow();
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] & 0xFFFFFFu;
  }
  // Within a few steps per channel: a cell's colours are multiplied by the thread's white, which
  // takes 1 off each channel (alpha 254 lets a trace of the back through).
  static bool Near(uint32_t pixel, uint32_t expected) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF);
      const int b = static_cast<int>((expected >> shift) & 0xFF);
      if (std::abs(a - b) > 3) return false;
    }
    return true;
  }

  std::unique_ptr<Qor::CTaskManager> tasks;
  Qor::CFrameRenderer renderer;
};

TEST_F(AnimationPixelTest, TheBackAndACellFollowTheFrames) {
  BmpWriter bmp(16, 16, 32);
  bmp.Pixels(std::vector<uint32_t>(16 * 16, 0xFF00FF00u));
  folder.WriteFile("img/dot.bmp", bmp.Bytes());
  AnimWriter anim(3);
  anim.Image("img/dot.bmp");
  const int thread = anim.Thread(0);
  AmbCell cell;
  cell.Source(0, 0, 16, 16).Dest(100, 100, 132, 132);
  anim.Cell(thread, 0, cell).CellCopy(thread, 1);
  anim.Back(0, 2, {0, 0, 0xFFFF0000u, 0}).Back(1, 3, {0, 0, 0xFF0000FFu, 0});
  folder.WriteFile("Data/Anim/00001.amb", anim.Bytes());
  auto task = NewTask<CTaskAnimation>();
  ASSERT_TRUE(task->Load(1));
  task->SetDrawer({});
  task->Start(false, false);

  struct Expected {
    uint32_t back;
    uint32_t cell;
  };
  const std::vector<Expected> frames {{0xFF0000u, 0x00FF00u}, {0x0000FFu, 0x00FF00u}, {0x000000u, 0x000000u}};
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    const auto pixels = Render();
    EXPECT_EQ(At(pixels, 50, 50), frames[f].back);
    EXPECT_EQ(At(pixels, 600, 450), frames[f].back);
    EXPECT_PRED2(Near, At(pixels, 101, 101), frames[f].cell);
    EXPECT_PRED2(Near, At(pixels, 130, 130), frames[f].cell);
    EXPECT_EQ(At(pixels, 140, 116), frames[f].back);
    tasks->Update();
  }
}

}  // namespace
