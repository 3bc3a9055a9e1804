// A window's video action end to end over a recording drawing module: the window shows the
// video's texture at its size and stays busy while it plays or is paused; the video methods;
// a missing file's white 16x16 image; and the action's save record.
#include "tests/script/windows/WindowTestBed.h"

#include <algorithm>
#include <iterator>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/windows/WindowActionVideo.h"

namespace QorTest {
namespace {

class VideoActionTest : public WindowTestBed {
protected:
  CTaskVelWindow& W() { return Window(0); }
  void Play(const std::string& file, int startMs = 0, bool loop = false, int loopStartMs = 0) {
    Call(0, WindowMethod::PLAY_VIDEO, {Arg::S(file), Arg::I(startMs), Arg::B(loop), Arg::I(loopStartMs)});
  }
  FakeVideoTexture* Video() { return d3d->lastVideo; }
};

TEST_F(VideoActionTest, AWindowPlaysAVideoAndIsBusyUntilItEnds) {
  folder.WriteFile("movie/intro.avi", std::string("RIFF....AVI "));
  Play("movie\\intro.avi", 250, true, 100);
  FakeVideoTexture* video = Video();
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->open);
  EXPECT_EQ(video->type, "avi");
  EXPECT_TRUE(video->loop);
  EXPECT_EQ(video->loopStart, 100u);
  EXPECT_EQ(video->position, 250u);
  EXPECT_TRUE(video->playing);
  // The window takes the video's picture and size.
  EXPECT_EQ(W().GetImageWidth(), 40);
  EXPECT_EQ(W().GetImageHeight(), 30);
  EXPECT_EQ(W().GetWidth(), 40);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_VIDEO_POSITION), 250);

  W().Update();
  EXPECT_TRUE(W().IsBusy());
  Call(0, WindowMethod::PAUSE_VIDEO);
  EXPECT_TRUE(video->paused);
  W().Update();
  EXPECT_TRUE(W().IsBusy());  // paused still counts
  Call(0, WindowMethod::RESUME_VIDEO);
  EXPECT_TRUE(video->playing);

  Call(0, WindowMethod::SET_VIDEO_PARAMS, {Arg::I(40), Arg::I(65535), Arg::I(150)});
  EXPECT_EQ(video->volume, 40);
  EXPECT_EQ(video->balance, 0);
  EXPECT_EQ(video->rate, 150);

  video->ended = true;
  W().Update();
  EXPECT_FALSE(W().GetSlot(ACTION_VIDEO));
  EXPECT_FALSE(W().IsBusy());
  EXPECT_EQ(GetInt(0, WindowMethod::GET_VIDEO_POSITION), -1);
}

TEST_F(VideoActionTest, StopEmptiesTheSlotAndAMissingFileShowsWhite) {
  folder.WriteFile("clip.mpg", std::string(64, 'x'));
  Play("clip.mpg");
  FakeVideoTexture* video = Video();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->type, "mpg");
  Call(0, WindowMethod::STOP_VIDEO);
  // The slot is emptied, which closes and lets the video go.
  EXPECT_FALSE(W().GetSlot(ACTION_VIDEO));
  EXPECT_EQ(Video(), nullptr);
  // The methods do nothing on an empty slot.
  Call(0, WindowMethod::PAUSE_VIDEO);
  Call(0, WindowMethod::RESUME_VIDEO);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_VIDEO_POSITION), -1);

  Play("missing.avi");
  EXPECT_EQ(W().GetImageWidth(), 16);
  EXPECT_EQ(W().GetImageHeight(), 16);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_VIDEO_POSITION), -1);
  W().Update();
  EXPECT_FALSE(W().IsBusy());
}

