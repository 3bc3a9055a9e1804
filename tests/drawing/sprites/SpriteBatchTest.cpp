// The sprite batch against a recording stand-in of the drawing module: the quads it builds,
// the flash overlay's split of alpha, the growth of its capacity within a frame, the wave, and
// the shader effect around its flush.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/Shader.h"
#include "interfaces/IQorStd.h"
#include "tests/support/FakeD3D.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::CGDraw;
using Qor::QorPtr;
using Qor::RECT;
using Qor::SpriteQuad;
using QorTest::DrawCall;
using QorTest::FakeD3D;
using QorTest::RecordedQuad;

// Runs CGDraw against a FakeD3D attached to the holder as the D3D module, so the batch's
// renderers, draws and effect calls all reach the fake. Tests read back its queued quads, draw
// calls and event strings. Each test gets a 64 x 64 texture made on the fake as its default.
class SpriteBatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d.Adopt(new FakeD3D());
    holder = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
    // The fake is attached without LoadModule, so only tests that call UseStandardModule load a
    // real module from disk.
    holder->AttachRoot(Qor::MODULE_D3D, d3d.Get());
    texture = MakeTexture(64, 64);
  }
  void TearDown() override {
    texture.Reset();
    holder.reset();
  }

  // Asks the fake for a texture object and creates it at the given size with both flags false.
  QorPtr<Qor::ID3DTexture> MakeTexture(uint32_t width, uint32_t height) {
    auto t = QorPtr<Qor::ID3DTexture>::Adopting(
        static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
    t->Create(width, height, false, false);
    return t;
  }

  // The quads a renderer holds now.
  static const std::vector<RecordedQuad>& Queued(Qor::ID3DRender* renderer) {
    // The cast relies on every renderer here having been made by the fake attached in SetUp.
    return static_cast<QorTest::FakeRender*>(renderer)->Queued();
  }

  // The standard module's sine for the wave.
  void UseStandardModule() {
    // Loads the standard module from the System folder under QOR_BIN_DIR given to the holder, and
    // drops the local reference once it is attached.
    Qor::IQorInterface* root = holder->LoadModule(Qor::MODULE_STD);
    ASSERT_NE(root, nullptr);
    holder->AttachRoot(Qor::MODULE_STD, root);
    root->Release();
  }

  QorTest::TempGameFolder folder;
  QorPtr<FakeD3D> d3d;
  std::unique_ptr<Qor::CQorHelp> holder;
  QorPtr<Qor::ID3DTexture> texture;
};

// Every field holds distinct values, so a whole-struct memcmp catches a swapped or dropped field.
// Only the colour changes between calls, and it is the same on all four corners.
SpriteQuad SomeQuad(uint32_t color) {
  return SpriteQuad {{1, 2, 3, 4}, {5, 6, 7, 8}, {10, 20, 30, 40}, {50, 60, 70, 80}, {9, 10, 11, 12},
                     {1.0f, 0.5f, 2.0f, 1.0f}, {color, color, color, color}};
}

