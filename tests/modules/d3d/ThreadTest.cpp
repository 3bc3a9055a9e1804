// Threads: a texture written on another thread between Lock and Unlock, and the drawing context
// handed from the thread that made the device to the thread that draws.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

using DrawingThreads = D3DModuleTest;

TEST_F(DrawingThreads, FlushWaitsForATextureBeingWrittenOnAnotherThread) {
  ID3DTexture* frame = MakeImage(2, 2, std::vector<uint32_t>(4, 0xFFFF0000));
  ID3DTexture* target = MakeTexture(4, 4, false, true);
  ID3DRender* render = MakeRender(frame);
  StartFrame(target, 0xFF000000);

  std::promise<void> locked;
  std::thread writer([&] {
    LockedRect rect{};
    ASSERT_TRUE(frame->Lock(&rect, false));
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int y = 0; y < 2; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch);
      row[0] = row[1] = 0xFF00FF00;
    }
    frame->Unlock();
  });
  locked.get_future().wait();
  DrawOne(render, MakeQuad(0, 0, 2, 2, 0, 0, 2, 2));
  writer.join();
  const std::vector<uint32_t> pixels = ReadTarget(target, 4, 4);
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  EXPECT_EQ(pixels[5], 0xFF00FF00u);
}

TEST_F(DrawingThreads, TheThreadThatDrawsKeepsTheContextUntilItEnds) {
  // The device was made on this thread; another thread draws.
  ID3DTexture* image = MakeImage(1, 1, {0xFF123456});
  ID3DTexture* target = MakeTexture(4, 4, false, true);
  ID3DRender* render = MakeRender(image);
  std::promise<void> drawn;
  std::promise<void> finish;
  std::thread game([&] {
    EXPECT_TRUE(m_d3d->SetRenderTarget(target));
    m_d3d->Clear(0xFF000000);
    EXPECT_TRUE(m_d3d->BeginScene());
    render->SetBlendMode(COLOR_OP_MODULATE, false, 0);
    const SpriteQuad quad = MakeQuad(0, 0, 1, 1, 0, 0, 2, 2);
    render->AddSprite(&quad, 0, 0, 0, 0);
    render->Flush();
    m_d3d->EndScene();
    EXPECT_TRUE(m_d3d->Present());
    drawn.set_value();
    finish.get_future().wait();
  });
  drawn.get_future().wait();
  // While the drawing thread lives, no other thread can read a target back.
  LockedRect rect{};
  EXPECT_FALSE(target->Lock(&rect, false));
  EXPECT_FALSE(m_d3d->BeginScene());
  // Ordinary textures lock on any thread.
  EXPECT_TRUE(image->Lock(&rect, false));
  image->Unlock();
  finish.set_value();
  game.join();
  // Once it has ended, the context is free again.
  const std::vector<uint32_t> pixels = ReadTarget(target, 4, 4);
  EXPECT_EQ(pixels[0], 0xFF123456u);
  EXPECT_EQ(pixels[2], 0xFF000000u);
}

TEST_F(DrawingThreads, RecreatingATextureNeverFreesWhatAnotherThreadWritesInto) {
  ID3DTexture* frame = MakeImage(64, 64, std::vector<uint32_t>(64 * 64, 0xFF000000));
  std::promise<void> locked;
  std::thread writer([&] {
    LockedRect rect{};
    ASSERT_TRUE(frame->Lock(&rect, false));
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Meanwhile another thread makes the texture anew: these writes must still land in live
    // memory (the address sanitizer reports them otherwise).
    std::memset(rect.pBits, 0x7F, static_cast<size_t>(rect.Pitch) * 64);
    frame->Unlock();
  });
  locked.get_future().wait();
  EXPECT_TRUE(frame->Create(32, 32, false, false));
  writer.join();
  LockedRect rect{};
  ASSERT_TRUE(frame->Lock(&rect, false));
  EXPECT_EQ(rect.Pitch, 128);
  EXPECT_EQ(static_cast<uint8_t*>(rect.pBits)[0], 0);  // the new texture is transparent black
  frame->Unlock();
}

}  // namespace
}  // namespace D3DTest
