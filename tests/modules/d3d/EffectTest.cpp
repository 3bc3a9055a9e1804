// Effects: the game's effect file turns on the mosaic and spiral programs; a sprite renderer
// flushed inside a pass draws through them.
#include <gtest/gtest.h>

#include <vector>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

using Effects = D3DModuleTest;

// Fills 64 texels row by row at index y * 8 + x, with red rising by 32 per column, green by 32 per
// row and blue alternating 255 and 0 like a checkerboard, so no two texels share a colour and a
// texel drawn in the wrong place is caught.
std::vector<uint32_t> Checker8x8() {
  std::vector<uint32_t> pixels(64);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) pixels[y * 8 + x] = Argb(255, x * 32, y * 32, (x + y) % 2 ? 255 : 0);
  }
  return pixels;
}

// A null or an empty source still yields a wrapper object that must be released, but the wrapper
// holds no effect.
TEST_F(Effects, WithoutTheFileThereIsNoEffect) {
  ID3DEffect* none = m_d3d->CreateEffect(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetEffect(), nullptr);
  none->Release();
  ID3DEffect* empty = m_d3d->CreateEffect("");
  EXPECT_EQ(empty->GetEffect(), nullptr);
  empty->Release();
}

TEST_F(Effects, TechniquesAndParametersByName) {
  // The source names only Mozaic, yet the test expects Spiral and all five parameters to be found
  // as well.
  ID3DEffect* wrapper = m_d3d->CreateEffect("technique Mozaic { pass P0 { } }\n");
  m_objects.push_back(wrapper);
  IEffect* effect = wrapper->GetEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect->GetTechniqueByName("Mozaic"), nullptr);
  EXPECT_NE(effect->GetTechniqueByName("Spiral"), nullptr);
  // Technique lookup is case-sensitive, so a name differing only in case finds nothing.
  EXPECT_EQ(effect->GetTechniqueByName("mozaic"), nullptr);
  for (const char* name : {"g_fMozaicTexAspect", "g_fMozaicSize", "g_fSpiralCenterU", "g_fSpiralCenterV",
                           "g_fSpiralScale"}) {
    // Each parameter is looked up with a null parent handle, and must store a float and give the
    // same value back exactly.
    EffectHandle h = effect->GetParameterByName(nullptr, name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_TRUE(effect->SetFloat(h, 2.5f));
    float value = 0;
    EXPECT_TRUE(effect->GetFloat(h, &value));
    EXPECT_EQ(value, 2.5f);
  }
  EXPECT_EQ(effect->GetParameterByName(nullptr, "g_fOther"), nullptr);
  // Null handles make SetFloat and SetTechnique return false.
  EXPECT_FALSE(effect->SetFloat(nullptr, 1.0f));
  EXPECT_FALSE(effect->SetTechnique(nullptr));
  uint32_t passes = 0;
  ASSERT_TRUE(effect->SetTechnique(effect->GetTechniqueByName("Spiral")));
  // Spiral has a single pass, so pass index 1 is refused and only pass 0 can begin.
  ASSERT_TRUE(effect->Begin(&passes, 0));
  EXPECT_EQ(passes, 1u);
  EXPECT_FALSE(effect->BeginPass(1));
  EXPECT_TRUE(effect->BeginPass(0));
  EXPECT_TRUE(effect->EndPass());
  EXPECT_TRUE(effect->End());
}

// Draws the 8 x 8 image 1:1 into a target, inside the technique's pass when one is given.
class EffectPixels : public D3DModuleTest {
protected:
  // Makes a new image, target and renderer on each call. The technique and parameters are set
  // before Begin and BeginPass, so the 1:1 quad drawn inside the pass uses them. With a null
  // effect the quad is drawn by the plain program.
  std::vector<uint32_t> Draw(IEffect* effect, const char* technique,
                             const std::vector<std::pair<const char*, float>>& values) {
    ID3DTexture* image = MakeImage(8, 8, Checker8x8());
    ID3DTexture* target = MakeTexture(8, 8, false, true);
    ID3DRender* render = MakeRender(image);
    StartFrame(target, 0xFF000000);
    if (effect) {
      effect->SetTechnique(effect->GetTechniqueByName(technique));
      for (const auto& [name, value] : values) effect->SetFloat(effect->GetParameterByName(nullptr, name), value);
      effect->Begin(nullptr, 0);
      effect->BeginPass(0);
    }
    DrawOne(render, MakeQuad(0, 0, 8, 8, 0, 0, 8, 8));
    if (effect) {
      effect->EndPass();
      effect->End();
    }
    return ReadTarget(target, 8, 8);
  }
};

