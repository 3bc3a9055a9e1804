// The effect actions frame by frame (wave, flash, show and hide through a transition, mosaic,
// spiral, after-image), their slot rules, and their save records, current and older.
#include "tests/script/windows/WindowTestBed.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <functional>
#include <limits>

#include "game/Core/SaveStream.h"
#include "game/Drawing/AfterImage.h"
#include "game/Drawing/Shader.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TaskChange.h"
#include "game/SubSystem/script/windows/WindowActionAfterImage.h"
#include "game/SubSystem/script/windows/WindowActionChange.h"
#include "game/SubSystem/script/windows/WindowActionFlash.h"
#include "game/SubSystem/script/windows/WindowActionShader.h"
#include "game/SubSystem/script/windows/WindowActionWave.h"
#include "tests/support/ByteWriter.h"

namespace QorTest {
namespace {

class WindowEffectTest : public WindowTestBed {
protected:
  void TearDown() override {
    common->composedTarget.Reset();
    WindowTestBed::TearDown();
  }
  CTaskVelWindow& W() { return Window(0); }
  // The window with a 64 x 32 image.
  CTaskVelWindow& WithImage() {
    WritePicture("img/fx.bmp", 64, 32);
    W().LoadImage("img/fx.bmp");
    return W();
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) W().Update();
  }
  uint8_t Strength() { return W().GetDrawer()->flashStrength; }
  template <class T>
  T* Slot(int k) {
    return dynamic_cast<T*>(W().GetSlot(k).get());
  }
  // The window's section written, read back into a new window, and written again.
  struct RoundTrip {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    boost::shared_ptr<CTaskVelWindow> restored;
  };
  RoundTrip SaveAndRestore(CTaskVelWindow& window) {
    RoundTrip r;
    Qor::CSaveStream out;
    window.Save(out);
    r.first = out.GetData();
    Qor::CSaveStream in;
    in.WriteBytes(r.first.data(), r.first.size());
    r.restored = NewTaskForTest(in);
    EXPECT_TRUE(in.AtEnd());
    Qor::CSaveStream again;
    r.restored->Save(again);
    r.second = again.GetData();
    return r;
  }
  // One slot of a section: the kind byte and its record, read into a window.
  boost::shared_ptr<IWindowAction> LoadRecord(const std::function<void(Qor::CSaveStream&)>& write,
                                              CTaskVelWindow& window, bool* atEnd = nullptr) {
    Qor::CSaveStream s;
    write(s);
    auto action = LoadWindowAction(s, &window);
    if (atEnd != nullptr) *atEnd = s.AtEnd();
    return action;
  }
};

TEST_F(WindowEffectTest, WaveKeepsItsPhaseAndExcludesRotation) {
  WithImage();
  W().Wave(5.0f, 10.0f, 3.0f);
  ASSERT_TRUE(Slot<CWindowActionWave>(5));
  EXPECT_TRUE(W().IsBusy());  // a wave never ends, yet counts as not endless
  Step(4);
  EXPECT_FLOAT_EQ(Slot<CWindowActionWave>(5)->GetPhase(), 12.0f);
  // A second wave takes the new values and keeps the phase.
  W().Wave(8.0f, 10.0f, 1.0f);
  Step();
  EXPECT_FLOAT_EQ(Slot<CWindowActionWave>(5)->GetPhase(), 13.0f);
  EXPECT_FLOAT_EQ(Slot<CWindowActionWave>(5)->GetAmplitude(), 8.0f);

  // Drawn one row at a time, without angles; the rows move by amplitude x sin(row x step + phase).
  W().SetVisible(true);
  W().SetAngles(0.0f, 0.0f, 30.0f);
  TakeQuads();
  W().Draw();
  std::vector<RecordedQuad> quads = TakeQuads();
  ASSERT_EQ(quads.size(), 32u);
  EXPECT_EQ(quads[0].quad.x[0], static_cast<int32_t>(8.0f * std::sin(13.0 * M_PI / 180.0)));
  EXPECT_EQ(quads[0].quad.y[2] - quads[0].quad.y[0], 1);

  // A huge window is drawn only where it meets the screen.
  W().SetSize(64, 10000000);
  W().Place(0, -5000);
  W().Draw();
  quads = TakeQuads();
  ASSERT_EQ(quads.size(), 480u);
  EXPECT_EQ(quads[0].quad.y[0], 0);
  EXPECT_EQ(quads[0].quad.v[0], 5000);
  W().SetSize(64, 32);

  // Rotating removes the wave; waving removes the rotation action (the angles stay).
  W().Rotate(0.0f, 0.0f, 90.0f, 1000);
  EXPECT_FALSE(W().GetSlot(5));
  W().Wave(5.0f, 10.0f, 3.0f);
  EXPECT_FALSE(W().GetSlot(ACTION_ROTATE));
  // An amplitude of 0 removes the wave.
  W().Wave(0.0f, 10.0f, 3.0f);
  EXPECT_FALSE(W().GetSlot(5));
  EXPECT_FALSE(W().IsBusy());
}

TEST_F(WindowEffectTest, FlashRisesByTheStepAndComesBack) {
  WithImage();
  W().Flash(1, 500, 255, 0x00FF8000u, true);
  EXPECT_TRUE(W().GetDrawer()->flashOn);
  EXPECT_EQ(W().GetDrawer()->flashColor, 0x00FF8000u);
  EXPECT_FLOAT_EQ(Slot<CWindowActionFlash>(7)->GetStep(), 8.5f);
  for (int frame = 1; frame <= 30; ++frame) {
    Step();
    ASSERT_EQ(Strength(), static_cast<uint8_t>(8.5f * static_cast<float>(frame))) << frame;
  }
  EXPECT_EQ(Strength(), 255);
  Step();  // 31: the way back starts
  ASSERT_TRUE(W().GetSlot(7));
  EXPECT_FLOAT_EQ(Slot<CWindowActionFlash>(7)->GetStep(), -8.5f);
  Step(30);
  EXPECT_EQ(Strength(), 0);
  EXPECT_TRUE(W().GetDrawer()->flashOn);
  Step();  // the overlay goes off and the action ends
  EXPECT_FALSE(W().GetDrawer()->flashOn);
  EXPECT_FALSE(W().GetSlot(7));

  // Without the way back it ends at the 31st update and the overlay stays.
  W().Flash(1, 500, 255, 0xFFFFFFu, false);
  Step(30);
  ASSERT_TRUE(W().GetSlot(7));
  Step();
  EXPECT_FALSE(W().GetSlot(7));
  EXPECT_EQ(Strength(), 255);
  EXPECT_TRUE(W().GetDrawer()->flashOn);

  // No time: the strength only (low byte), no action.
  W().Flash(1, 0, 0x140, 0x123456u, false);
  EXPECT_EQ(Strength(), 0x40);
  EXPECT_NE(W().GetDrawer()->flashColor, 0x123456u);
  EXPECT_FALSE(W().GetSlot(7));
  // From equal to the target: set at the first update, then ended.
  W().Flash(2, 500, 0x40, 0, false);
  EXPECT_EQ(Slot<CWindowActionFlash>(7)->GetFrames(), 0);
  Step();
  EXPECT_FALSE(W().GetSlot(7));
  // An unknown kind stays unstarted: it changes nothing and ends at once.
  W().GetDrawer()->flashOn = false;
  W().Flash(4, 500, 200, 0, true);
  ASSERT_TRUE(W().GetSlot(7));
  EXPECT_FALSE(Slot<CWindowActionFlash>(7)->IsStarted());
  Step();
  EXPECT_FALSE(W().GetSlot(7));
  EXPECT_EQ(Strength(), 0x40);
  EXPECT_FALSE(W().GetDrawer()->flashOn);

  // A second flash prepares its overlay at once, then waits behind the first.
  W().Flash(1, 1000, 100, 0x0000FFu, false);
  W().Flash(1, 1000, 0, 0x00FF00u, false);
  EXPECT_EQ(W().GetDrawer()->flashColor, 0x00FF00u);
  EXPECT_TRUE(W().GetSlot(7)->GetNext());
}

TEST_F(WindowEffectTest, FlashWithoutADrawerChangesNothing) {
  W().Flash(1, 100, 255, 0, true);
  ASSERT_TRUE(W().GetSlot(7));
  for (int i = 0; i < 20 && W().GetSlot(7); ++i) Step();
  EXPECT_FALSE(W().GetSlot(7));
  EXPECT_FALSE(W().GetDrawer());
}

TEST_F(WindowEffectTest, ShowAndHideRunATransitionOverTheWindow) {
  ASSERT_TRUE(textures->CreateTexture(common->composedTarget, 640, 480, false, true));
  WithImage();
  W().SetCentred(true);
  W().Place(320, 240);
  Call(0, WindowMethod::SHOW, {Arg::I(0), Arg::I(0), Arg::I(0), Arg::I(1000)});
  EXPECT_FALSE(W().IsVisible());
  EXPECT_TRUE(W().IsBusy());
  Frame();
  EXPECT_TRUE(W().IsVisible());
  auto* change = Slot<CWindowActionChange>(ACTION_CHANGE);
  ASSERT_TRUE(change);
  ASSERT_TRUE(change->GetTask());
  EXPECT_EQ(change->GetTask()->GetPriority(), W().GetPriority() + 1);
  const ITC& transition = *change->GetTask()->GetTransition();
  // The window's drawn rectangle (a centred window is stored by its top-left corner).
  EXPECT_EQ(transition.GetRect().left, 288);
  EXPECT_EQ(transition.GetRect().top, 224);
  EXPECT_EQ(transition.GetRect().right, 352);
  EXPECT_EQ(transition.GetRect().bottom, 256);
  int frames = 1;
  while (W().IsBusy() && frames < 200) {
    Frame();
    ++frames;
  }
  // 60 frames of fade, seen done on the frame after.
  EXPECT_GE(frames, 61);
  EXPECT_LE(frames, 63);
  EXPECT_FALSE(W().GetSlot(ACTION_CHANGE));

  // Hide: the window is hidden from the first update; a kind out of range became a fade.
  Call(0, WindowMethod::HIDE, {Arg::I(9), Arg::I(0), Arg::I(0), Arg::I(100)});
  Frame();
  EXPECT_FALSE(W().IsVisible());
  EXPECT_TRUE(W().IsBusy());
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(W().IsBusy());
}

TEST_F(WindowEffectTest, AChangeWithoutAFrameToFreezeActsAtOnceAndEnds) {
  WithImage();
  W().ShowChange(0, 0, 0, 1000);
  Frame();
  EXPECT_TRUE(W().IsVisible());
  EXPECT_TRUE(LogHas("the show transition (kind 0) could not start"));
  Frame();
  EXPECT_FALSE(W().IsBusy());
}

TEST_F(WindowEffectTest, MosaicRunsTheShaderSizeToTheTarget) {
  // Without an image nothing happens.
  W().Mozaic(0, 255, 500);
  EXPECT_FALSE(W().GetSlot(ACTION_MOZAIC));

  WithImage();
  W().Mozaic(0, 255, 500);
  auto* mosaic = Slot<CWindowActionMozaic>(ACTION_MOZAIC);
  ASSERT_TRUE(mosaic);
  const auto shader = mosaic->GetShader();
  ASSERT_TRUE(shader);
  EXPECT_EQ(W().GetDrawer()->shader, shader);
  EXPECT_EQ(mosaic->GetFrames(), 30);
  Step();
  EXPECT_FLOAT_EQ(shader->size, 8.5f);
  Step(28);
  EXPECT_NEAR(shader->size, 246.5f, 1e-3f);
  Step();
  EXPECT_FLOAT_EQ(shader->size, 255.0f);
  EXPECT_FALSE(W().GetSlot(ACTION_MOZAIC));
  // The shader stays; a start out of range starts from its present size and reuses it.
  EXPECT_EQ(W().GetDrawer()->shader, shader);
  W().Mozaic(300, 0, 500);
  EXPECT_EQ(Slot<CWindowActionMozaic>(ACTION_MOZAIC)->GetShader(), shader);
  Step();
  EXPECT_FLOAT_EQ(shader->size, 255.0f - 255.0f / 30.0f);
  // A negative time counts by its size; the most negative one has a size too.
  W().ClearSlot(ACTION_MOZAIC);
  W().Mozaic(0, 10, -1000);
  EXPECT_EQ(Slot<CWindowActionMozaic>(ACTION_MOZAIC)->GetFrames(), 60);
  W().ClearSlot(ACTION_MOZAIC);
  W().Mozaic(0, 10, std::numeric_limits<int32_t>::min());
  EXPECT_GT(Slot<CWindowActionMozaic>(ACTION_MOZAIC)->GetFrames(), 0);
  // No time: the target at the first update.
  W().ClearSlot(ACTION_MOZAIC);
  W().Mozaic(10, 20, 0);
  Step();
  EXPECT_FLOAT_EQ(shader->size, 20.0f);
  EXPECT_FALSE(W().GetSlot(ACTION_MOZAIC));
  // A spiral replaces the mosaic shader.
  W().Spiral(0, 0, 0.0f, 1.0f, 100);
  EXPECT_EQ(W().GetDrawer()->shader->GetType(), Qor::CShader::TYPE_SPIRAL);
}

TEST_F(WindowEffectTest, ShadersOverATextureWithoutStorageStayFinite) {
  auto bare = Qor::QorPtr<Qor::ID3DTexture>::Adopting(
      static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
  W().SetTexture(bare);
  W().Mozaic(0, 128, 100);
  W().Update();
  const auto& mosaic = static_cast<Qor::CShaderMozaic&>(*W().GetDrawer()->shader);
  EXPECT_TRUE(std::isfinite(mosaic.GetTextureAspect()));
  EXPECT_TRUE(std::isfinite(mosaic.GetMozaicSize()));
  W().Spiral(3, 3, 0.0f, 1.0f, 100);
  W().Update();
  const auto& spiral = static_cast<Qor::CShaderSpiral&>(*W().GetDrawer()->shader);
  EXPECT_FLOAT_EQ(spiral.centerU, 0.5f);
  EXPECT_FLOAT_EQ(spiral.centerV, 0.5f);
}

TEST_F(WindowEffectTest, SpiralTurnsAboutTheSourceCentre) {
  W().Spiral(0, 0, 0.0f, 10.0f, 500);
  EXPECT_FALSE(W().GetSlot(ACTION_SPIRAL));
  WithImage();
  W().MoveSource(8, 4, 41, 21, 0);
  // Centre (8 + 20 + 4, 4 + 10 - 2) over the 64 x 32 texture.
  W().Spiral(4, -2, 0.0f, 6.0f, 1000);
  auto* spiral = Slot<CWindowActionSpiral>(ACTION_SPIRAL);
  ASSERT_TRUE(spiral);
  const auto shader = spiral->GetShader();
  ASSERT_TRUE(shader);
  EXPECT_FLOAT_EQ(shader->centerU, 0.5f);  // set at the first update
  Step();
  EXPECT_FLOAT_EQ(shader->centerU, 32.0f / 64.0f);
  EXPECT_FLOAT_EQ(shader->centerV, 12.0f / 32.0f);
  EXPECT_FLOAT_EQ(shader->strength, 0.1f);
  Step(58);
  EXPECT_TRUE(W().GetSlot(ACTION_SPIRAL));
  Step();
  EXPECT_FLOAT_EQ(shader->strength, 6.0f);
  EXPECT_FALSE(W().GetSlot(ACTION_SPIRAL));
  // A negative start starts from the present strength.
  W().Spiral(0, 0, -1.0f, 0.0f, 100);
  EXPECT_EQ(Slot<CWindowActionSpiral>(ACTION_SPIRAL)->GetShader(), shader);
  Step();
  EXPECT_FLOAT_EQ(shader->strength, 6.0f - 1.0f);
}

TEST_F(WindowEffectTest, AfterImageFadesAndRecordsWhatTheWindowDraws) {
  struct FadeCase {
    int alpha;
    int ms;
    float fade;
  };
  for (const FadeCase& c : {FadeCase {255, 1000, 4.25f}, FadeCase {100, -500, 0.1f},
                            FadeCase {100, 0, std::numeric_limits<float>::infinity()}}) {
    EXPECT_FLOAT_EQ(CWindowActionAfterImage::FadeStep(c.alpha, c.ms), c.fade) << c.alpha << " " << c.ms;
  }

  WithImage();
  W().SetVisible(true);
  W().AfterImage(2, 200, 1000, 1, 0, 0x00FF0000u);
  auto* action = Slot<CWindowActionAfterImage>(ACTION_AFTER_IMAGE);
  ASSERT_TRUE(action && action->GetTrail());
  EXPECT_FALSE(W().IsBusy());
  const Qor::CAfterImage& trail = *action->GetTrail();
  // Counter 0 at the start: the first drawing is recorded, the next (counter 1) is not.
  TakeQuads();
  W().Draw();
  EXPECT_EQ(trail.GetImages().size(), 1u);
  std::vector<RecordedQuad> quads = TakeQuads();
  ASSERT_EQ(quads.size(), 2u);  // the image, then its copy
  EXPECT_EQ(quads[1].quad.color[0], 0xC8FF0000u);
  Step();
  W().Draw();
  EXPECT_EQ(trail.GetImages().size(), 1u);
  EXPECT_NEAR(trail.GetImages().front().alpha, 200.0 - 200.0 / 60.0, 1e-3);
  Step();
  W().Draw();
  EXPECT_EQ(trail.GetImages().size(), 2u);

  // Endless: a new trail replaces it; interval or alpha 0 removes it.
  W().AfterImage(1, 255, 0, 0, 0, 0);
  EXPECT_EQ(W().GetSlot(ACTION_AFTER_IMAGE)->GetNext(), nullptr);
  EXPECT_NE(Slot<CWindowActionAfterImage>(ACTION_AFTER_IMAGE), action);
  W().Draw();
  Step();  // an infinite fade: every copy is gone at the next update
  EXPECT_TRUE(Slot<CWindowActionAfterImage>(ACTION_AFTER_IMAGE)->GetTrail()->GetImages().empty());
  W().AfterImage(0, 255, 1000, 0, 0, 0);
  EXPECT_FALSE(W().GetSlot(ACTION_AFTER_IMAGE));
  W().AfterImage(2, 0, 1000, 0, 0, 0);
  EXPECT_FALSE(W().GetSlot(ACTION_AFTER_IMAGE));

  // A waved window records no placements.
  W().AfterImage(1, 255, 1000, 0, 0, 0);
  W().Wave(2.0f, 10.0f, 1.0f);
  W().Draw();
  EXPECT_TRUE(Slot<CWindowActionAfterImage>(ACTION_AFTER_IMAGE)->GetTrail()->GetImages().empty());
}

TEST_F(WindowEffectTest, EveryEffectKindSurvivesASaveAndALoad) {
  ASSERT_TRUE(textures->CreateTexture(common->composedTarget, 640, 480, false, true));
  WithImage();
  W().Wave(4.0f, 12.0f, 2.5f);
  W().Flash(3, 800, 180, 0, true);
  W().ShowChange(1, 90, 0, 700);
  W().Mozaic(20, 200, 900);
  W().AfterImage(3, 150, 600, 1, 128, 0x102030u);
  Step(3);
  W().Spiral(2, 3, 1.5f, 9.0f, 400);  // not yet run: its first update is still to come
  RoundTrip r = SaveAndRestore(W());
  EXPECT_EQ(r.second, r.first);
  CTaskVelWindow& back = *r.restored;
  for (int k : {5, 7, 9, 13, 14, 15}) EXPECT_TRUE(back.GetSlot(k)) << k;
  // The restored shaders sit on the restored drawer with the saved values.
  ASSERT_TRUE(back.GetDrawer() && back.GetDrawer()->shader);
  EXPECT_EQ(back.GetDrawer()->shader->GetType(), Qor::CShader::TYPE_SPIRAL);
  auto* spiral = dynamic_cast<CWindowActionSpiral*>(back.GetSlot(14).get());
  EXPECT_FLOAT_EQ(spiral->GetShader()->strength, 1.5f);
  // The change starts its transition again at its first update.
  auto* change = dynamic_cast<CWindowActionChange*>(back.GetSlot(9).get());
  EXPECT_FALSE(change->GetTask());
  back.Update();
  EXPECT_TRUE(change->GetTask());
  auto* afterImage = dynamic_cast<CWindowActionAfterImage*>(back.GetSlot(15).get());
  EXPECT_EQ(afterImage->GetTrail()->GetColor(), 0x102030u);
  EXPECT_EQ(afterImage->GetTrail()->GetFlashStrength(), 128);
  back.End();
}

// One record of each effect kind byte for byte, from values the actions' own arithmetic gives
// (so a field order mistaken alike in writing and reading shows), and the same bytes written by
// hand read back to exactly their end: the byte after them is left for the next slot.
TEST_F(WindowEffectTest, EachEffectRecordHoldsItsFieldsInOrder) {
  WithImage();
  W().GetDrawer()->flashStrength = 15;
  struct RecordCase {
    const char* name;
    int slot;
    std::function<void()> make;
    int updates;
    ByteWriter record;  // after the kind byte
  };
  const RecordCase cases[] = {
      // Two updates of speed 2.5: phase 5.
      {"wave", ACTION_CUSTOM_DRAW_SLOT, [&] { W().Wave(4.0f, 12.0f, 2.5f); }, 2,
       ByteWriter().F32(4.0f).F32(12.0f).F32(5.0f).F32(2.5f)},
      // From 15 to 255 over 500 ms (30 frames): 8 a frame; one update made.
      {"flash", ACTION_FLASH, [&] { W().Flash(1, 500, 255, 0x00FF8040u, true); }, 1,
       ByteWriter().I32(1).F32(23.0f).F32(8.0f).U32(0x00FF8040u).U8(1).I32(29).I32(15).I32(15).I32(255).I32(15).I32(
           500)},
      // Not yet begun: the transition is not part of the record.
      {"show", ACTION_CHANGE, [&] { W().ShowChange(2, 90, 4, 700); }, 0,
       ByteWriter().I32(2).I32(700).I32(90).I32(4).U8(1)},
      // From 20 to 200 over 1000 ms (60 frames): 3 a frame; one update made.
      {"mosaic", ACTION_MOZAIC, [&] { W().Mozaic(20, 200, 1000); }, 1,
       ByteWriter().I32(59).F32(23.0f).F32(3.0f).I32(200)},
      // Centre (32 + 2, 16 + 3) of the 64 x 32 source; from 1.5 to 9 over 30 frames: the step is
      // set at the first update.
      {"spiral", ACTION_SPIRAL, [&] { W().Spiral(2, 3, 1.5f, 9.0f, 500); }, 1,
       ByteWriter().I32(29).F32(1.75f).F32(0.25f).F32(9.0f).I32(34).I32(19).U8(0)},
      // Alpha 150 over 1000 ms: 2.5 a frame.
      {"after-image", ACTION_AFTER_IMAGE, [&] { W().AfterImage(3, 150, 1000, 1, 128, 0x102030u); }, 0,
       ByteWriter().I32(3).I32(150).F32(2.5f).I32(1).U8(128).I32(0x102030)},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const boost::shared_ptr<IWindowAction> action = W().GetSlot(c.slot);
    ASSERT_TRUE(action);
    for (int i = 0; i < c.updates; ++i) action->Update();
    Qor::CSaveStream out;
    action->Save(out);
    EXPECT_EQ(out.GetData(), c.record.Data());

    Qor::CSaveStream in;
    in.WriteByte(static_cast<uint8_t>(action->GetType()));
    in.WriteBytes(c.record.Data().data(), c.record.Size());
    in.WriteByte(0xA5);
    const boost::shared_ptr<IWindowAction> loaded = LoadWindowAction(in, &W());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetType(), action->GetType());
    uint8_t next = 0;
    EXPECT_TRUE(in.ReadByte(next));
    EXPECT_EQ(next, 0xA5);
    EXPECT_TRUE(in.AtEnd());
    Qor::CSaveStream again;
    loaded->Save(again);
    EXPECT_EQ(again.GetData(), c.record.Data());
  }
}

TEST_F(WindowEffectTest, OlderAndDamagedEffectRecords) {
  WithImage();
  // Before version 16 a wave holds only its speed: amplitude and step 10, phase 0.
  manager->SetSaveVersion(15);
  bool atEnd = false;
  auto wave = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(0x81);
        s.WriteFloat(2.0f);
      },
      W(), &atEnd);
  ASSERT_TRUE(wave);
  EXPECT_TRUE(atEnd);
  EXPECT_FLOAT_EQ(static_cast<CWindowActionWave&>(*wave).GetAmplitude(), 10.0f);
  wave->Update();
  EXPECT_FLOAT_EQ(static_cast<CWindowActionWave&>(*wave).GetPhase(), 2.0f);
  manager->SetSaveVersion(CScriptManager::kSaveVersion);

  // An unstarted flash (kind 0) ends at its first update without touching the drawer.
  W().GetDrawer()->flashStrength = 77;
  auto flash = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(7);
        for (int b = 0; b < 41; ++b) s.WriteByte(0);
      },
      W(), &atEnd);
  ASSERT_TRUE(flash);
  EXPECT_TRUE(atEnd);
  EXPECT_FALSE(flash->Update());
  EXPECT_EQ(W().GetDrawer()->flashStrength, 77);

  // Mosaic, spiral and flash restored on a window without a drawer run safely.
  CTaskVelWindow& bare = Window(1);
  auto bareMosaic = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(13);
        s.WriteInt(2);
        s.WriteFloat(5.0f);
        s.WriteFloat(1.0f);
        s.WriteInt(9);
      },
      bare);
  auto bareSpiral = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(14);
        s.WriteInt(2);
        s.WriteFloat(-1.0f);
        s.WriteFloat(0.0f);
        s.WriteFloat(3.0f);
        s.WriteInt(4);
        s.WriteInt(4);
        s.WriteByte(1);
      },
      bare);
  auto bareFlash = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(7);
        s.WriteInt(1);
        s.WriteFloat(0.0f);
        s.WriteFloat(10.0f);
        s.WriteInt(0);
        s.WriteByte(1);
        s.WriteInt(2);
        for (int v : {0, 0, 255, 0, 500}) s.WriteInt(v);
      },
      bare);
  for (const auto& action : {bareMosaic, bareSpiral, bareFlash}) {
    ASSERT_TRUE(action);
    for (int i = 0; i < 80 && action->Update(); ++i) {
    }
  }
  EXPECT_FALSE(bare.GetDrawer());

  // An after-image record with a fade that takes nothing away gets the smallest fade.
  auto afterImage = LoadRecord(
      [](Qor::CSaveStream& s) {
        s.WriteByte(15);
        s.WriteInt(1);
        s.WriteInt(255);
        s.WriteFloat(std::numeric_limits<float>::quiet_NaN());
        s.WriteInt(0);
        s.WriteByte(0);
        s.WriteInt(0);
      },
      W());
  ASSERT_TRUE(afterImage);
  EXPECT_FLOAT_EQ(static_cast<float>(static_cast<CWindowActionAfterImage&>(*afterImage).GetTrail()->GetFadeStep()),
                  0.1f);
}

