// The window's image drawer and the quads a window hands the drawing module: the colour product,
// the affine operator, the drawer's transformation requests, one quad with the window's angles,
// repeated tiles (bounded however large the window), images kept inside the game folder, and
// screen captures.
#include "tests/script/windows/WindowTestBed.h"

#include <boost/make_shared.hpp>
#include <cstring>
#include <unistd.h>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/Operator.h"

namespace QorTest {
namespace {

using Qor::MulColor;
using Qor::RECT;
using Qor::SpriteQuad;

class WindowDrawTest : public WindowTestBed {
protected:
  static SpriteQuad Quad(const RECT& dst, uint32_t color) {
    SpriteQuad q;
    Qor::MakeSpriteQuad(q, RECT {0, 0, 16, 16}, dst, 5, color);
    return q;
  }
};

TEST_F(WindowDrawTest, ColourProductDividesBy256) {
  struct Case {
    uint32_t p, q, expected;
  };
  for (const Case& c : {Case {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu}, Case {0x80FF0000u, 0xFFFFFFFFu, 0x7FFE0000u},
                        Case {0xFF808080u, 0x80FFFFFFu, 0x7F7F7F7Fu}, Case {0x12345678u, 0u, 0u},
                        Case {0x01020304u, 0xFFFFFFFFu, 0x00010203u}}) {
    EXPECT_EQ(MulColor(c.p, c.q), c.expected) << std::hex << c.p << " " << c.q;
  }
}

TEST_F(WindowDrawTest, OperatorTurnsAboutItsCentreAndMultipliesColours) {
  Qor::COperator op;
  op.SetRotation(90.0f, 0, 0);
  SpriteQuad q = Quad(RECT {0, 0, 100, 0}, 0xFFFFFFFFu);
  SpriteQuad out;
  op.Transform(out, q);
  // Corner 0 is (right, top) = (100, 0): straight up on the screen.
  EXPECT_NEAR(out.x[0], 0, 1);
  EXPECT_NEAR(out.y[0], -100, 1);
  EXPECT_EQ(out.color[0], 0xFEFEFEFEu);
  EXPECT_EQ(out.u[0], q.u[0]);
  EXPECT_EQ(out.z[2], q.z[2]);
  // The centre stays where it is.
  op.SetRotation(37.0f, 50, 60);
  SpriteQuad point = Quad(RECT {50, 60, 50, 60}, 0xFFFFFFFFu);
  op.Transform(out, point);
  EXPECT_NEAR(out.x[0], 50, 1);
  EXPECT_NEAR(out.y[0], 60, 1);
  // The keypad points of a rectangle.
  const RECT r {10, 20, 31, 41};
  EXPECT_EQ(Qor::KeypadPoint(r, 7), (Qor::POINT {10, 20}));
  EXPECT_EQ(Qor::KeypadPoint(r, 3), (Qor::POINT {31, 41}));
  EXPECT_EQ(Qor::KeypadPoint(r, 5), (Qor::POINT {20, 30}));
  EXPECT_EQ(Qor::KeypadPoint(r, 0), (Qor::POINT {20, 30}));
}

TEST_F(WindowDrawTest, DrawerRequestsTransformHideAndFlash) {
  CADraw drawer(8, Texture(16, 16));
  const RECT src {0, 0, 16, 16};
  const RECT dst {100, 50, 140, 70};

  // Pass-through mode draws as the base batch does and remembers the rectangle.
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  drawer.Flush();
  auto quads = TakeQuads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].quad.x[0], 100);  // the base batch's corner order
  EXPECT_EQ(drawer.GetLastRect(), dst);

