// The frame's last draw straight into the window: the window and the back buffer end up with
// the same pixels as the route through the back buffer (clear, draw, present) gives them.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

constexpr uint32_t kClear = 0xFF203040u;

// What the window shows after the last present (the drawing thread holds the context). Empty
// when the driver keeps no readable front buffer.
std::vector<uint32_t> ReadShownWindow() {
  std::vector<uint32_t> pixels(640 * 480);
  // The device remembers its bindings: they are put back as they were.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, 640, 480, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  glReadBuffer(GL_BACK);
  const bool read = glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (!read) return {};
  for (uint32_t& p : pixels) p |= 0xFF000000u;
  return pixels;
}

std::vector<uint32_t> ReadBack(ID3DBackBuffer* back) {
  std::vector<uint32_t> pixels(static_cast<size_t>(back->GetWidth()) * back->GetHeight());
  EXPECT_TRUE(back->Read(pixels.data()));
  return pixels;
}

class StraightToWindow : public D3DModuleTest {
protected:
  // The quads drawn by the route through the back buffer (clear, flush, present) and then by
  // FlushToWindow: the same window, the same back buffer, one draw call each.
  void ExpectBothRoutesAlike(ID3DRender* render, const std::vector<SpriteQuad>& quads, ID3DBackBuffer* back) {
    StartFrame(nullptr, kClear);
    for (const SpriteQuad& quad : quads) render->AddSprite(&quad, 0, 0, 0, 0);
    render->Flush();
    m_d3d->EndScene();
    const uint32_t drawsBefore = m_hook->GetDrawCallCount();
    ASSERT_TRUE(m_d3d->Present());
    const std::vector<uint32_t> expected = ReadBack(back);
    const std::vector<uint32_t> expectedShown = ReadShownWindow();

    ASSERT_TRUE(m_d3d->SetRenderTarget(nullptr));
    ASSERT_TRUE(m_d3d->BeginScene());
    for (const SpriteQuad& quad : quads) render->AddSprite(&quad, 0, 0, 0, 0);
    ASSERT_TRUE(render->FlushToWindow(kClear));
    m_d3d->EndScene();
    EXPECT_EQ(m_hook->GetDrawCallCount(), drawsBefore + 1);
    if (!expectedShown.empty()) {
      EXPECT_TRUE(ReadShownWindow() == expectedShown);
    }
    EXPECT_TRUE(ReadBack(back) == expected);
    EXPECT_EQ(m_hook->GetDrawCallCount(), drawsBefore + 1);
  }

  // A 4 x 4 green render target, a reader of the back buffer and a renderer of the target.
  void MakeGreenPicture() {
    m_picture = MakeTexture(4, 4, false, true);
    StartFrame(m_picture, 0xFF00FF00u);
    m_d3d->EndScene();
    m_back = Make<ID3DBackBuffer>(IID_ID3DBackBuffer);
    ASSERT_TRUE(m_back->Create());
    m_render = MakeRender(m_picture);
  }
  // The green picture over the window's top-left quarter, drawn straight into the window.
  void ShowGreenInWindow() {
    ASSERT_TRUE(m_d3d->SetRenderTarget(nullptr));
    ASSERT_TRUE(m_d3d->BeginScene());
    const SpriteQuad quad = MakeQuad(0, 0, 4, 4, 0, 0, 320, 240);
    m_render->AddSprite(&quad, 0, 0, 0, 0);
    ASSERT_TRUE(m_render->FlushToWindow(kClear));
    m_d3d->EndScene();
  }

  ID3DTexture* m_picture = nullptr;
  ID3DBackBuffer* m_back = nullptr;
  ID3DRender* m_render = nullptr;
};

