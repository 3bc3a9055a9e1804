// What the sprite renderer puts into a render target, read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

using RenderPixels = D3DModuleTest;

// Each channel within tolerance.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
  // Compares only the bytes at shifts 0, 8 and 16; the alpha byte at 24 is never compared.
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>(Channel(actual, shift));
    const int e = static_cast<int>(Channel(expected, shift));
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure() << std::hex << "got 0x" << actual << ", expected 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// Twelve distinct colours stored row by row, four per row, so any texel out of place shows up.
const std::vector<uint32_t> kImage4x3 = {
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,  //
    0xFF00FFFF, 0xFFFF00FF, 0xFF800000, 0xFF008000,  //
    0xFF000080, 0xFF808000, 0xFF008080, 0xFF800080,  //
};

TEST_F(RenderPixels, ImageIsCopiedTexelForTexelAtItsPlace) {
  ID3DTexture* target = MakeTexture(16, 16, false, true);
  ID3DTexture* image = MakeImage(4, 3, kImage4x3);
  ID3DRender* render = MakeRender(image);
  StartFrame(target, 0xFF101010);
  // The first four numbers are the source rectangle and the next four the screen rectangle, the
  // right and bottom edges being exclusive. Here the screen rectangle is x 5 to 9 and y 7 to 10.
  DrawOne(render, MakeQuad(0, 0, 4, 3, 5, 7, 9, 10));
  m_d3d->EndScene();

  const std::vector<uint32_t> pixels = ReadTarget(target, 16, 16);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 5 && x < 9 && y >= 7 && y < 10;
      // For example, pixel (6, 8) must show texel (1, 1), which is entry 5.
      const uint32_t expected = inside ? kImage4x3[(y - 7) * 4 + (x - 5)] : 0xFF101010u;
      EXPECT_EQ(pixels[y * 16 + x], expected) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(RenderPixels, DoubleSizeRepeatsEachTexelInTwoByTwoPixels) {
  ID3DTexture* target = MakeTexture(16, 16, false, true);
  ID3DTexture* image = MakeImage(4, 3, kImage4x3);
  ID3DRender* render = MakeRender(image);
  StartFrame(target, 0xFF000000);
  // A 4 x 3 source drawn onto an 8 x 6 screen rectangle: pixel (x, y) shows texel (x / 2, y / 2).
  DrawOne(render, MakeQuad(0, 0, 4, 3, 0, 0, 8, 6));
  const std::vector<uint32_t> pixels = ReadTarget(target, 16, 16);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixels[y * 16 + x], kImage4x3[(y / 2) * 4 + x / 2]) << x << "," << y;
  }
  // The pixel just below the enlarged image and the pixel just right of it keep the clear colour.
  EXPECT_EQ(pixels[6 * 16 + 0], 0xFF000000u);
  EXPECT_EQ(pixels[0 * 16 + 8], 0xFF000000u);
}

TEST_F(RenderPixels, EightBlendTypesOverAKnownBackground) {
  // A source colour (r 0.8, g 0.4, b 0.2 with alpha 0.5) over a background (0.2, 0.6, 1.0).
  const double src[3] = {204 / 255.0, 102 / 255.0, 51 / 255.0};
  const double sa = 128 / 255.0;
  const double dst[3] = {51 / 255.0, 153 / 255.0, 1.0};
  struct Case {
    int type;
    double (*f)(double s, double a, double d);
  };
  // Gives each blend type its expected per-channel formula, with s the source, a the source alpha
  // and d the background. For type 1, red is 0.8 * 0.502 + 0.2 = 0.6016, which becomes 153.
  const Case cases[] = {
      {0, [](double s, double a, double d) { return s * a + d * (1 - a); }},
      {1, [](double s, double a, double d) { return s * a + d; }},
      {2, [](double s, double, double d) { return d * (1 - s); }},
      {3, [](double s, double, double d) { return s * d; }},
      {4, [](double s, double, double d) { return s * (1 - d); }},
      {5, [](double s, double, double d) { return s * d + d; }},
      {6, [](double s, double a, double d) { return s + d * (1 - a); }},
      {7, [](double s, double, double d) { return s * (1 - d) + d; }},
  };
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  // A white texel under modulate makes the vertex colour the source colour.
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  for (const Case& c : cases) {
    ID3DRender* render = MakeRender(white, COLOR_OP_MODULATE, true, c.type);
    StartFrame(target, Argb(255, 51, 153, 255));
    // The quad covers 4 x 4 pixels, and only pixel 0 is read.
    DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 4, 4, 0, Argb(128, 204, 102, 51)));
    const uint32_t got = ReadTarget(target, 8, 8)[0];
    uint32_t expected = 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) {
      // The clamp matters for the adding types: type 5's blue is 0.2 * 1 + 1 = 1.2, which
      // saturates to 255.
      const double value = std::clamp(c.f(src[ch], sa, dst[ch]), 0.0, 1.0);
      // Channel 0 (red) goes to shift 16, channel 1 (green) to 8 and channel 2 (blue) to 0. A
      // tolerance of 2 absorbs rounding in the device.
      expected |= static_cast<uint32_t>(std::lround(value * 255)) << (16 - 8 * ch);
    }
    EXPECT_TRUE(Near(got, expected, 2)) << "blend type " << c.type;
  }
}