  // An identity request keeps the positions and costs 4 in each colour channel.
  TARGET identity;
  drawer.SetMode(CADraw::MODE_COLLECT);
  drawer.AddRequest(identity);
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  drawer.Flush();
  quads = TakeQuads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].quad.x[0], 140);  // corner 0 = (right, top)
  EXPECT_EQ(quads[0].quad.y[0], 50);
  EXPECT_EQ(quads[0].quad.x[3], 100);
  EXPECT_EQ(quads[0].quad.color[0], 0xFBFBFBFBu);
  EXPECT_EQ(drawer.GetMode(), CADraw::MODE_PASS);
  EXPECT_TRUE(drawer.GetRequests().empty());

  // Place percent 0 puts the centre at (x, y); a scale of 2000 about the centre doubles it.
  TARGET centre;
  centre.placePercent = 0;
  centre.x = 320;
  centre.y = 240;
  centre.scaleX = 2000;
  centre.scaleY = 2000;
  drawer.SetMode(CADraw::MODE_COLLECT);
  drawer.AddRequest(centre);
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  drawer.Flush();
  quads = TakeQuads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].quad.x[3], 320 - 40);
  EXPECT_EQ(quads[0].quad.x[0], 320 + 40);
  EXPECT_EQ(quads[0].quad.y[0], 240 - 20);
  EXPECT_EQ(quads[0].quad.y[3], 240 + 20);

  // The hide flag drops plain draws but not quads; hide mode drops everything; the ex and wave
  // draws only pass through.
  TARGET hide;
  hide.hidePlainDraws = 1;
  drawer.SetMode(CADraw::MODE_COLLECT);
  drawer.AddRequest(hide);
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  SpriteQuad q = Quad(dst, 0xFFFFFFFFu);
  drawer.DrawQuad(&q);
  drawer.DrawEx(&src, &dst, 0, 0, 0, 5, 0x1999, 0xFFFFFFFFu);
  drawer.Flush();
  EXPECT_EQ(TakeQuads().size(), 1u);
  drawer.SetMode(CADraw::MODE_HIDE);
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  drawer.DrawQuad(&q);
  drawer.Flush();
  EXPECT_TRUE(TakeQuads().empty());

  // Blend override: a request with another colour operation and blend type sets them.
  TARGET add;
  add.colorOp = 1;
  add.blendType = 5;
  drawer.AddRequest(add);
  drawer.SetBlendMode(0, true, 0);
  int32_t op = -1, type = -1;
  bool alpha = false;
  drawer.GetBatch()->GetBlendMode(&op, &alpha, &type);
  EXPECT_EQ(op, 1);
  EXPECT_EQ(type, 5);
  EXPECT_FALSE(drawer.IsFlashMode());
  drawer.Flush();

  // Flash mode: two colour-operation-2 requests; the product becomes the flash colour and its
  // alpha the flash strength.
  TARGET grey;
  grey.colorOp = 2;
  grey.color = 0xFF808080u;
  TARGET half;
  half.colorOp = 2;
  half.color = 0x80FFFFFFu;
  drawer.AddRequest(grey);
  drawer.AddRequest(half);
  drawer.SetBlendMode(0, true, 0);
  drawer.GetBatch()->GetBlendMode(&op, &alpha, &type);
  EXPECT_EQ(op, 0);
  EXPECT_EQ(type, 0);
  EXPECT_TRUE(drawer.IsFlashMode());
  drawer.SetMode(CADraw::MODE_COLLECT);
  drawer.Draw(&src, &dst, 5, 0xFFFFFFFFu);
  EXPECT_EQ(drawer.GetFlashColor(), 0x7F7F7Fu);
  EXPECT_EQ(drawer.flashStrength, 127);
  drawer.Flush();
}

