// The lost-device path (reached through the fault hook, as OpenGL never loses its device) and
// the video-memory figures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

using DeviceReset = D3DModuleTest;

// Copies the top-left width x height pixels of a locked texture into a packed vector, one row at a
// time, because the lock's Pitch may be wider than width*4. If the lock gives no bits, the
// zero-filled vector is returned and Unlock is not called.
std::vector<uint32_t> LockCopy(ID3DTexture* texture, uint32_t width, uint32_t height) {
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  LockedRect rect{};
  EXPECT_TRUE(texture->Lock(&rect, false));
  if (rect.pBits == nullptr) return out;
  for (uint32_t y = 0; y < height; ++y) {
    // Row y starts at pBits + y*Pitch in the texture but at y*width in the output. The width*4
    // byte count assumes 32-bit pixels.
    std::memcpy(&out[y * width], static_cast<uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch, width * 4);
  }
  texture->Unlock();
  return out;
}

TEST_F(DeviceReset, ResetAfterALossKeepsTextureAndTargetContents) {
  const std::vector<uint32_t> image = {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF};
  ID3DTexture* texture = MakeImage(2, 2, image);
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  ID3DRender* render = MakeRender(texture);
  StartFrame(target, 0xFF0000FF);
  DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 4, 4));
  m_d3d->EndScene();

  // LoseDevice(false) leaves the device lost but not yet resettable, so Present, BeginScene and
  // ChangeMode all fail.
  m_hook->LoseDevice(false);
  EXPECT_EQ(m_d3d->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_FALSE(m_d3d->Present());
  EXPECT_FALSE(m_d3d->BeginScene());
  // A device that is not ready cannot be reset (ten tries, then false).
  EXPECT_FALSE(m_d3d->ChangeMode(640, 480, false, false));
  // LoseDevice(true) makes the device resettable, so the following ChangeMode resets it at
  // 800x600.
  m_hook->LoseDevice(true);
  EXPECT_EQ(m_d3d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(m_d3d->ChangeMode(800, 600, false, false));
  EXPECT_EQ(m_d3d->TestCooperativeLevel(), D3D_OK);
  EXPECT_TRUE(m_d3d->Present());

  // The contents survive the reset: the texture matches its image, and the target keeps the drawn
  // quad. Its pixel 0 is the image's first pixel, scaled from 1x1 to 4x4, while pixel (7,7) lies
  // outside the quad and keeps the clear colour.
  EXPECT_EQ(LockCopy(texture, 2, 2), image);
  const std::vector<uint32_t> picture = ReadTarget(target, 8, 8);
  EXPECT_EQ(picture[0], 0xFF102030u);
  EXPECT_EQ(picture[7 * 8 + 7], 0xFF0000FFu);

  // The back buffer took the new size.
  auto* back = Make<ID3DBackBuffer>(IID_ID3DBackBuffer);
  ASSERT_TRUE(back->Create());
  EXPECT_EQ(back->GetWidth(), 800u);
  EXPECT_EQ(back->GetHeight(), 600u);
}

TEST_F(DeviceReset, FailedResetLeavesObjectsWithoutResourcesUntilALaterOneSucceeds) {
  ID3DTexture* texture = MakeImage(1, 1, {0xFF445566});
  m_hook->LoseDevice(true);
  // Ten queued failures use up the ten tries of one ChangeMode. Until a reset succeeds, the
  // texture has no resource and cannot be locked; the second ChangeMode succeeds and brings its
  // pixel back.
  m_hook->FailResets(10);
  EXPECT_FALSE(m_d3d->ChangeMode(640, 480, false, false));
  LockedRect rect{};
  EXPECT_FALSE(texture->Lock(&rect, false));
  ASSERT_TRUE(m_d3d->ChangeMode(640, 480, false, false));
  EXPECT_EQ(LockCopy(texture, 1, 1)[0], 0xFF445566u);
}

TEST_F(DeviceReset, TheWaitFailsOnAnEmptyRegistryAndPassesWithoutTextures) {
  // Nothing registered: the wait fails, and the device is neither reset nor released.
  EXPECT_FALSE(m_d3d->ChangeMode(800, 600, false, false));
  EXPECT_FALSE(m_d3d->ReleaseDevice());
  EXPECT_EQ(m_d3d->TestCooperativeLevel(), D3D_OK);
  // Registered objects of which none is a texture: nothing to wait for.
  Make<ID3DLineRender>(IID_ID3DLineRender);
  // A line renderer is registered but no texture is, so ChangeMode and ReleaseDevice succeed.
  EXPECT_TRUE(m_d3d->ChangeMode(800, 600, false, false));
  EXPECT_TRUE(m_d3d->ReleaseDevice());
  // ReleaseDevice left no device, so CreateDevice makes one again on the fixture's window at
  // 640x480.
  ASSERT_TRUE(m_d3d->CreateDevice(s_window->GetHandle(), 0, 640, 480, false, false));
}

TEST_F(DeviceReset, TexturesComeThroughAReleaseAndANewDevice) {
  ID3DTexture* texture = MakeImage(2, 1, {0xFF00FF00, 0xFFFF0000});
  ID3DTexture* target = MakeTexture(4, 4, false, true);
  ID3DRender* render = MakeRender(texture);
  StartFrame(target, 0xFF000000);
  DrawOne(render, MakeQuad(0, 0, 2, 1, 0, 0, 2, 1));
  ASSERT_TRUE(m_d3d->ReleaseDevice());
  EXPECT_EQ(m_d3d->GetRenderTarget(), nullptr);
  LockedRect rect{};
  EXPECT_FALSE(texture->Lock(&rect, false));
  ASSERT_TRUE(m_d3d->CreateDevice(s_window->GetHandle(), 0, 640, 480, false, false));
  StartFrame(target, 0xFF000000);
  // The 2x1 image now lands at (1,1)-(3,2). Green at (1,1) and red at (2,1) show that the
  // texture's contents reached the new device.
  DrawOne(render, MakeQuad(0, 0, 2, 1, 1, 1, 3, 2));
  const std::vector<uint32_t> pixels = ReadTarget(target, 4, 4);
  EXPECT_EQ(pixels[1 * 4 + 1], 0xFF00FF00u);
  EXPECT_EQ(pixels[1 * 4 + 2], 0xFFFF0000u);
}

TEST_F(DeviceReset, FreeVideoMemoryCountsLiveTexturesAgainstTheBudget) {
  m_hook->SetVideoMemoryBudget(4u << 20);
  const uint32_t start = m_d3d->GetFreeVideoMemory();
  EXPECT_EQ(start, (4u << 20) - m_hook->GetUsedVideoMemory());
  // With its sides rounded up to powers of two, 640x480 takes 1024x512x4 bytes, which is 2 MiB, so
  // free memory drops by 2u << 20.
  ID3DTexture* big = MakeTexture(640, 480);  // 1024 x 512 x 4 bytes
  EXPECT_EQ(m_d3d->GetFreeVideoMemory(), start - (2u << 20));
  auto* target = Make<ID3DTexture>(IID_ID3DTexture);
  // 2 MiB of colour and 1 MiB of depth do not fit into what is left.
  EXPECT_FALSE(target->Create(640, 480, false, true));
  // The failed Create reserved nothing. With at most 4 MiB - 2 MiB left, the 3 MiB target cannot
  // fit.
  EXPECT_EQ(m_d3d->GetFreeVideoMemory(), start - (2u << 20));
  big->Destroy();
  EXPECT_EQ(m_d3d->GetFreeVideoMemory(), start);
  // Once the 2 MiB texture is destroyed, the 3 MiB colour-plus-depth target fits, and free memory
  // becomes start - 3 MiB.
  EXPECT_TRUE(target->Create(640, 480, false, true));
  EXPECT_EQ(m_d3d->GetFreeVideoMemory(), start - (3u << 20));
  // Releasing the target frees its 3 MiB. It is also taken out of m_objects, so free memory
  // returns to start.
  target->Release();
  m_objects.erase(std::find(m_objects.begin(), m_objects.end(), target));
  EXPECT_EQ(m_d3d->GetFreeVideoMemory(), start);
}

}  // namespace
}  // namespace D3DTest