TEST_F(RenderPixels, ThreeColourOperations) {
  const uint32_t texel = Argb(255, 200, 100, 40);
  const uint32_t vertex = Argb(255, 128, 200, 20);
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  ID3DTexture* image = MakeImage(1, 1, {texel});
  const struct {
    int op;
    uint32_t expected;
  } cases[] = {
      {COLOR_OP_MODULATE, Argb(255, 200 * 128 / 255, 100 * 200 / 255, 40 * 20 / 255)},
      {COLOR_OP_ADD, Argb(255, 255, 255, 60)},
      {COLOR_OP_DIFFUSE, vertex},
  };
  for (const auto& c : cases) {
    ID3DRender* render = MakeRender(image, c.op);
    StartFrame(target, 0xFF000000);
    DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 4, 4, 0, vertex));
    EXPECT_TRUE(Near(ReadTarget(target, 8, 8)[0], c.expected)) << "colour operation " << c.op;
  }
}

TEST_F(RenderPixels, AlphaBelowEightIsNotDrawnEvenWithoutBlending) {
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  StartFrame(target, 0xFF0000FF);
  // The quad with alpha 7 is at x 0 to 2, and the quad with alpha 8 at x 4 to 6.
  DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 2, 2, 0, Argb(7, 255, 0, 0)));
  DrawOne(render, MakeQuad(0, 0, 1, 1, 4, 0, 6, 2, 0, Argb(8, 255, 0, 0)));
  const std::vector<uint32_t> pixels = ReadTarget(target, 8, 8);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  // The quad with alpha 8 is written as opaque red, because no blending takes place.
  EXPECT_EQ(pixels[4], 0xFFFF0000u);
}

// The quads overlap at x and y 4 to 8, and pixel (5, 5) is in the overlap. The cases show that a
// smaller z lies in front and that equal depth lets the later quad win.
TEST_F(RenderPixels, DepthDecidesOverlapAndEqualDepthLetsTheLaterQuadWin) {
  ID3DTexture* target = MakeTexture(16, 16, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  const struct {
    uint32_t firstZ, secondZ, expected;
  } cases[] = {
      {1000, 30000, 0xFFFF0000},  // the later quad lies behind: the first stays
      {30000, 1000, 0xFF00FF00},  // the later quad lies in front
      {5000, 5000, 0xFF00FF00},   // equal depth: the later one is drawn over
  };
  for (const auto& c : cases) {
    StartFrame(target, 0xFF000000);
    DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 8, 8, c.firstZ, 0xFFFF0000));
    DrawOne(render, MakeQuad(0, 0, 1, 1, 4, 4, 12, 12, c.secondZ, 0xFF00FF00));
    const std::vector<uint32_t> pixels = ReadTarget(target, 16, 16);
    EXPECT_EQ(pixels[5 * 16 + 5], c.expected) << c.firstZ << " then " << c.secondZ;
    // Pixel (1, 1) lies only in the first quad and pixel (10, 10) only in the second, so depth
    // cannot hide either one.
    EXPECT_EQ(pixels[1 * 16 + 1], 0xFFFF0000u);
    EXPECT_EQ(pixels[10 * 16 + 10], 0xFF00FF00u);
  }
}