TEST_F(WindowDrawTest, AWindowDrawsItsImageWithItsPlacementAndAngles) {
  WritePicture("img/face.bmp", 64, 48);
  CTaskVelWindow& w = Window(0);
  w.LoadImage("img/face.bmp");
  w.Place(10, 20);
  w.SetAngles(1.0f, 2.0f, 3.0f);
  w.SetZ(1234, 0);
  w.SetAlphaNow(128);
  w.SetDrawOffset(2, -3);
  DrawFrame();
  EXPECT_TRUE(TakeQuads().empty());  // not visible yet
  w.SetVisible(true);
  DrawFrame();
  auto quads = TakeQuads();
  ASSERT_EQ(quads.size(), 1u);
  const SpriteQuad& q = quads[0].quad;
  EXPECT_EQ(q.x[0], 12);
  EXPECT_EQ(q.y[0], 17);
  EXPECT_EQ(q.x[3], 76);
  EXPECT_EQ(q.y[3], 65);
  EXPECT_EQ(q.u[3], 64);
  EXPECT_EQ(q.z[0], 1234u);
  EXPECT_EQ(q.color[0], 0x80FFFFFFu);
  EXPECT_EQ(quads[0].depth, 0x1999u);
  EXPECT_FLOAT_EQ(quads[0].angleX, 1.0f);
  EXPECT_FLOAT_EQ(quads[0].angleZ, 3.0f);
  // Blend type and colour operation of the draw call.
  w.SetBlendType(1);
  DrawFrame();
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].blendType, 1);
  EXPECT_TRUE(d3d->draws[0].alphaBlend);
  TakeQuads();
  // An empty image name drops the image.
  w.LoadImage("");
  DrawFrame();
  EXPECT_TRUE(TakeQuads().empty());
}

TEST_F(WindowDrawTest, ASourcePastTheTextureEdgeRepeatsItInTiles) {
  WritePicture("img/tile.bmp", 64, 64);
  CTaskVelWindow& w = Window(0);
  w.LoadImage("img/tile.bmp");
  w.SetVisible(true);
  w.SetSize(96, 64);
  w.MoveSource(0, 0, 96, 64, 0);
  DrawFrame();
  auto quads = TakeQuads();
  ASSERT_EQ(quads.size(), 2u);
  // Source 0..64 to 0..64, then source 0..32 to 64..96 (corners top-left, top-right, ...).
  EXPECT_EQ(quads[0].quad.u[0], 0);
  EXPECT_EQ(quads[0].quad.u[1], 64);
  EXPECT_EQ(quads[0].quad.x[1], 64);
  EXPECT_EQ(quads[1].quad.u[0], 0);
  EXPECT_EQ(quads[1].quad.u[1], 32);
  EXPECT_EQ(quads[1].quad.x[0], 64);
  EXPECT_EQ(quads[1].quad.x[1], 96);

  // A window a billion pixels wide, a source of 0 width from a damaged save, or a tiny texture
  // stretched: the frame stays bounded (only tiles near the screen are drawn).
  w.SetSize(1000000000, 1000000000);
  w.MoveSource(0, 0, 1000000, 1000000, 0);
  DrawFrame();
  quads = TakeQuads();
  EXPECT_GT(quads.size(), 0u);
  EXPECT_LE(quads.size(), static_cast<size_t>(CTaskVelWindow::kMaxTiles));
  w.Place(-500000000, -500000000);
  DrawFrame();
  EXPECT_LE(TakeQuads().size(), static_cast<size_t>(CTaskVelWindow::kMaxTiles));

  // A damaged save: source x 100 and a source of 0 x 0 on the 64-pixel texture.
  Qor::CSaveStream damaged;
  w.Save(damaged);
  std::vector<uint8_t> bytes = damaged.GetData();
  const size_t sourceAt = 4 + 1 + 1 + 5 * 4 + 4 + 3 * 4;  // source x, y, width, height
  const int32_t source[4] = {100, 0, 0, 0};
  std::memcpy(bytes.data() + sourceAt, source, sizeof source);
  Qor::CSaveStream reading;
  reading.WriteBytes(bytes.data(), bytes.size());
  auto restored = NewTaskForTest(reading);
  ASSERT_EQ(restored->GetSourceX(), 100);
  ASSERT_EQ(restored->GetSourceWidth(), 0);
  restored->SetVisible(true);
  restored->Draw();
  EXPECT_LE(TakeQuads().size(), static_cast<size_t>(CTaskVelWindow::kMaxTiles));
  restored->End();
}