TEST_F(VideoActionTest, TheSaveRecordHoldsTheSettingsAndARestoredVideoEndsAtOnce) {
  folder.WriteFile("a.avi", std::string("RIFF"));
  Play("a.avi", 0, true, 300);
  Call(0, WindowMethod::SET_VIDEO_PARAMS, {Arg::I(70), Arg::I(-20), Arg::I(65535)});
  Video()->position = 480;
  Video()->Pause();

  Qor::CSaveStream out;
  W().GetSlot(ACTION_VIDEO)->Save(out);
  Qor::CSaveStream expected;
  expected.WriteInt(70);
  expected.WriteInt(-20);
  expected.WriteInt(100);
  expected.WriteByte(1);
  expected.WriteInt(300);
  expected.WriteString("a.avi");
  expected.WriteInt(480);
  expected.WriteInt(Qor::VIDEO_PAUSED);
  EXPECT_EQ(out.GetData(), expected.GetData());

  Qor::CSaveStream reading;
  reading.WriteByte(ACTION_VIDEO);
  reading.WriteBytes(out.GetData().data(), out.GetData().size());
  auto restored = LoadWindowAction(reading, &W());
  ASSERT_TRUE(restored);
  EXPECT_TRUE(reading.AtEnd());
  auto* video = static_cast<CWindowActionVideo*>(restored.get());
  EXPECT_TRUE(video->IsLoop());
  // The video is not opened again: the action ends at its first update.
  EXPECT_FALSE(restored->Update());
}

TEST_F(VideoActionTest, ASecondVideoShowsAtOnceAndPlaysAfterTheFirst) {
  folder.WriteFile("a.avi", std::string("RIFF"));
  folder.WriteFile("b.avi", std::string("RIFF"));
  Play("a.avi");
  FakeVideoTexture* first = Video();
  Play("b.avi");
  FakeVideoTexture* second = Video();
  ASSERT_NE(first, second);
  // The window draws the second video's picture from now on, while the first holds the slot
  // (and the window busy) with the second queued behind it.
  EXPECT_EQ(W().GetDrawer()->GetTexture().Get(), second->GetTexture());
  const boost::shared_ptr<IWindowAction> occupant = W().GetSlot(ACTION_VIDEO);
  ASSERT_TRUE(occupant);
  EXPECT_EQ(static_cast<CWindowActionVideo*>(occupant.get())->GetVideo(), first);
  ASSERT_TRUE(occupant->GetNext());
  EXPECT_EQ(static_cast<CWindowActionVideo*>(occupant->GetNext().get())->GetVideo(), second);

  first->ended = true;
  W().Update();
  ASSERT_TRUE(W().GetSlot(ACTION_VIDEO));
  EXPECT_EQ(static_cast<CWindowActionVideo*>(W().GetSlot(ACTION_VIDEO).get())->GetVideo(), second);
  W().Update();
  EXPECT_TRUE(W().IsBusy());
  second->ended = true;
  W().Update();
  EXPECT_FALSE(W().IsBusy());
}

TEST_F(VideoActionTest, AWindowSavedDuringAVideoComesBackWithItsImage) {
  // The video's picture is 40 x 30: one image smaller, one larger.
  for (const auto& [width, height] : {std::pair {16, 16}, std::pair {64, 32}}) {
    SCOPED_TRACE(width);
    const std::string image = "img/still" + std::to_string(width) + ".bmp";
    WritePicture(image, static_cast<uint32_t>(width), height);
    folder.WriteFile("a.avi", std::string("RIFF"));
    CTaskVelWindow& w = Window(1);
    w.LoadImage(image);
    w.Place(100, 50);
    w.SetVisible(true);
    w.PlayVideo("a.avi", 0, false, 0);
    ASSERT_EQ(w.GetWidth(), 40);

    Qor::CSaveStream out;
    w.Save(out);
    Qor::CSaveStream in;
    in.WriteBytes(out.GetData().data(), out.GetData().size());
    auto restored = NewTaskForTest(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(restored->GetX(), 100);
    EXPECT_EQ(restored->GetWidth(), width);
    EXPECT_EQ(restored->GetHeight(), height);
    EXPECT_EQ(restored->GetSourceWidth(), width);
    EXPECT_EQ(restored->GetSourceHeight(), height);
    // The image is drawn once, untiled, at its own size.
    restored->Update();
    TakeQuads();
    restored->Draw();
    const auto quads = TakeQuads();
    ASSERT_EQ(quads.size(), 1u);
    const auto [left, right] = std::minmax_element(std::begin(quads[0].quad.x), std::end(quads[0].quad.x));
    EXPECT_EQ(*right - *left, width);
    restored->End();
    Call(1, WindowMethod::DELETE);
  }
}

}  // namespace
}  // namespace QorTest