// A target made without a depth buffer lets every draw through, so the later quad wins whatever
// its depth; it takes only its colour's video memory.
TEST_F(RenderPixels, ATargetWithoutDepthDrawsEveryQuadInOrder) {
  // The memory reading is taken before the target is made, so the check after it counts only the
  // new target.
  const uint32_t used = m_hook->GetUsedVideoMemory();
  auto* target = Make<ID3DTexture>(IID_ID3DTexture);
  ASSERT_TRUE(target->CreateTargetWithoutDepth(16, 16, false));
  EXPECT_EQ(m_hook->GetUsedVideoMemory(), used + 16 * 16 * 4);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  // One pass puts the later quad behind and one puts it in front. The green quad must win in the
  // overlap either way.
  for (const uint32_t secondZ : {30000u, 1000u}) {
    StartFrame(target, 0xFF000000);
    DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 8, 8, 5000, 0xFFFF0000));
    DrawOne(render, MakeQuad(0, 0, 1, 1, 4, 4, 12, 12, secondZ, 0xFF00FF00));
    const std::vector<uint32_t> pixels = ReadTarget(target, 16, 16);
    EXPECT_EQ(pixels[5 * 16 + 5], 0xFF00FF00u) << secondZ;
    EXPECT_EQ(pixels[1 * 16 + 1], 0xFFFF0000u);
    // Pixel (14, 14) lies outside both quads.
    EXPECT_EQ(pixels[14 * 16 + 14], 0xFF000000u);
  }
}

TEST_F(RenderPixels, QuadIsSplitAlongTheDiagonalFromCornerZeroToCornerThree) {
  // Only corner 1 (top right) is white. The triangle (0, 3, 2) never sees it, so everything
  // below the 0-3 diagonal stays black while the upper right half shades towards white.
  ID3DTexture* target = MakeTexture(32, 32, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  // Corners 0, 2 and 3 are black; only corner 1 is then made white.
  SpriteQuad quad = MakeQuad(0, 0, 1, 1, 0, 0, 32, 32, 0, 0xFF000000);
  quad.color[1] = 0xFFFFFFFF;
  StartFrame(target, 0xFF0000FF);
  DrawOne(render, quad);
  const std::vector<uint32_t> pixels = ReadTarget(target, 32, 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // x + 1 < y keeps a margin of one pixel off the diagonal, where edge pixels could go either
      // way. For example, (0, 2) is checked but (1, 2) is not.
      if (x + 1 < y) {
        EXPECT_EQ(pixels[y * 32 + x], 0xFF000000u) << x << "," << y;
      }
    }
  }
  // Pixel (30, 1), near corner 1, must be mostly white in red. Pixel (20, 4), above the diagonal,
  // must already be tinted in blue.
  EXPECT_GT(Channel(pixels[1 * 32 + 30], 16), 200u);
  EXPECT_GT(Channel(pixels[4 * 32 + 20], 0), 60u);
}

TEST_F(RenderPixels, UnequalWInterpolatesTextureCoordinatesWithPerspective) {
  // A trapezoid whose bottom edge is nearer (w 1) than its top edge (w 0.25): a texture of 8
  // distinct rows maps to the rows of the screen as a projection would, not evenly.
  std::vector<uint32_t> rows(8);
  // Row i gets red 30 * i and green 255 - 30 * i, so the eight rows differ.
  for (uint32_t i = 0; i < 8; ++i) rows[i] = Argb(255, i * 30, 255 - i * 30, 0);
  ID3DTexture* stripes = MakeImage(1, 8, rows);
  ID3DTexture* target = MakeTexture(64, 64, false, true);
  ID3DRender* render = MakeRender(stripes);
  // Maps a 1 x 8 source onto a 64 x 64 screen rectangle, then moves the top corners in to x 16 and
  // 48 and gives them w 0.25.
  SpriteQuad quad = MakeQuad(0, 0, 1, 8, 0, 0, 64, 64);
  quad.x[0] = 16;
  quad.x[1] = 48;
  quad.w[0] = quad.w[1] = 0.25f;
  StartFrame(target, 0xFF0000FF);
  DrawOne(render, quad);
  const std::vector<uint32_t> pixels = ReadTarget(target, 64, 64);
  int checked = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    // The top and bottom edges fall on pixel boundaries 0 and 64; row y is sampled at y + 0.5.
    const double t = (y + 0.5) / 64.0;
    // Interpolates v weighted by w. At y 31, t is 0.5, so v = 4 / (0.125 + 0.5) = 6.4 and the
    // middle row shows texel row 6, not 4.
    const double v = t * 1.0 * 8.0 / ((1 - t) * 0.25 + t * 1.0);
    // Rows within 0.1 of a texel boundary are skipped, since they could sample either neighbour.
    if (std::fabs(v - std::round(v)) < 0.1 || v >= 8.0) continue;
    const auto row = static_cast<uint32_t>(v);
    // Column 32 lies inside the trapezoid on every row.
    EXPECT_EQ(pixels[y * 64 + 32], rows[row]) << "row " << y << " should show texel row " << row;
    ++checked;
  }
  // At least 40 of the 64 rows must be checked, so the skipping cannot empty the test.
  EXPECT_GT(checked, 40);
}