TEST_F(WindowDrawTest, ImagesAreTakenFromInsideTheGameFolderOnly) {
  CTaskVelWindow& w = Window(0);
  WritePicture("img/ok.bmp", 8, 8);
  w.LoadImage("img/ok.bmp");
  EXPECT_EQ(w.GetImageWidth(), 8);

  // A picture beside the game folder is not reachable through "..".
  BmpWriter outside(32, 32, 32);
  outside.Pixels(std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu));
  const std::string name = "outside-" + std::to_string(::getpid()) + ".bmp";
  const std::string besides = folder.Path() + "/../" + name;
  {
    FILE* f = std::fopen(besides.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const auto bytes = outside.Bytes();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  w.LoadImage("..\\" + name);
  EXPECT_EQ(w.GetImageWidth(), 8);
  EXPECT_EQ(w.GetImageName(), "..\\" + name);
  std::remove(besides.c_str());

  // A missing image keeps the previous one and says so.
  w.LoadImage("img/none.bmp");
  EXPECT_EQ(w.GetImageWidth(), 8);
  // "が、見つかりません。"
  EXPECT_TRUE(LogHas("img/none.bmp\x82\xAA\x81" "A\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B"));
  // Names of two characters only reset the blend type; a frame-animation table that is not
  // there leaves the image.
  w.SetBlendType(4);
  w.LoadImage("ab");
  EXPECT_EQ(w.GetBlendType(), 0);
  EXPECT_EQ(w.GetImageWidth(), 8);
  w.LoadImage("anim/WALK.CSV");
  EXPECT_EQ(w.GetImageWidth(), 8);
  EXPECT_FALSE(w.GetSlot(ACTION_FRAME_ANIM));
}

TEST_F(WindowDrawTest, ColourImagesAndScreenCaptures) {
  CTaskVelWindow& w = Window(0);
  w.SetColorImage(0x00FF0000u);
  EXPECT_EQ(w.GetImageWidth(), 16);
  EXPECT_EQ(w.GetWidth(), 16);
  auto* texture = static_cast<FakeTexture*>(w.GetDrawer()->GetTexture().Get());
  EXPECT_EQ(texture->PixelAt(3, 3), 0xFFFF0000u);

  common->sceneTarget = Texture(640, 480);
  d3d->events.clear();
  w.CaptureScreen();
  EXPECT_EQ(w.GetImageWidth(), 640);
  EXPECT_EQ(w.GetImageHeight(), 480);
  auto* copy = static_cast<FakeTexture*>(w.GetDrawer()->GetTexture().Get());
  EXPECT_TRUE(copy->IsRenderTarget());
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].texture, common->sceneTarget.Get());
  EXPECT_EQ(d3d->draws[0].quads[0].quad.z[0], 0x7FFFu);
  EXPECT_EQ(d3d->events.back(), "target back buffer");
  TakeQuads();
  common->sceneTarget.Reset();
}

// After a frame that exchanged the scene and composed targets, the last scene is the composed one.
TEST_F(WindowDrawTest, ScreenCapturesReadTheLastSceneAfterAnExchangeOfTargets) {
  CTaskVelWindow& w = Window(0);
  d3d->events.clear();
  common->sceneTarget = Texture(640, 480);
  common->composedTarget = Texture(640, 480);
  common->sceneInComposedTarget = true;
  w.CaptureScreen();
  ASSERT_EQ(d3d->draws.size(), 1u);
  EXPECT_EQ(d3d->draws[0].texture, common->composedTarget.Get());
  TakeQuads();
  common->sceneInComposedTarget = false;
  common->sceneTarget.Reset();
  common->composedTarget.Reset();
}

}  // namespace
}  // namespace QorTest