TEST_F(WindowEffectTest, EffectMethodsReachTheirActions) {
  WritePicture("img/fx.bmp", 16, 16);
  Call(0, WindowMethod::LOAD_IMAGE, {Arg::S("img/fx.bmp")});
  Call(0, WindowMethod::WAVE, {Arg::I(30), Arg::I(100), Arg::I(20)});
  EXPECT_FLOAT_EQ(Slot<CWindowActionWave>(5)->GetAmplitude(), 3.0f);
  Call(0, WindowMethod::FLASH, {Arg::I(1), Arg::I(500), Arg::I(255), Arg::I(0xFF), Arg::B(true)});
  EXPECT_TRUE(Slot<CWindowActionFlash>(7));
  Call(0, WindowMethod::MOZAIC, {Arg::I(0), Arg::I(10), Arg::I(500)});
  EXPECT_TRUE(Slot<CWindowActionMozaic>(13));
  Call(0, WindowMethod::SPIRAL, {Arg::I(0), Arg::I(0), Arg::I(0), Arg::I(100), Arg::I(500)});
  EXPECT_TRUE(Slot<CWindowActionSpiral>(14));
  Call(0, WindowMethod::AFTER_IMAGE, {Arg::I(2), Arg::I(255), Arg::I(1000), Arg::I(9), Arg::I(0), Arg::I(0)});
  ASSERT_TRUE(Slot<CWindowActionAfterImage>(15));
  EXPECT_EQ(Slot<CWindowActionAfterImage>(15)->GetTrail()->GetBlendType(), 0);  // 9 became 0
  Call(0, WindowMethod::HIDE, {Arg::I(1), Arg::I(0), Arg::I(0), Arg::I(500)});
  EXPECT_TRUE(Slot<CWindowActionChange>(9));
  EXPECT_FALSE(LogHas("not available yet"));
}

}  // namespace
}  // namespace QorTest