TEST_F(RenderPixels, RenderTargetSamplesAsOpaque) {
  ID3DTexture* first = MakeTexture(8, 8, false, true);
  ID3DTexture* second = MakeTexture(8, 8, false, true);
  // The clear colour's alpha 0 is not kept: the target has no alpha.
  StartFrame(first, 0x00FF0000);
  m_d3d->EndScene();
  // The first target is sampled as a texture under alpha blending. Had its alpha 0 been kept, the
  // quad would leave the green background untouched.
  ID3DRender* render = MakeRender(first, COLOR_OP_MODULATE, true, BLEND_ALPHA);
  StartFrame(second, 0xFF00FF00);
  DrawOne(render, MakeQuad(0, 0, 8, 8, 0, 0, 8, 8));
  // Pixel (3, 3) must show the first target's red, fully opaque.
  EXPECT_EQ(ReadTarget(second, 8, 8)[3 * 8 + 3], 0xFFFF0000u);
}

TEST_F(RenderPixels, SixteenBitTextureUploadsItsNibbles) {
  ID3DTexture* image = MakeTexture(2, 2, true, false);
  LockedRect rect{};
  ASSERT_TRUE(image->Lock(&rect, false));
  EXPECT_EQ(rect.Pitch, 4);  // two texels of two bytes
  // Each 4-bit channel is widened by repeating its nibble, so 0xF8C4 reads back as 0xFF88CC44.
  const uint16_t texels[4] = {0xF00F, 0xF8C4, 0xFF00, 0xF0F0};
  std::memcpy(rect.pBits, texels, 4);
  // The second row starts one pitch on, which is 4 bytes for two 16-bit texels.
  std::memcpy(static_cast<uint8_t*>(rect.pBits) + rect.Pitch, texels + 2, 4);
  image->Unlock();
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  ID3DRender* render = MakeRender(image);
  StartFrame(target, 0xFF000000);
  DrawOne(render, MakeQuad(0, 0, 2, 2, 0, 0, 2, 2));
  const std::vector<uint32_t> pixels = ReadTarget(target, 8, 8);
  // In the 8-wide target, pixels 0 and 1 are the first texel row and pixels 8 and 9 the second.
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
  EXPECT_EQ(pixels[1], 0xFF88CC44u);
  EXPECT_EQ(pixels[8], 0xFFFF0000u);
  EXPECT_EQ(pixels[9], 0xFF00FF00u);
}

TEST_F(RenderPixels, RenderTargetLockGivesRowZeroAtTheTop) {
  for (bool use16 : {false, true}) {
    ID3DTexture* target = MakeTexture(8, 4, use16, true);
    ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
    ID3DRender* render = MakeRender(white);
    StartFrame(target, 0xFF0000FF);
    // Only screen row 0 is drawn red. In the lock, row 0 must be at pBits and row 1 at pBits +
    // Pitch.
    DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 8, 1, 0, 0xFFFF0000));
    LockedRect rect{};
    ASSERT_TRUE(target->Lock(&rect, false));
    const auto* bytes = static_cast<const uint8_t*>(rect.pBits);
    if (use16) {
      uint16_t top, below;
      std::memcpy(&top, bytes, 2);
      std::memcpy(&below, bytes + rect.Pitch, 2);
      // The 16-bit target keeps red in the top five bits and blue in the low five, with no alpha
      // bits.
      EXPECT_EQ(top, 0xF800);
      EXPECT_EQ(below, 0x001F);
    } else {
      uint32_t top, below;
      std::memcpy(&top, bytes, 4);
      std::memcpy(&below, bytes + rect.Pitch, 4);
      // The alpha byte is masked off, since only the colour is checked.
      EXPECT_EQ(top & 0xFFFFFF, 0xFF0000u);
      EXPECT_EQ(below & 0xFFFFFF, 0x0000FFu);
    }
    target->Unlock();
  }
}

