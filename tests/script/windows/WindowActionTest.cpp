// The motion actions frame by frame, the slot and chain rules, and a window's saved section.
#include "tests/script/windows/WindowTestBed.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>

#include "game/Core/SaveStream.h"
#include "game/Drawing/DrawText.h"
#include "game/Drawing/GOutStr.h"
#include "game/SubSystem/script/windows/WindowActionMove.h"
#include "game/SubSystem/script/windows/WindowActionScroll.h"

namespace QorTest {
namespace {

class WindowActionTest : public WindowTestBed {
protected:
  CTaskVelWindow& W() { return Window(0); }
  // One update of the window alone.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) W().Update();
  }
  size_t ChainLength(int slot) {
    size_t n = 0;
    for (const IWindowAction* a = W().GetSlot(slot).get(); a != nullptr; a = a->GetNext().get()) ++n;
    return n;
  }
};

TEST_F(WindowActionTest, MoveStepsByTheDistanceOverTAndSnapsOnTheLastFrame) {
  W().Move(600, 0, 1000, 0.0f, 0.0f);
  for (int frame = 1; frame < 60; ++frame) {
    Step();
    ASSERT_EQ(W().GetX(), 10 * frame) << frame;
  }
  ASSERT_TRUE(W().GetSlot(ACTION_MOVE));
  Step();
  EXPECT_EQ(W().GetX(), 600);
  EXPECT_FALSE(W().GetSlot(ACTION_MOVE));

  // With an acceleration the first velocity is (target - start) / T - T a / 2.
  W().Place(0, 0);
  W().Move(600, 0, 1000, 0.5f, 0.0f);
  auto* move = static_cast<CWindowActionMove*>(W().GetSlot(ACTION_MOVE).get());
  EXPECT_NEAR(move->GetVelocityX(), 10.0f - 15.0f, 1e-4f);
  Step();
  EXPECT_EQ(W().GetX(), -4);  // -4.999999 truncated toward zero
  EXPECT_NEAR(move->GetVelocityX(), -4.5f, 1e-4f);

  // 10 ms is no frame: the first update snaps.
  W().ClearSlot(ACTION_MOVE);
  W().Move(7, 8, 10, 0.0f, 0.0f);
  Step();
  EXPECT_EQ(W().GetX(), 7);
  EXPECT_EQ(W().GetY(), 8);
  EXPECT_FALSE(W().GetSlot(ACTION_MOVE));
}

TEST_F(WindowActionTest, AlphaStretchRotateAndZ) {
  // Alpha to 300 keeps the low byte: 44.
  W().SetAlpha(300, 100);
  Step(6);
  EXPECT_EQ(W().GetColor() >> 24, 44u);
  EXPECT_FALSE(W().GetSlot(ACTION_ALPHA));
  // A fade from 255 to 0 over 1000 ms loses 4.25 a frame.
  W().SetAlphaNow(255);
  W().SetAlpha(0, 1000);
  Step();
  EXPECT_EQ(W().GetColor() >> 24, 250u);

  // Stretch of 60 frames: 60 steps, then the snap.
  W().SetSize(0, 0);
  W().Resize(120, 60, 1000);
  Step(59);
  EXPECT_EQ(W().GetWidth(), 118);
  Step();
  ASSERT_TRUE(W().GetSlot(ACTION_STRETCH));
  Step();
  EXPECT_EQ(W().GetWidth(), 120);
  EXPECT_EQ(W().GetHeight(), 60);
  EXPECT_FALSE(W().GetSlot(ACTION_STRETCH));
  // A stretch to the size it has snaps at once.
  W().Resize(120, 60, 1000);
  Step();
  EXPECT_FALSE(W().GetSlot(ACTION_STRETCH));

  // Rotation of 0 ms sets the angles; a timed one turns from the angle brought into [0, 360).
  W().Rotate(10.0f, 20.0f, 370.0f, 0);
  EXPECT_FLOAT_EQ(W().GetAngleZ(), 370.0f);
  W().Rotate(0.0f, 0.0f, 90.0f, 500);
  EXPECT_FLOAT_EQ(W().GetAngleZ(), 10.0f);
  Step(29);
  EXPECT_NEAR(W().GetAngleZ(), 97.0f, 1e-3f);
  Step();
  EXPECT_FLOAT_EQ(W().GetAngleZ(), 100.0f);
  EXPECT_FALSE(W().GetSlot(ACTION_ROTATE));
  // Endless: dz every frame, not busy; a finite rotation then replaces it at once.
  W().Rotate(0.0f, 0.0f, 5.0f, -1);
  Step(3);
  EXPECT_FLOAT_EQ(W().GetAngleZ(), 115.0f);
  EXPECT_FALSE(W().IsBusy());
  W().Rotate(0.0f, 0.0f, 45.0f, 1000);
  EXPECT_EQ(ChainLength(ACTION_ROTATE), 1u);
  EXPECT_TRUE(W().IsBusy());
  // Angles that are not finite normalise to 0 instead of looping.
  W().SetAngles(std::numeric_limits<float>::infinity(), 1e30f, -725.0f);
  W().Rotate(0.0f, 0.0f, 0.0f, 1000);
  EXPECT_FLOAT_EQ(W().GetAngleX(), 0.0f);
  EXPECT_FLOAT_EQ(W().GetAngleZ(), 355.0f);

  // Z move.
  W().SetZ(10600, 100);
  Step();
  EXPECT_EQ(W().GetZ(), 10100);
  Step(5);
  EXPECT_EQ(W().GetZ(), 10600);
}

TEST_F(WindowActionTest, ShakeRunsBetweenTheAmplitudes) {
  W().Shake(4, 0, 3.0f, 0.0f, 0);
  const std::vector<int> expected = {3, 4, 1, -2, -4, -1, 2, 4};
  for (size_t i = 0; i < expected.size(); ++i) {
    Step();
    ASSERT_EQ(W().GetDrawOffsetX(), expected[i]) << i;
  }
  // StopShake leaves the last offset.
  W().StopShake();
  Step();
  EXPECT_EQ(W().GetDrawOffsetX(), 4);
  // A timed shake ends at rest.
  W().Shake(4, 4, 3.0f, 3.0f, 50);  // 3 frames
  Step(2);
  EXPECT_NE(W().GetDrawOffsetX(), 0);
  Step();
  EXPECT_EQ(W().GetDrawOffsetX(), 0);
  EXPECT_EQ(W().GetDrawOffsetY(), 0);
  EXPECT_FALSE(W().GetSlot(ACTION_SHAKE));
}

TEST_F(WindowActionTest, ScrollWrapsOverTheImageAndFollowsThePlayer) {
  WritePicture("img/tile.bmp", 64, 32);
  W().LoadImage("img/tile.bmp");
  W().Scroll(10.0f, -5.0f, 0.0f, 0.0f, 0);
  const std::vector<std::pair<int, int>> expected = {{10, 27}, {20, 22}, {30, 17}, {40, 12}, {50, 7},
                                                     {60, 2},  {6, 29},  {16, 24}};
  for (size_t i = 0; i < expected.size(); ++i) {
    Step();
    EXPECT_EQ(W().GetSourceX(), expected[i].first) << i;
    EXPECT_EQ(W().GetSourceY(), expected[i].second) << i;
  }
  // Wrapping by whole sizes, without a loop over the distance; a zero size is left alone.
  EXPECT_FLOAT_EQ(CWindowActionScroll::Wrap(100000.5f, 64.0f), 32.5f);
  EXPECT_FLOAT_EQ(CWindowActionScroll::Wrap(1e9f, 64.0f), 64.0f);
  EXPECT_FLOAT_EQ(CWindowActionScroll::Wrap(128.0f, 64.0f), 64.0f);
  EXPECT_FLOAT_EQ(CWindowActionScroll::Wrap(-1.0f, 64.0f), 63.0f);
  EXPECT_FLOAT_EQ(CWindowActionScroll::Wrap(-5.0f, 0.0f), -5.0f);

  // A share of the player's movement on a looping map 64 tiles (2048 pixels) wide.
  W().ClearSlot(ACTION_SCROLL);
  W().SetSourceOffset(0, 0);
  WriteBasicChipSet();
  MakePlayer();
  VrbScript script;
  script.Function().Return();
  Enter(1, OpenMap(64, 16), script);
  Player().SetPosition(10, 2, 0);
  W().Scroll(0.0f, 0.0f, 0.5f, 0.0f, 0);
  Player().SetPosition(11, 2, 0);  // 32 pixels to the right
  Step();
  EXPECT_EQ(W().GetSourceX(), 16);
  Player().SetPosition(63, 2, 0);
  Step();
  Player().SetPosition(0, 2, 0);  // across the edge: +32 the short way
  const int before = W().GetSourceX();
  Step();
  EXPECT_EQ(W().GetSourceX(), (before + 16) % 64);
}

TEST_F(WindowActionTest, SourceMove) {
  WritePicture("img/sheet.bmp", 128, 64);
  W().LoadImage("img/sheet.bmp");
  W().MoveSource(64, 32, 32, 16, 100);  // 6 frames
  Step();
  EXPECT_EQ(W().GetSourceX(), 10);
  EXPECT_EQ(W().GetSourceWidth(), 112);
  Step(5);
  EXPECT_EQ(W().GetSourceX(), 64);
  EXPECT_EQ(W().GetSourceY(), 32);
  EXPECT_EQ(W().GetSourceWidth(), 32);
  EXPECT_EQ(W().GetSourceHeight(), 16);
  W().MoveSource(-1, 0, 0, -3, 0);
  EXPECT_EQ(W().GetSourceX(), 127);
  EXPECT_EQ(W().GetSourceWidth(), 1);
  EXPECT_EQ(W().GetSourceHeight(), 1);
}

TEST_F(WindowActionTest, ChainRules) {
  // Two finite moves: the second waits and starts from where it was made.
  W().Move(60, 0, 100, 0.0f, 0.0f);
  W().Move(120, 0, 100, 0.0f, 0.0f);
  EXPECT_EQ(ChainLength(ACTION_MOVE), 2u);
  Step(6);
  EXPECT_EQ(W().GetX(), 60);
  Step();
  EXPECT_EQ(W().GetX(), 20);  // from 0, 20 a frame
  Step(5);
  EXPECT_EQ(W().GetX(), 120);
  EXPECT_FALSE(W().GetSlot(ACTION_MOVE));

  // At most 52 actions in a slot.
  for (int i = 0; i < 60; ++i) W().Move(i, 0, 1000, 0.0f, 0.0f);
  EXPECT_EQ(ChainLength(ACTION_MOVE), 52u);
  W().ClearSlot(ACTION_MOVE);

  // An endless occupant is replaced with its chain; a finite one keeps its place.
  W().Shake(2, 2, 1.0f, 1.0f, 0);
  W().Shake(3, 3, 1.0f, 1.0f, 1000);
  EXPECT_EQ(ChainLength(ACTION_SHAKE), 1u);
  W().Shake(4, 4, 1.0f, 1.0f, 0);
  EXPECT_EQ(ChainLength(ACTION_SHAKE), 2u);
  // An empty action clears the follower of the link it is given to.
  W().GetSlot(ACTION_SHAKE)->Append(boost::shared_ptr<IWindowAction>(), 0);
  EXPECT_EQ(ChainLength(ACTION_SHAKE), 1u);
  // A window with the slots of different kinds runs each once per frame.
  W().Move(5, 0, 100, 0.0f, 0.0f);
  W().SetZ(10060, 100);
  Step();
  EXPECT_EQ(W().GetZ(), 10010);
  EXPECT_GT(W().GetX(), 0);
}

TEST_F(WindowActionTest, AWindowSectionReadsBackAsItWasWritten) {
  WritePicture("img/back.bmp", 64, 32);
  Call(0, WindowMethod::LOAD_IMAGE, {Arg::S("img/back.bmp")});
  Call(0, WindowMethod::SET_BLEND, {Arg::I(3)});
  Call(0, WindowMethod::SET_CENTRED, {Arg::B(true)});
  Call(0, WindowMethod::MSG, {Arg::S("Saved text")});
  W().Move(300, 200, 1000, 0.0f, 0.0f);
  W().Move(10, 20, 500, 0.01f, 0.0f);  // a follower (not saved)
  W().SetAlpha(10, 1000);
  W().Resize(200, 100, 500);
  W().Rotate(1.0f, 2.0f, 3.0f, 800);
  W().Shake(4, 5, 1.5f, 2.5f, 0);
  W().Scroll(1.0f, 2.0f, 0.5f, 0.25f, 900);
  W().MoveSource(5, 6, 7, 8, 700);
  W().SetZ(20000, 600);
  W().SetAngles(1.0f, 2.0f, 3.0f);
  Step(3);

  Qor::CSaveStream first;
  W().Save(first);
  Qor::CSaveStream reading;
  reading.WriteBytes(first.GetData().data(), first.GetData().size());
  auto restored = NewTaskForTest(reading);
  EXPECT_TRUE(reading.AtEnd());
  Qor::CSaveStream second;
  restored->Save(second);
  // The restored text shows again from its start and was measured at its saved size; the rest
  // of the section is the same.
  EXPECT_EQ(second.GetData(), first.GetData());
  EXPECT_EQ(restored->GetBlendType(), 3);
  EXPECT_TRUE(restored->IsCentred());
  EXPECT_EQ(restored->GetImageName(), "img/back.bmp");
  EXPECT_EQ(restored->GetImageWidth(), 64);
  ASSERT_TRUE(restored->GetText());
  EXPECT_EQ(restored->GetText()->GetPriority(), -1);
  for (int k : {0, 1, 2, 3, 4, 6, 11, 12}) EXPECT_TRUE(restored->GetSlot(k)) << k;
  EXPECT_EQ(restored->GetSlot(0)->GetNext(), nullptr);
  restored->End();
}

TEST_F(WindowActionTest, OlderSectionsAndDamagedSlotCounts) {
  // Version 14: no X and Y angles, three discarded floats, a rotation record of 12 bytes; the
  // scroll record ends after its frames before version 11 (not here).
  manager->SetSaveVersion(14);
  Qor::CSaveStream old;
  old.WriteInt(2);                       // blend
  old.WriteByte(1);                      // visible
  old.WriteByte(0);                      // centred
  for (int v : {5, 6, 7000, 0, 0}) old.WriteInt(v);
  old.WriteInt(static_cast<int32_t>(0x80FFFFFFu));
  old.WriteFloat(45.0f);                 // angle Z
  for (int i = 0; i < 3; ++i) old.WriteFloat(9.0f);
  for (int v : {0, 0, 1, 1}) old.WriteInt(v);
  old.WriteString("");
  old.WriteString("");
  old.WriteInt(0);
  old.WriteInt(0);
  for (int i = 0; i < 4; ++i) old.WriteInt(0);
  old.WriteString("");
  old.WriteByte(0);
  old.WriteByte(20);  // more slots than a window has
  for (int i = 0; i < 20; ++i) {
    if (i == 3) {
      old.WriteByte(3);
      old.WriteInt(-1);
      old.WriteFloat(0.0f);
      old.WriteFloat(2.0f);
    } else if (i == 7) {
      old.WriteByte(7);  // an unstarted flash: ends at its first update
      for (int b = 0; b < 41; ++b) old.WriteByte(0);
    } else if (i == 18) {
      old.WriteByte(1);  // past the sixteen slots: read and dropped
      old.WriteInt(5);
      old.WriteFloat(0.0f);
      old.WriteFloat(1.0f);
      old.WriteInt(9);
    } else {
      old.WriteByte(0xFF);
    }
  }
  old.WriteInt(0x12345678);
  auto restored = NewTaskForTest(old);
  int32_t after = 0;
  ASSERT_TRUE(old.ReadInt(after));
  EXPECT_EQ(after, 0x12345678);
  EXPECT_EQ(restored->GetBlendType(), 2);
  EXPECT_EQ(restored->GetZ(), 7000);
  EXPECT_FLOAT_EQ(restored->GetAngleX(), 0.0f);
  EXPECT_FLOAT_EQ(restored->GetAngleZ(), 45.0f);
  ASSERT_TRUE(restored->GetSlot(3));
  EXPECT_TRUE(restored->GetSlot(3)->IsEndless());
  EXPECT_TRUE(restored->GetSlot(7));
  restored->Update();
  EXPECT_FALSE(restored->GetSlot(7));
  EXPECT_FLOAT_EQ(restored->GetAngleZ(), 47.0f);
  restored->End();

  // A damaged section: a window of 0 x 0 with a message, whose text claims a huge page. The
  // message is measured as the window's size, and the text's canvas is made only that large.
  manager->SetSaveVersion(CScriptManager::kSaveVersion);
  Qor::CSaveStream damaged;
  damaged.WriteInt(0);
  damaged.WriteByte(1);
  damaged.WriteByte(0);
  for (int v : {0, 0, 10000, 0, 0}) damaged.WriteInt(v);
  damaged.WriteInt(-1);
  for (int i = 0; i < 3; ++i) damaged.WriteFloat(0.0f);
  for (int v : {0, 0, 1, 1}) damaged.WriteInt(v);
  damaged.WriteString("Hi");
  damaged.WriteString("");
  damaged.WriteInt(0);
  damaged.WriteInt(0);
  for (int v : {0, 0, 100000, 100000}) damaged.WriteInt(v);
  damaged.WriteString("");
  damaged.WriteByte(0);
  damaged.WriteByte(0);
  auto measured = NewTaskForTest(damaged);
  ASSERT_TRUE(measured->GetText());
  const Qor::CDrawText& text = *measured->GetText();
  EXPECT_GT(measured->GetWidth(), 0);
  EXPECT_LT(measured->GetWidth(), 200);
  EXPECT_EQ(text.GetWidth(), measured->GetWidth());
  ASSERT_TRUE(text.GetPage().canvas);
  EXPECT_LE(text.GetPage().canvas->GetWidth(), measured->GetWidth());
  EXPECT_LE(text.GetPage().canvas->GetHeight(), measured->GetHeight());
  measured->End();

  // A section cut short reads as far as it goes without harm.
  Qor::CSaveStream cut;
  cut.WriteInt(1);
  cut.WriteByte(1);
  auto partial = NewTaskForTest(cut);
  EXPECT_TRUE(cut.AtEnd());
  partial->End();
}

}  // namespace
}  // namespace QorTest