TEST_F(SpriteBatchTest, RectangleOperationsQueueOneQuadEach) {
  const RECT src {0, 0, 32, 32};
  const RECT dst {10, 20, 42, 52};
  struct Case {
    const char* name;
    std::function<void(CGDraw&)> draw;
    float ax, ay, az;
    uint32_t depth;
  };
  // Only the angles and the depth differ between the cases. Draw and DrawRotated give no depth and
  // expect 0x1999, while DrawEx passes 77 through.
  const Case cases[] = {
      {"Draw", [&](CGDraw& b) { b.Draw(&src, &dst, 5, 0x80FF0000); }, 0, 0, 0, 0x1999},
      {"DrawRotated", [&](CGDraw& b) { b.DrawRotated(&src, &dst, 30.0f, 5, 0x80FF0000); }, 0, 0, 30, 0x1999},
      {"DrawEx", [&](CGDraw& b) { b.DrawEx(&src, &dst, 1.0f, 2.0f, 3.0f, 5, 77, 0x80FF0000); }, 1, 2, 3, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGDraw batch(10, texture);
    c.draw(batch);
    ASSERT_EQ(Queued(batch.GetBatch()).size(), 1u);
    const RecordedQuad& r = Queued(batch.GetBatch())[0];
    // Corners run top-left, top-right, bottom-left, bottom-right. So u is {0, 32, 0, 32}, v is {0,
    // 0, 32, 32}, x alternates dst left 10 and right 42, and y is top 20 twice then bottom 52.
    // Every z is the 5 passed and every colour is the one argument.
    const SpriteQuad expected {{0, 32, 0, 32}, {0, 0, 32, 32}, {10, 42, 10, 42}, {20, 20, 52, 52}, {5, 5, 5, 5},
                               {1.0f, 1.0f, 1.0f, 1.0f},       {0x80FF0000, 0x80FF0000, 0x80FF0000, 0x80FF0000}};
    // memcmp compares the floats bit for bit instead of by value.
    EXPECT_EQ(0, std::memcmp(&r.quad, &expected, sizeof expected));
    EXPECT_EQ(r.angleX, c.ax);
    EXPECT_EQ(r.angleY, c.ay);
    EXPECT_EQ(r.angleZ, c.az);
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(batch.GetCount(), 1u);
  }
}

TEST_F(SpriteBatchTest, QuadOperationsPassTheQuadAsItIs) {
  const SpriteQuad quad = SomeQuad(0xFF123456);
  struct Case {
    std::function<void(CGDraw&)> draw;
    float az;
    uint32_t depth;
  };
  // DrawQuadEx passes zero for its first two angles, so all three cases can be checked on angleZ
  // and depth alone.
  const Case cases[] = {
      {[&](CGDraw& b) { b.DrawQuad(&quad); }, 0, 0x1999},
      {[&](CGDraw& b) { b.DrawQuadRotated(&quad, 45.0f); }, 45, 0x1999},
      {[&](CGDraw& b) { b.DrawQuadEx(&quad, 0, 0, 12.0f, 300); }, 12, 300},
  };
  for (const Case& c : cases) {
    CGDraw batch(10, texture);
    c.draw(batch);
    ASSERT_EQ(Queued(batch.GetBatch()).size(), 1u);
    EXPECT_EQ(0, std::memcmp(&Queued(batch.GetBatch())[0].quad, &quad, sizeof quad));
    EXPECT_EQ(Queued(batch.GetBatch())[0].angleZ, c.az);
    EXPECT_EQ(Queued(batch.GetBatch())[0].depth, c.depth);
  }
}

TEST_F(SpriteBatchTest, CornerQuadTakesItsCornersTopLeftTopRightBottomLeftBottomRight) {
  const RECT src {1, 2, 3, 4};
  const RECT dst {10, 20, 30, 40};
  SpriteQuad quad;
  Qor::MakeCornerQuad(&src, &dst, &quad, 1, 2, 3, 4, 0xA, 0xB, 0xC, 0xD);
  // Corner 1 is top-right: u, v are (3, 2) from src right and top, and x, y are (30, 20) from dst.
  // Each corner takes its own z and colour in argument order.
  const SpriteQuad expected {{1, 3, 1, 3}, {2, 2, 4, 4}, {10, 30, 10, 30}, {20, 20, 40, 40}, {1, 2, 3, 4},
                             {1.0f, 1.0f, 1.0f, 1.0f}, {0xA, 0xB, 0xC, 0xD}};
  EXPECT_EQ(0, std::memcmp(&quad, &expected, sizeof quad));
}

TEST_F(SpriteBatchTest, FlashTakesItsShareOfTheQuadsAlpha) {
  struct Case {
    uint8_t strength;
    uint32_t alpha;
    uint32_t quadAlpha;
    uint32_t flashAlpha;
  };
  // Each row gives the flash strength, then corner 0's alpha, then the alpha the base quad keeps
  // and the alpha the flash quad gets. For example, strength 128 on alpha 200 leaves 100 for each
  // side, while on alpha 255 the base keeps 255 and the flash takes 128. Strengths 0 and 255 put
  // everything on one side, except at alpha 255, where both sides are 255.
  const Case cases[] = {
      {128, 255, 255, 128}, {128, 200, 100, 100}, {0, 200, 200, 0}, {255, 100, 0, 100}, {255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << int {c.strength} << ", alpha " << c.alpha);
    CGDraw batch(10, texture);
    batch.SetFlashColor(0xAB00FF00);
    batch.flashStrength = c.strength;
    SpriteQuad quad = SomeQuad((c.alpha << 24) | 0x123456);
    quad.color[2] = 0x00654321;  // only corner 0's alpha counts
    batch.DrawQuad(&quad);

    ASSERT_EQ(Queued(batch.GetBatch()).size(), 1u);
    ASSERT_EQ(Queued(batch.flashBatch.Get()).size(), 1u);
    const SpriteQuad& base = Queued(batch.GetBatch())[0].quad;
    const SpriteQuad& flash = Queued(batch.flashBatch.Get())[0].quad;
    EXPECT_EQ(base.color[0], (c.quadAlpha << 24) | 0x123456);
    EXPECT_EQ(base.color[2], (c.quadAlpha << 24) | 0x654321);
    // The flash quad takes only the RGB of the flash colour (00FF00) with its own alpha, so the AB
    // alpha given to SetFlashColor never appears. Its positions are copied from the quad, and its
    // depth is the same as a plain DrawQuad's.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flash.color[i], (c.flashAlpha << 24) | 0x00FF00);
    EXPECT_EQ(0, std::memcmp(flash.x, quad.x, sizeof quad.x));
    EXPECT_EQ(Queued(batch.flashBatch.Get())[0].depth, 0x1999u);
  }
}

TEST_F(SpriteBatchTest, FlashBatchDrawsVertexColourOverTheSameTexture) {
  CGDraw batch(10, texture);
  batch.SetFlashColor(0x00FFFFFF);
  batch.flashStrength = 100;
  SpriteQuad quad = SomeQuad(0xFF000000);
  batch.DrawQuad(&quad);
  batch.Flush();
  // The flash is drawn second, over the base, with the same texture, the diffuse colour op and
  // alpha blending.
  ASSERT_EQ(d3d->draws.size(), 2u);
  EXPECT_EQ(d3d->draws[0].renderer, batch.GetBatch());
  EXPECT_EQ(d3d->draws[1].renderer, batch.flashBatch.Get());
  EXPECT_EQ(d3d->draws[1].texture, texture.Get());
  EXPECT_EQ(d3d->draws[1].colorOp, Qor::COLOR_OP_DIFFUSE);
  EXPECT_TRUE(d3d->draws[1].alphaBlend);
  EXPECT_EQ(d3d->draws[1].blendType, Qor::BLEND_ALPHA);
  EXPECT_EQ(batch.GetFlashColor(), 0x00FFFFFFu);
}

TEST_F(SpriteBatchTest, FullAndZeroFlashDrawOneSideAndDiscardTheOther) {
  struct Case {
    uint8_t strength;
    bool baseDrawn;
    bool flashDrawn;
  };
  // Strength 255 leaves only the flash quad and strength 0 only the base quad, so each case makes
  // exactly one draw call.
  for (const Case& c : {Case {255, false, true}, Case {0, true, false}}) {
    SCOPED_TRACE(int {c.strength});
    d3d->draws.clear();
    CGDraw batch(10, texture);
    batch.SetFlashColor(0xFF0000);
    batch.flashStrength = c.strength;
    SpriteQuad quad = SomeQuad(0xFFFFFFFF);
    batch.DrawQuad(&quad);
    batch.Flush();
    ASSERT_EQ(d3d->draws.size(), 1u);
    EXPECT_EQ(d3d->draws[0].renderer, c.baseDrawn ? batch.GetBatch() : batch.flashBatch.Get());

    // The side not drawn never shows up in a later frame.
    batch.flashStrength = 128;
    // Nothing is drawn at strength 128 because the discarded side was not kept, and the count is
    // back to zero.
    batch.Flush();
    EXPECT_EQ(d3d->draws.size(), 1u);
    EXPECT_EQ(batch.GetCount(), 0u);
  }
}

TEST_F(SpriteBatchTest, SetFlashColorDrawsTheQuadsQueuedBeforeIt) {
  CGDraw batch(10, texture);
  SpriteQuad quad = SomeQuad(0xC0FFFFFF);
  batch.DrawQuad(&quad);
  batch.SetFlashColor(0x0000FF);
  ASSERT_EQ(d3d->draws.size(), 1u);
  // The colour arriving unchanged shows that no flash split was applied to the quad queued before
  // SetFlashColor.
  EXPECT_EQ(d3d->draws[0].quads[0].quad.color[0], 0xC0FFFFFFu);
  EXPECT_EQ(batch.GetCount(), 0u);
  EXPECT_TRUE(batch.flashOn);
}

TEST_F(SpriteBatchTest, GrowingKeepsTheQuadsAlreadyQueued) {
  for (bool flash : {false, true}) {
    SCOPED_TRACE(flash ? "with flash" : "without flash");
    d3d->draws.clear();
    CGDraw batch(1, texture);
    if (flash) {
      batch.SetFlashColor(0xFFFFFF);
      batch.flashStrength = 64;
    }
    SpriteQuad first = SomeQuad(0xFF000001);
    SpriteQuad second = SomeQuad(0xFF000002);
    batch.DrawQuad(&first);
    batch.DrawQuad(&second);
    // With capacity 1, the second quad forces growth from 1 to 101.
    EXPECT_EQ(batch.GetCapacity(), 101u);
    EXPECT_EQ(batch.GetCount(), 2u);
    batch.Flush();

    // With flash on there are two draws, and each holds both quads, so the flash batch grew along
    // with the base batch.
    ASSERT_EQ(d3d->draws.size(), flash ? 2u : 1u);
    for (const DrawCall& call : d3d->draws) {
      ASSERT_EQ(call.quads.size(), 2u);
      EXPECT_EQ(call.texture, texture.Get());
    }
    EXPECT_EQ(d3d->draws[0].quads[0].quad.color[0], 0xFF000001u);
    EXPECT_EQ(d3d->draws[0].quads[1].quad.color[0], 0xFF000002u);
    EXPECT_EQ(batch.GetCapacity(), 101u);
  }
}

TEST_F(SpriteBatchTest, RefusedGrowthLeavesTheBatchAsItWas) {
  // The fake refuses renderers larger than one quad, so every growth fails: the second DrawQuad is
  // lost and SetCapacity(50) returns false. The flush then draws only the first quad, with the
  // blend mode set before still in force.
  d3d->maxQuads = 1;
  CGDraw batch(1, texture);
  batch.SetBlendMode(Qor::COLOR_OP_ADD, true, Qor::BLEND_ADD);
  SpriteQuad first = SomeQuad(0xFF000001);
  SpriteQuad second = SomeQuad(0xFF000002);
  batch.DrawQuad(&first);
  batch.DrawQuad(&second);
  EXPECT_FALSE(batch.SetCapacity(50));
  EXPECT_EQ(batch.GetCapacity(), 1u);
  batch.Flush();
  ASSERT_EQ(d3d->draws.size(), 1u);
  ASSERT_EQ(d3d->draws[0].quads.size(), 1u);
  EXPECT_EQ(d3d->draws[0].quads[0].quad.color[0], 0xFF000001u);
  EXPECT_EQ(d3d->draws[0].colorOp, Qor::COLOR_OP_ADD);
  EXPECT_EQ(d3d->draws[0].blendType, Qor::BLEND_ADD);
}

TEST_F(SpriteBatchTest, GrowthKeepsTextureAndBlendMode) {
  CGDraw batch(1, texture);
  batch.SetBlendMode(Qor::COLOR_OP_ADD, true, Qor::BLEND_SCREEN);
  for (uint32_t i = 0; i < 250; ++i) {
    SpriteQuad quad = SomeQuad(0xFF000000 | i);
    batch.DrawQuad(&quad);
  }
  // 250 quads from capacity 1 go through 101 and 201 to 301, because 201 is still short of 250.
  EXPECT_EQ(batch.GetCapacity(), 301u);
  batch.Flush();
  ASSERT_EQ(d3d->draws.size(), 1u);
  ASSERT_EQ(d3d->draws[0].quads.size(), 250u);
  for (uint32_t i = 0; i < 250; ++i) EXPECT_EQ(d3d->draws[0].quads[i].quad.color[0], 0xFF000000 | i);
  EXPECT_EQ(d3d->draws[0].colorOp, Qor::COLOR_OP_ADD);
  EXPECT_TRUE(d3d->draws[0].alphaBlend);
  EXPECT_EQ(d3d->draws[0].blendType, Qor::BLEND_SCREEN);
}

TEST_F(SpriteBatchTest, WaveDrawsOneRowPerLineAndGrowsOnceUpFront) {
  UseStandardModule();
  const RECT src {0, 0, 16, 4};
  const RECT dst {100, 200, 116, 204};
  struct Case {
    float amplitude;
    std::vector<int32_t> offsets;
  };
  // The standard module's sine moves each row's x by up to the amplitude. With amplitude 10 the
  // four rows shift by 0, 10, 0 and -10, and amplitude 0 leaves every row in place.
  for (const Case& c : {Case {0.0f, {0, 0, 0, 0}}, Case {10.0f, {0, 10, 0, -10}}}) {
    CGDraw batch(2, texture);
    batch.DrawWave(&src, &dst, c.amplitude, 90.0f, 0.0f, 7, 0xFFFFFFFF);
    EXPECT_EQ(batch.GetCapacity(), 5u);  // batch capacity + rows - capacity + 1
    const auto& quads = Queued(batch.GetBatch());
    ASSERT_EQ(quads.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const SpriteQuad& q = quads[i].quad;
      // Each row quad covers one texel row: v runs from i to i + 1, y from 200 + i to 201 + i, u
      // spans the full width of 16, and z is the 7 passed.
      EXPECT_EQ(q.v[0], i);
      EXPECT_EQ(q.v[2], i + 1);
      EXPECT_EQ(q.y[0], 200 + i);
      EXPECT_EQ(q.y[2], 201 + i);
      EXPECT_EQ(q.x[0], 100 + c.offsets[i]);
      EXPECT_EQ(q.x[1], 116 + c.offsets[i]);
      EXPECT_EQ(q.u[1], 16);
      EXPECT_EQ(q.z[0], 7u);
    }
  }
}

TEST_F(SpriteBatchTest, ShaderWrapsTheFlushInItsTechnique) {
  // The effect source names the technique Mozaic, and the effect is set on the holder so the
  // batch's shader can use it.
  auto effect = QorPtr<Qor::ID3DEffect>::Adopting(d3d->CreateEffect("technique Mozaic {}"));
  holder->SetEffect(effect.Get());

  CGDraw batch(10, texture);
  auto mosaic = boost::make_shared<Qor::CShaderMozaic>(texture);
  mosaic->size = 10.0f;
  batch.shader = mosaic;
  SpriteQuad quad = SomeQuad(0xFFFFFFFF);
  batch.DrawQuad(&quad);
  batch.Flush();
  // The shader sets its technique and parameters, then brackets the draw with Begin and BeginPass
  // 0, closing with EndPass and End.
  const std::vector<std::string> expected = {
      "SetTechnique Mozaic", "SetFloat g_fMozaicTexAspect", "SetFloat g_fMozaicSize", "Begin", "BeginPass 0",
      "draw",                "EndPass",                     "End"};
  EXPECT_EQ(d3d->events, expected);

  d3d->events.clear();
  auto spiral = boost::make_shared<Qor::CShaderSpiral>();
  // Swapping the shader on the same batch changes the technique and parameters used at the next
  // flush.
  batch.shader = spiral;
  batch.DrawQuad(&quad);
  batch.Flush();
  const std::vector<std::string> expectedSpiral = {
      "SetTechnique Spiral",     "SetFloat g_fSpiralCenterU", "SetFloat g_fSpiralCenterV", "SetFloat g_fSpiralScale",
      "Begin",                   "BeginPass 0",               "draw",                      "EndPass",
      "End"};
  EXPECT_EQ(d3d->events, expectedSpiral);
}

TEST_F(SpriteBatchTest, WithoutAnEffectAShaderedBatchDrawsPlainly) {
  CGDraw batch(10, texture);
  batch.shader = boost::make_shared<Qor::CShaderMozaic>(texture);
  SpriteQuad quad = SomeQuad(0xFFFFFFFF);
  batch.DrawQuad(&quad);
  batch.Flush();
  // No effect was set on the holder, so the shader adds no calls and only the draw is recorded.
  EXPECT_EQ(d3d->events, std::vector<std::string> {"draw"});
}

TEST_F(SpriteBatchTest, MosaicAndSpiralParametersFollowTheTextureSize) {
  auto effect = QorPtr<Qor::ID3DEffect>::Adopting(d3d->CreateEffect("x"));
  holder->SetEffect(effect.Get());
  Qor::IEffect* fx = effect->GetEffect();
  auto image = MakeTexture(640, 480);  // allocated 1024 x 512

  Qor::CShaderMozaic mosaic(image);
  // The aspect is 2 because it comes from the allocated 1024 x 512, not from the requested 640 x
  // 480.
  EXPECT_FLOAT_EQ(mosaic.GetTextureAspect(), 2.0f);
  float value = 0;
  mosaic.size = 0.0f;
  mosaic.SetParameters();
  ASSERT_TRUE(fx->GetFloat(fx->GetParameterByName(nullptr, "g_fMozaicSize"), &value));
  // Size 0 gives the allocated width of 1024, and size 255 gives 0.5.
  EXPECT_NEAR(value, 1024.0f, 0.5f);
  ASSERT_TRUE(fx->GetFloat(fx->GetParameterByName(nullptr, "g_fMozaicTexAspect"), &value));
  EXPECT_FLOAT_EQ(value, 2.0f);
  mosaic.size = 255.0f;
  mosaic.SetParameters();
  ASSERT_TRUE(fx->GetFloat(fx->GetParameterByName(nullptr, "g_fMozaicSize"), &value));
  EXPECT_NEAR(value, 0.5f, 1e-4f);

  Qor::CShaderSpiral spiral;
  // The spiral centre starts at the middle of the texture.
  EXPECT_FLOAT_EQ(spiral.centerU, 0.5f);
  spiral.SetCenter(image, 320, 240);
  // The centre is divided by the allocated size: 320 / 1024 = 0.3125 and 240 / 512 = 0.46875.
  EXPECT_FLOAT_EQ(spiral.centerU, 0.3125f);
  EXPECT_FLOAT_EQ(spiral.centerV, 0.46875f);
}

}  // namespace