TEST_F(RenderPixels, RenderTargetWrittenThroughLockIsDrawnWithThoseContents) {
  // The source target is cleared and then overwritten through a lock. Drawing it must use the
  // written pixels, not the clear colour.
  ID3DTexture* source = MakeTexture(4, 4, false, true);
  StartFrame(source, 0xFF000000);
  WritePixels(source, 4, 4, std::vector<uint32_t>(16, 0xFF336699));
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  ID3DRender* render = MakeRender(source);
  StartFrame(target, 0xFF000000);
  DrawOne(render, MakeQuad(0, 0, 4, 4, 0, 0, 4, 4));
  // Pixel 9 of the 8-wide target is (1, 1), inside the 4 x 4 quad.
  EXPECT_EQ(ReadTarget(target, 8, 8)[9], 0xFF336699u);
}

// A target's copy locked only to be read is not sent back to the device when the target is
// next cleared whole (the clear would wipe it at once).
TEST_F(RenderPixels, ACopyReadFromATargetIsNotSentBackBeforeAClear) {
  ID3DTexture* target = MakeTexture(4, 4, false, true);
  StartFrame(target, 0xFFFF0000);
  m_d3d->EndScene();
  // Reading locks the target's copy for reading only.
  ASSERT_EQ(ReadTarget(target, 4, 4)[0], 0xFFFF0000u);
  const uint32_t uploads = m_hook->GetUploadCount();
  StartFrame(target, 0xFF0000FF);
  m_d3d->EndScene();
  // A whole-target clear after that read causes no upload, yet the next read must still show the
  // new clear colour.
  EXPECT_EQ(m_hook->GetUploadCount(), uploads);
  EXPECT_EQ(ReadTarget(target, 4, 4)[15], 0xFF0000FFu);
}