TEST_F(EffectPixels, MosaicAtOneCellPerTexelLeavesThePictureAndLargeCellsShowTheirFirstTexel) {
  ID3DEffect* wrapper = m_d3d->CreateEffect("shader source");
  m_objects.push_back(wrapper);
  IEffect* effect = wrapper->GetEffect();
  const std::vector<uint32_t> image = Checker8x8();
  // A size of 8 with aspect 1 on an 8-texel-wide image gives one cell per texel, so the output
  // must equal the input exactly.
  EXPECT_EQ(Draw(effect, "Mozaic", {{"g_fMozaicTexAspect", 1.0f}, {"g_fMozaicSize", 8.0f}}), image);
  // Two cells across: 4 x 4 texel blocks, each the colour of its top-left texel.
  const std::vector<uint32_t> blocks = Draw(effect, "Mozaic", {{"g_fMozaicTexAspect", 1.0f}, {"g_fMozaicSize", 2.0f}});
  for (uint32_t y = 0; y < 8; ++y) {
    // y / 4 * 4 rounds down to the start of the block; for example, pixel (5, 6) must show texel
    // (4, 4).
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(blocks[y * 8 + x], image[(y / 4 * 4) * 8 + x / 4 * 4]) << x << "," << y;
  }
  // After the pass the plain program draws again.
  EXPECT_EQ(Draw(nullptr, nullptr, {}), image);
}

TEST_F(EffectPixels, SpiralOfStrengthZeroLeavesThePictureAndTwistsOtherwise) {
  ID3DEffect* wrapper = m_d3d->CreateEffect("shader source");
  m_objects.push_back(wrapper);
  IEffect* effect = wrapper->GetEffect();
  const std::vector<uint32_t> image = Checker8x8();
  const std::vector<std::pair<const char*, float>> still = {
      {"g_fSpiralCenterU", 0.5f}, {"g_fSpiralCenterV", 0.5f}, {"g_fSpiralScale", 0.0f}};
  // A scale of 0 must leave every pixel in place.
  EXPECT_EQ(Draw(effect, "Spiral", still), image);
  const std::vector<uint32_t> twisted =
      Draw(effect, "Spiral", {{"g_fSpiralCenterU", 0.5f}, {"g_fSpiralCenterV", 0.5f}, {"g_fSpiralScale", 6.0f}});
  EXPECT_NE(twisted, image);
  // The centre itself does not move.
  EXPECT_EQ(twisted[4 * 8 + 4], image[4 * 8 + 4]);
}

TEST_F(EffectPixels, EffectGoneInsideItsPassDrawsPlainly) {
  // The wrapper is not put in m_objects because the test releases it itself.
  ID3DEffect* wrapper = m_d3d->CreateEffect("shader source");
  IEffect* effect = wrapper->GetEffect();
  effect->SetTechnique(effect->GetTechniqueByName("Mozaic"));
  effect->SetFloat(effect->GetParameterByName(nullptr, "g_fMozaicSize"), 1.0f);
  effect->SetFloat(effect->GetParameterByName(nullptr, "g_fMozaicTexAspect"), 1.0f);
  effect->Begin(nullptr, 0);
  effect->BeginPass(0);
  // The release happens while the pass is still open, with no EndPass or End. The plain draw that
  // follows must still match the image.
  wrapper->Release();
  EXPECT_EQ(Draw(nullptr, nullptr, {}), Checker8x8());
}

}  // namespace
}  // namespace D3DTest