std::vector<uint32_t> Pattern(size_t count) {
  std::vector<uint32_t> colours(count);
  for (size_t i = 0; i < count; ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>((i + 1) * 2654435761u >> 8);
  return colours;
}

TEST_F(StraightToWindow, WindowAndBackBufferMatchTheRouteThroughTheBackBuffer) {
  const std::vector<uint32_t> colours = Pattern(7 * 5);
  ID3DTexture* image = MakeImage(7, 5, colours);
  // The program's composed image is a render target: draw the pattern into one.
  ID3DTexture* target = MakeTexture(7, 5, false, true);
  ID3DRender* copy = MakeRender(image);
  StartFrame(target, 0xFF000000u);
  DrawOne(copy, MakeQuad(0, 0, 7, 5, 0, 0, 7, 5));
  m_d3d->EndScene();
  ASSERT_EQ(ReadTarget(target, 7, 5), colours);

  auto* back = Make<ID3DBackBuffer>(IID_ID3DBackBuffer);
  ASSERT_TRUE(back->Create());
  ID3DRender* render = MakeRender(target);
  struct Case {
    const char* name;
    std::vector<SpriteQuad> quads;
  };
  const Case cases[] = {
      {"the whole window", {MakeQuad(0, 0, 7, 5, 0, 0, 640, 480)}},
      {"a viewport inside it", {MakeQuad(0, 0, 7, 5, 37, 21, 600, 455)}},
      {"part of the image, larger than the window", {MakeQuad(1, 1, 6, 4, -13, -9, 651, 493)}},
      // Depth decides where they overlap: the nearer quad, drawn first, stays in front.
      {"two overlapping quads, the nearer first",
       {MakeQuad(0, 0, 7, 5, 0, 0, 400, 300, 1000), MakeQuad(1, 1, 6, 4, 200, 150, 640, 480, 30000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBothRoutesAlike(render, c.quads, back);
  }
}

// A back buffer of another size than the window (which Present filters) or of 16-bit depth
// cannot go straight into the window: the picture takes the route through it.
TEST_F(StraightToWindow, OtherBackBuffersKeepTheRouteThroughThem) {
  struct Mode {
    uint32_t width;
    uint32_t height;
    bool use16bit;
  };
  for (const Mode mode : {Mode {320, 240, false}, Mode {640, 480, true}}) {
    SCOPED_TRACE(std::to_string(mode.width) + (mode.use16bit ? " 16-bit" : " 32-bit"));
    // (A device resets only with objects made on it.)
    ID3DTexture* image = MakeImage(7, 5, Pattern(7 * 5));
    ID3DRender* render = MakeRender(image);
    ASSERT_TRUE(m_d3d->ChangeMode(mode.width, mode.height, false, mode.use16bit));
    auto* back = Make<ID3DBackBuffer>(IID_ID3DBackBuffer);
    ASSERT_TRUE(back->Create());
    ASSERT_EQ(back->GetWidth(), mode.width);
    ExpectBothRoutesAlike(render, {MakeQuad(0, 0, 7, 5, 10, 10, static_cast<int>(mode.width) - 10, 200)}, back);
  }
}

TEST_F(StraightToWindow, TheBackBufferKeepsThePictureWhenItsTextureIsDrawnIntoLater) {
  MakeGreenPicture();
  ShowGreenInWindow();

  // The next frame draws into the texture before anything reads the back buffer.
  StartFrame(m_picture, 0xFFFF0000u);
  m_d3d->EndScene();
  const std::vector<uint32_t> pixels = ReadBack(m_back);
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  EXPECT_EQ(pixels[239 * 640 + 319], 0xFF00FF00u);
  EXPECT_EQ(pixels[240 * 640 + 320], kClear);
}

// Samples that draws made into the current framebuffers while run() ran.
uint32_t SamplesDrawnDuring(const std::function<void()>& run) {
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_SAMPLES_PASSED, query);
  run();
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint samples = 0;
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
  glDeleteQueries(1, &query);
  return samples;
}

// The picture of a window draw is made into the back buffer when something uses it, except by
// a clear of the whole back buffer, which would wipe it at once.
TEST_F(StraightToWindow, AClearOfTheBackBufferDropsTheWindowDrawInsteadOfMakingIt) {
  MakeGreenPicture();
  ShowGreenInWindow();
  EXPECT_GT(SamplesDrawnDuring([&] { ReadBack(m_back); }), 0u);
  ShowGreenInWindow();
  EXPECT_EQ(SamplesDrawnDuring([&] { m_d3d->Clear(0xFF0000FFu); }), 0u);
  const std::vector<uint32_t> pixels = ReadBack(m_back);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  EXPECT_EQ(pixels[479 * 640 + 639], 0xFF0000FFu);
}

TEST_F(StraightToWindow, OtherTargetsAndALostDeviceTakeTheUsualRoute) {
  ID3DTexture* image = MakeImage(1, 1, {0xFFFFFFFFu});
  ID3DRender* render = MakeRender(image);
  const SpriteQuad quad = MakeQuad(0, 0, 1, 1, 0, 0, 4, 4);

  // A render target as the current target: the batch is drawn into it, then the back buffer
  // is presented, the clear going to the current target as a Clear would.
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  StartFrame(target, 0xFF000000u);
  render->AddSprite(&quad, 0, 0, 0, 0);
  ASSERT_TRUE(render->FlushToWindow(kClear));
  m_d3d->EndScene();
  const std::vector<uint32_t> drawn = ReadTarget(target, 8, 8);
  EXPECT_EQ(drawn[0], 0xFFFFFFFFu);
  EXPECT_EQ(drawn[5 * 8 + 5], kClear);

  m_hook->LoseDevice(false);
  ASSERT_TRUE(m_d3d->SetRenderTarget(nullptr));
  render->AddSprite(&quad, 0, 0, 0, 0);
  EXPECT_FALSE(render->FlushToWindow(kClear));
}

}  // namespace
}  // namespace D3DTest