TEST_F(RenderPixels, RemovedAndResetQuadsAreNotDrawn) {
  ID3DTexture* target = MakeTexture(16, 4, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  StartFrame(target, 0xFF000000);
  SpriteQuad a = MakeQuad(0, 0, 1, 1, 0, 0, 4, 4, 0, 0xFFFF0000);
  SpriteQuad b = MakeQuad(0, 0, 1, 1, 4, 0, 8, 4, 0, 0xFF00FF00);
  SpriteQuad c = MakeQuad(0, 0, 1, 1, 8, 0, 12, 4, 0, 0xFF0000FF);
  SpriteQuad d = MakeQuad(0, 0, 1, 1, 12, 0, 16, 4, 0, 0xFFFFFFFF);
  // Quad a goes to x 0 to 4, b to 4 to 8, c to 8 to 12 and d to 12 to 16. RemoveLast drops b
  // before the flush. Reset discards d before the second flush, so that flush draws nothing.
  render->AddSprite(&a, 0, 0, 0, 0);
  render->AddSprite(&b, 0, 0, 0, 0);
  render->RemoveLast();
  render->AddSprite(&c, 0, 0, 0, 0);
  render->Flush();
  render->AddSprite(&d, 0, 0, 0, 0);
  render->Reset();
  render->Flush();
  // Pixels 1, 5, 9 and 13 each sample one of the four 4-pixel slots.
  const std::vector<uint32_t> pixels = ReadTarget(target, 16, 4);
  EXPECT_EQ(pixels[1], 0xFFFF0000u);
  EXPECT_EQ(pixels[5], 0xFF000000u);
  EXPECT_EQ(pixels[9], 0xFF0000FFu);
  EXPECT_EQ(pixels[13], 0xFF000000u);
}

TEST_F(RenderPixels, QuadsBeyondTheCapacityAreDropped) {
  ID3DTexture* target = MakeTexture(16, 4, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = Make<ID3DRender>(IID_ID3DRender);
  // A capacity of 1 holds a single quad, so the second AddSprite is dropped without error and only
  // quad a is drawn.
  ASSERT_TRUE(render->Create(1));
  ASSERT_TRUE(render->SetTexture(white));
  StartFrame(target, 0xFF000000);
  SpriteQuad a = MakeQuad(0, 0, 1, 1, 0, 0, 4, 4);
  SpriteQuad b = MakeQuad(0, 0, 1, 1, 8, 0, 12, 4);
  render->AddSprite(&a, 0, 0, 0, 0);
  render->AddSprite(&b, 0, 0, 0, 0);
  render->Flush();
  const std::vector<uint32_t> pixels = ReadTarget(target, 16, 4);
  EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[9], 0xFF000000u);
}

TEST_F(RenderPixels, RotatedQuadTurnsAboutItsCentre) {
  // A 8 x 2 bar turned by 90 degrees about the screen axis stands upright around its centre.
  ID3DTexture* target = MakeTexture(16, 16, false, true);
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  StartFrame(target, 0xFF000000);
  // The bar runs x 4 to 12 and y 7 to 9, with its centre at (8, 8). Turned, it covers x 7 to 9 and
  // y 4 to 12, so the ends of the original bar go dark.
  DrawOne(render, MakeQuad(0, 0, 1, 1, 4, 7, 12, 9), 90.0f);
  const std::vector<uint32_t> pixels = ReadTarget(target, 16, 16);
  EXPECT_EQ(pixels[4 * 16 + 8], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[11 * 16 + 7], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[8 * 16 + 4], 0xFF000000u);
  EXPECT_EQ(pixels[8 * 16 + 11], 0xFF000000u);
}

TEST_F(RenderPixels, LineRibbonIsDrawnWithOneColourPerSide) {
  ID3DTexture* target = MakeTexture(32, 32, false, true);
  auto* line = Make<ID3DLineRender>(IID_ID3DLineRender);
  ASSERT_TRUE(line->Create(8));
  // The width of 8 puts each side 4 pixels off the line at y 16, which runs from x 2 to 30.
  line->SetWidth(8.0f);
  // The diffuse operation with blending off draws only the vertex colours, so no texture is set.
  line->SetBlendMode(COLOR_OP_DIFFUSE, false, 0);
  const LinePoint a{2, 16, 0, 0xFFFF0000, 0xFF00FF00};
  const LinePoint b{30, 16, 0, 0xFFFF0000, 0xFF00FF00};
  line->PushBack(&a);
  line->PushBack(&b);
  StartFrame(target, 0xFF000000);
  line->Draw();
  const std::vector<uint32_t> pixels = ReadTarget(target, 32, 32);
  // Going right, the first side lies below the line and the second above; the colours blend
  // across the ribbon, which is 8 pixels wide.
  const uint32_t nearFirst = pixels[19 * 32 + 16];
  const uint32_t nearSecond = pixels[13 * 32 + 16];
  EXPECT_GT(Channel(nearFirst, 16), 200u);
  EXPECT_LT(Channel(nearFirst, 8), 60u);
  EXPECT_GT(Channel(nearSecond, 8), 200u);
  EXPECT_LT(Channel(nearSecond, 16), 60u);
  // Rows 22 and 10 lie beyond the ribbon's half-width of 4, and (31, 16) lies past the end point
  // at x 30.
  EXPECT_EQ(pixels[22 * 32 + 16], 0xFF000000u);
  EXPECT_EQ(pixels[10 * 32 + 16], 0xFF000000u);
  EXPECT_EQ(pixels[16 * 32 + 31], 0xFF000000u);
}

TEST_F(RenderPixels, BackBufferIsPresentedAndReadBack) {
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ID3DRender* render = MakeRender(white);
  // A null target draws into the back buffer, which is 640 x 480 here.
  StartFrame(nullptr, 0xFF000040);
  DrawOne(render, MakeQuad(0, 0, 1, 1, 0, 0, 10, 10, 0, 0xFFFF8000));
  m_d3d->EndScene();
  auto* back = Make<ID3DBackBuffer>(IID_ID3DBackBuffer);
  ASSERT_TRUE(back->Create());
  ASSERT_EQ(back->GetWidth(), 640u);
  ASSERT_EQ(back->GetHeight(), 480u);
  std::vector<uint32_t> pixels(640 * 480);
  ASSERT_TRUE(back->Read(pixels.data()));
  // The 10 x 10 quad covers (0, 0) and (9, 9) but not (10, 10).
  EXPECT_EQ(pixels[0], 0xFFFF8000u);
  EXPECT_EQ(pixels[9 * 640 + 9], 0xFFFF8000u);
  EXPECT_EQ(pixels[10 * 640 + 10], 0xFF000040u);
  EXPECT_TRUE(m_d3d->Present());

  std::vector<uint32_t> pattern(640 * 480);
  // Gives each pixel an opaque value derived from its index that changes from pixel to pixel, so a
  // shifted or flipped write would not match.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  back->Write(pattern.data());
  ASSERT_TRUE(back->Read(pixels.data()));
  // The pattern written must come back pixel for pixel.
  EXPECT_EQ(pixels, pattern);
}

}  // namespace
}  // namespace D3DTest
