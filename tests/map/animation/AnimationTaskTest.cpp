// Animation tasks against the recording drawing module and the stand-in sound module: frame
// sequences, cell placement and aim, sound cues, the target track on a window image, the back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/SubSystem/anim/ADraw.h"
#include "tests/map/animation/AnimTestBed.h"
#include "tests/support/WavWriter.h"

namespace QorTest {
namespace {

// Adds two helpers to the bed's recording drawing module: picking one batch's quads out of the
// recorded draws, and writing the 16 x 16 image that the cell tests load.
class AnimationTaskTest : public AnimTestBed {
protected:
  // The quads that one batch drew since the last call of TakeQuads.
  std::vector<RecordedQuad> QuadsOf(const Qor::ID3DRender* batch) const {
    // Calls are matched by the batch pointer alone and the record is never cleared here, so each
    // test clears d3d->draws before the DrawFrame it inspects. Quads from several calls of one
    // batch are joined in draw order.
    std::vector<RecordedQuad> quads;
    for (const DrawCall& call : d3d->draws) {
      if (call.renderer == batch) quads.insert(quads.end(), call.quads.begin(), call.quads.end());
    }
    return quads;
  }
  // The image, written once.
  void Picture() { WritePicture("img/cell.bmp", 16, 16); }
};

// The cell shows the whole 16 x 16 image at natural size with its top-left at (left, top). For
// example, CellAt(1, 2) covers (1, 2) to (17, 18), which the placement test checks through corners
// 1 and 2.
AmbCell CellAt(int16_t left, int16_t top, int16_t depth = 0) {
  AmbCell cell;
  cell.Source(0, 0, 16, 16).Dest(left, top, static_cast<int16_t>(left + 16), static_cast<int16_t>(top + 16));
  cell.depth = depth;
  return cell;
}

TEST_F(AnimationTaskTest, AOneShotAnimationShowsEachFrameOnceThenEnds) {
  Picture();
  AnimWriter anim(3);
  anim.Image("img/cell.bmp");
  const int thread = anim.Thread(0);
  anim.Cell(thread, 0, CellAt(0, 0, 5)).CellKind(thread, 1, 2).Cell(thread, 2, CellAt(0, 0, -7));
  auto task = Play(anim);
  const auto& t = task->GetThreads().at(0);
  // The priority is 10000 plus the depth of the cell in the current frame, so frame 0 with depth 5
  // gives 10005.
  EXPECT_EQ(t->GetPriority(), 10005);
  EXPECT_TRUE(t->IsPlaying());
  EXPECT_TRUE(t->IsVisible());

  // Frame 1 has only a kind and no cell, so its priority stays at 10000. Frame 2's depth of -7
  // gives 9993. The third Update wraps back to frame 0, whose 10005 returns even though the thread
  // has stopped.
  const std::vector<int> frames {1, 2, 0};
  const std::vector<int> priorities {10000, 9993, 10005};  // a frame without a cell: 10000
  for (size_t i = 0; i < frames.size(); ++i) {
    tasks->Update();
    EXPECT_EQ(t->GetFrame(), frames[i]);
    EXPECT_EQ(t->GetPriority(), priorities[i]);
  }
  // Rewound and stopped: frame 2 was the last one shown.
  EXPECT_FALSE(t->IsPlaying());
  // A stopped thread is invisible, and its cell drawer's batch gets no quad.
  EXPECT_FALSE(t->IsVisible());
  d3d->draws.clear();
  DrawFrame();
  EXPECT_TRUE(QuadsOf(t->GetCellDrawer()->GetBatch()).empty());
  // The animation ends one Update after its last frame, when it first finds no thread playing.
  EXPECT_FALSE(task->IsEnded());
  tasks->Update();  // the animation sees nothing playing
  EXPECT_FALSE(task->IsRunning());
  EXPECT_TRUE(task->IsEnded());
  // Weak pointers show whether the task and its thread outlive the test's own reference. Two
  // Updates are given before both are expected to be gone.
  boost::weak_ptr<CTaskThread> weakThread = t;
  boost::weak_ptr<CTaskAnimation> weakTask = task;
  task.reset();
  tasks->Update();
  tasks->Update();
  EXPECT_TRUE(weakTask.expired());
  EXPECT_TRUE(weakThread.expired());  // ended with the animation
}

TEST_F(AnimationTaskTest, ALoopingAnimationWrapsAndNeverEnds) {
  Picture();
  AnimWriter anim(3);
  anim.Image("img/cell.bmp");
  const int thread = anim.Thread(0);
  for (int f = 0; f < 3; ++f) anim.Cell(thread, f, CellAt(static_cast<int16_t>(10 * f), 0));
  auto task = Play(anim, true);
  const auto& t = task->GetThreads().at(0);
  // With three frames, the frame after the i-th Update is i mod 3, so the tenth Update lands on
  // frame 1, whose cell is at x 10.
  for (int i = 1; i <= 10; ++i) {
    tasks->Update();
    EXPECT_EQ(t->GetFrame(), i % 3);
  }
  EXPECT_TRUE(task->IsRunning());
  EXPECT_FALSE(task->IsEnded());
  d3d->draws.clear();
  DrawFrame();
  const auto quads = QuadsOf(t->GetCellDrawer()->GetBatch());
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].quad.x[1], 10);  // frame 1 of the third round
}

TEST_F(AnimationTaskTest, CellsArePlacedAboutTheWindowImage) {
  Picture();
  CTaskVelWindow& w = ImageWindow();  // 64 x 32 at (100, 50): centre (132, 66)
  DrawFrame();                        // the drawer remembers where the image went
  struct Case {
    int8_t percent;
    uint8_t anchor;
    int dx, dy;  // with the window's drawer
  };
  // The anchor numbers follow a keypad laid over the image: 5 is its centre, 7 its top-left and 3
  // its bottom-right. The offset is that point scaled by the percent, so 50 of (164, 82) gives
  // (82, 41). Anchors 0 and 10 use the screen centre (320, 240) instead, and -100 negates it.
  const std::vector<Case> cases {
      {0, 5, 0, 0},       // placed at its stored corners
      {100, 5, 132, 66},  // about the image's centre
      {100, 7, 100, 50},
      {50, 3, 82, 41},    // half of the bottom-right corner (164, 82)
      {100, 0, 320, 240}, // no keypad position: the screen's centre
      {-100, 10, -320, -240},
  };
  // All cases go into one single-frame animation with one thread each, so thread i holds case i.
  AnimWriter anim(1);
  anim.Image("img/cell.bmp");
  for (const Case& c : cases) {
    const int thread = anim.Thread(0);
    AmbCell cell = CellAt(1, 2);
    cell.anchorPercent = c.percent;
    cell.anchorPosition = c.anchor;
    // The cell colour has alpha 0x80 and white channels, so the expected quad colour shows the
    // thread's white taking one off each channel: 0x80 becomes 0x7F and 0xFF becomes 0xFE.
    cell.color[0] = 0x80FFFFFFu;
    anim.Cell(thread, 0, cell);
  }
  // The same animation is played with the window's drawer and then with none. Without a drawer the
  // anchor mode is 0 and every case keeps its stored corners.
  for (bool withWindow : {true, false}) {
    SCOPED_TRACE(withWindow);
    auto task = Play(anim, true, withWindow ? w.GetDrawer() : boost::shared_ptr<CADraw>());
    d3d->draws.clear();
    DrawFrame();
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& t = task->GetThreads().at(i);
      EXPECT_EQ(t->GetAnchorMode(), withWindow ? 1 : 0);
      const auto quads = QuadsOf(t->GetCellDrawer()->GetBatch());
      ASSERT_EQ(quads.size(), 1u);
      const Qor::SpriteQuad& q = quads[0].quad;
      const int dx = withWindow ? cases[i].dx : 0;
      const int dy = withWindow ? cases[i].dy : 0;
      EXPECT_EQ(q.x[1], 1 + dx);  // corner 1: (left, top)
      EXPECT_EQ(q.y[1], 2 + dy);
      EXPECT_EQ(q.x[2], 17 + dx);
      EXPECT_EQ(q.y[2], 18 + dy);
      EXPECT_EQ(q.u[0], 16);
      EXPECT_EQ(q.w[0], 1.0f);
      EXPECT_EQ(q.color[0], 0x7FFEFEFEu);  // times the thread's white
    }
    // Ending the task and updating once lets the first play go before the second one starts.
    task->End();
    tasks->Update();
  }
}

TEST_F(AnimationTaskTest, AimTurnsTheCellTowardsTheTarget) {
  Picture();
  // A cell centred on (100, 100) aims at the target position (200, 100): straight right.
  for (uint8_t aim : {100, 50}) {
    SCOPED_TRACE(static_cast<int>(aim));
    AnimWriter anim(1);
    anim.Image("img/cell.bmp");
    const int thread = anim.Thread(0);
    AmbCell cell;
    // The 20 x 20 destination centres the cell on (100, 100), so the middle of its top edge starts
    // at (0, -10) from the centre.
    cell.Source(0, 0, 16, 16).Dest(90, 90, 110, 110);
    cell.aimPercent = aim;
    anim.Cell(thread, 0, cell);
    AmbTarget target;
    // With placePercent 0, the target's x and y are used as they stand. The centred target in the
    // target-track test shows the same rule.
    target.placePercent = 0;
    target.x = 200;
    target.y = 100;
    anim.Target(0, target);
    auto task = Play(anim, true);
    Qor::SpriteQuad q;
    ASSERT_TRUE(task->GetThreads().at(0)->MakeQuad(q));
    // The middle of the top edge (corners 0 and 1) before the turn is 10 above the centre.
    const double mx = (q.x[0] + q.x[1]) / 2.0 - 100.0;
    const double my = (q.y[0] + q.y[1]) / 2.0 - 100.0;
    if (aim == 100) {
      EXPECT_NEAR(mx, 10.0, 1.0);
      EXPECT_NEAR(my, 0.0, 1.0);
    } else {
      EXPECT_NEAR(mx, 7.07, 1.0);
      EXPECT_NEAR(my, -7.07, 1.0);
    }
    task->End();
    tasks->Update();
  }
}

TEST_F(AnimationTaskTest, SoundCuesDriveTheTracksBuffer) {
  Picture();
  folder.WriteFile("se/hit.wav", std::string("RIFF...."));
  CTaskVelWindow& w = ImageWindow();  // centre x 132
  DrawFrame();
  AnimWriter anim(8);
  anim.Image("img/cell.bmp");
  anim.Thread(0);
  const int cellThread = anim.Thread(0);
  anim.Cell(cellThread, 5, CellAt(642, 0));  // stored centre x 650, whatever the anchor
  // The name is given in capitals while the file is written in lower case, yet one buffer is
  // expected, so the lookup does not depend on case.
  const int track = anim.SoundTrack("SE/HIT.WAV", false);
  anim.Sound(track, 0, {2, 100, 100, 0, 255});  // frame 0 is never cued without a loop
  anim.Sound(track, 1, {2, 100, 255, 0, 255});
  anim.Sound(track, 2, {5, 0, 254, 0, 50});
  anim.Sound(track, 3, {5, 255, 0, 0, 255});
  anim.Sound(track, 4, {5, 200, 240, 0, 255});
  anim.Sound(track, 5, {3, 100, 240, 1, 255});
  anim.Sound(track, 6, {5, 100, 240, 1, 255});   // thread 1 has no cell in frame 6
  anim.Sound(track, 7, {5, 100, 240, 9, 255});   // no thread 9
  auto task = Play(anim, false, w.GetDrawer());
  ASSERT_EQ(sound->buffers.size(), 1u);
  FakeSoundBuffer& buffer = *sound->buffers[0].Get();
  ASSERT_EQ(task->GetSounds().at(0)->GetBuffer(), &buffer);

  // Entry i is what the buffer receives during Update i + 1, that is, from the cue of frame i + 1.
  // The last entry comes from the wrap back to frame 0.
  const std::vector<std::vector<std::string>> expected {
      {"play once", "volume 0"},
      {"volume -10000", "frequency 11025"},    // pan 15400 is left alone
      {"volume -4605", "pan -10000"},          // the stored 255 is 1
      {"volume 0", "pan -1762"},               // (132 - 320) x 9.375
      {"stop", "volume 0", "pan 3093"},        // (650 - 320) x 9.375
      {"volume 0", "pan -3000"},
      {"volume 0", "pan -3000"},
      {"position 0"},                          // rewound while stopped
  };
  EXPECT_EQ(buffer.calls, std::vector<std::string> {"volume 0"});  // Start: full volume
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Clearing before each Update leaves only that frame's calls to compare.
    buffer.calls.clear();
    tasks->Update();
    EXPECT_EQ(buffer.calls, expected[i]);
  }
  // After the wrap the track has stopped. One more Update lets the animation find nothing playing
  // and end.
  EXPECT_FALSE(task->GetSounds().at(0)->IsPlaying());
  tasks->Update();
  EXPECT_TRUE(task->IsEnded());
  buffer.calls.clear();
  task.reset();
  tasks->Update();
  tasks->Update();
  EXPECT_EQ(buffer.calls, std::vector<std::string> {"stop"});  // let go when the track goes
}

TEST_F(AnimationTaskTest, VolumeAndPanConversions) {
  // The expected volumes fit 1000 x ln(volume / 100) cut toward zero: 1 gives -4605.17, which
  // becomes -4605, and 50 gives -693.1, which becomes -693. Anything at or below 0 gives -10000,
  // and anything from 100 up gives 0.
  EXPECT_EQ(CTaskSound::VolumeToMb(100), 0);
  EXPECT_EQ(CTaskSound::VolumeToMb(0), -10000);
  EXPECT_EQ(CTaskSound::VolumeToMb(-3), -10000);
  EXPECT_EQ(CTaskSound::VolumeToMb(1), -4605);
  EXPECT_EQ(CTaskSound::VolumeToMb(50), -693);
  EXPECT_EQ(CTaskSound::VolumeToMb(254), 0);
  // Pans are (x - 320) x 9.375 cut toward zero and held within -10000 to 10000. For example, 0
  // gives -3000 and 650 gives 3093.75, which becomes 3093. The sound test expects x 0 wherever a
  // cue's position cannot be found.
  EXPECT_EQ(CTaskSound::PanOfX(320), 0);
  EXPECT_EQ(CTaskSound::PanOfX(0), -3000);
  EXPECT_EQ(CTaskSound::PanOfX(100000), 10000);
  EXPECT_EQ(CTaskSound::PanOfX(-100000), -10000);
}

TEST_F(AnimationTaskTest, ALoopingTrackPlaysLoopingAndCuesFrameZeroAfterTheWrap) {
  folder.WriteFile("se/hit.wav", std::string("RIFF...."));
  AnimWriter anim(2);
  const int track = anim.SoundTrack("se/hit.wav", true);
  // A single frame-0 cue checks that a looping animation cues frame 0 on the wrap, which a
  // one-shot animation never does.
  anim.Sound(track, 0, {2, 100, 150, 0, 200});
  auto task = Play(anim, true);
  FakeSoundBuffer& buffer = *sound->buffers.at(0).Get();
  buffer.calls.clear();
  tasks->Update();  // frame 1: nothing
  EXPECT_TRUE(buffer.calls.empty());
  tasks->Update();  // wrapped to frame 0
  // The buffer is rewound before it plays. Because the track was made looping it plays looping,
  // and the cue's pan and frequency follow the volume.
  EXPECT_EQ(buffer.calls, (std::vector<std::string> {"position 0", "play loop", "volume 0", "pan 5000",
                                                      "frequency 44100"}));
  EXPECT_TRUE(buffer.looping);
}

TEST_F(AnimationTaskTest, ASoundTrackWithoutABufferCountsItsFramesSilently) {
  AnimWriter anim(2);
  const int track = anim.SoundTrack("se/missing.wav", false);
  anim.Sound(track, 1, {2, 100, 100, 0, 255});
  auto task = Play(anim);
  // No buffer is made, yet the cue still marks the track as playing, so the animation keeps its
  // usual timing: two frames, then one Update to end.
  EXPECT_TRUE(sound->buffers.empty());
  EXPECT_EQ(task->GetSounds().at(0)->GetBuffer(), nullptr);
  tasks->Update();
  EXPECT_TRUE(task->GetSounds().at(0)->IsSoundPlaying());
  tasks->Update();
  tasks->Update();
  EXPECT_TRUE(task->IsEnded());
  EXPECT_TRUE(LogHas("Animation test.amb: the sound se/missing.wav cannot be read"));

  // Without a sound module the log names what is missing.
  folder.WriteFile("se/missing.wav", std::string("RIFF...."));
  // Now that the file exists, attaching null as the sound module gives a different log line, one
  // naming the missing buffer.
  help->AttachRoot(Qor::MODULE_DS, nullptr);
  // The returned task is dropped at once; only the log written while it loads and starts is
  // checked.
  Play(anim);
  EXPECT_TRUE(LogHas("Animation test.amb: the sound module gives no sound-effect buffer for se/missing.wav"));
}

TEST_F(AnimationTaskTest, TheTargetTrackTransformsHidesOrLeavesTheWindowImage) {
  CTaskVelWindow& w = ImageWindow();  // 64 x 32 at (100, 50)
  AnimWriter anim(5);
  AmbTarget moved;
  moved.x = 10;
  moved.y = -5;
  AmbTarget centred;
  centred.placePercent = 0;
  centred.x = 320;
  centred.y = 240;
  // Target kind 0 hides the image for that frame, kind 2 draws it untouched, and kind 3 keeps the
  // transform from the frame before. The centred target at (320, 240) puts the 64 x 32 image's
  // corner at (288, 224).
  anim.Target(0, moved).TargetKind(1, 0).TargetKind(2, 2).Target(3, centred).TargetKind(4, 3);
  auto task = Play(anim, false, w.GetDrawer());
  const Qor::ID3DRender* batch = w.GetDrawer()->GetBatch();
  struct Expected {
    bool drawn;
    int left, top;
  };
  const std::vector<Expected> frames {
      {true, 110, 45}, {false, 0, 0}, {true, 100, 50}, {true, 288, 224}, {true, 288, 224}};
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    d3d->draws.clear();
    DrawFrame();
    const auto quads = QuadsOf(batch);
    ASSERT_EQ(quads.size(), frames[f].drawn ? 1u : 0u);
    if (frames[f].drawn) {
      const Qor::SpriteQuad& q = quads[0].quad;
      EXPECT_EQ(*std::min_element(q.x, q.x + 4), frames[f].left);
      EXPECT_EQ(*std::min_element(q.y, q.y + 4), frames[f].top);
      // The right edge sits 64 past the left edge in each drawn frame, so the target moves the
      // image without scaling it.
      EXPECT_EQ(*std::max_element(q.x, q.x + 4), frames[f].left + 64);
    }
    // Each draw consumes the frame's request and leaves the drawer in pass mode with nothing
    // queued.
    EXPECT_EQ(w.GetDrawer()->GetMode(), CADraw::MODE_PASS);
    EXPECT_TRUE(w.GetDrawer()->GetRequests().empty());
    tasks->Update();
  }
  // Finished: the image is drawn as it is.
  d3d->draws.clear();
  DrawFrame();
  ASSERT_EQ(QuadsOf(batch).size(), 1u);
  EXPECT_EQ(QuadsOf(batch)[0].quad.x[0], 100);
}

TEST_F(AnimationTaskTest, AHiddenWindowsTargetRequestsDoNotPileUp) {
  CTaskVelWindow& w = ImageWindow();
  AnimWriter anim(1);
  AmbTarget moved;
  moved.x = 10;
  anim.Target(0, moved);
  auto task = Play(anim, true, w.GetDrawer());
  // While the window is hidden its draws use up no request. Five Updates still leave one queued
  // request, so a new request replaces the old one instead of piling up.
  w.SetVisible(false);
  for (int i = 0; i < 5; ++i) {
    DrawFrame();
    tasks->Update();
  }
  EXPECT_EQ(w.GetDrawer()->GetRequests().size(), 1u);
  w.SetVisible(true);
  d3d->draws.clear();
  DrawFrame();
  const auto quads = QuadsOf(w.GetDrawer()->GetBatch());
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(*std::min_element(quads[0].quad.x, quads[0].quad.x + 4), 110);  // moved once
}

TEST_F(AnimationTaskTest, TheBackFillsTheScreenInFramesOfKindTwoAndThree) {
  AnimWriter anim(6);
  // Only kinds 2 and 3 draw. Frames of kinds 1, 4 and 5, and frame 0, which has no back entry, add
  // nothing, so six frames collect exactly two colours.
  anim.Back(1, 1, {3, 4, 0, 0})
      .Back(2, 2, {0, 0, 0x80FF0000u, 1})
      .Back(3, 3, {1, 1, 0xFF0000FFu, 3})
      .Back(4, 4)
      .Back(5, 5, {1, 1, 0, 0});
  auto task = Play(anim);
  ASSERT_TRUE(task->GetBack());
  EXPECT_EQ(task->GetBack()->GetPriority(), -1);
  const Qor::ID3DRender* batch = task->GetBack()->GetDrawer()->GetBatch();
  std::vector<uint32_t> colours;
  for (int f = 0; f < 6; ++f) {
    d3d->draws.clear();
    DrawFrame();
    for (const DrawCall& call : d3d->draws) {
      if (call.renderer != batch) continue;
      EXPECT_EQ(call.colorOp, Qor::COLOR_OP_DIFFUSE);
      EXPECT_TRUE(call.alphaBlend);
      // The fourth value of each back entry reaches the draw call as the blend type: 1 in frame 2
      // and 3 in frame 3.
      EXPECT_EQ(call.blendType, f == 2 ? 1 : 3);
      ASSERT_EQ(call.quads.size(), 1u);
      const Qor::SpriteQuad& q = call.quads[0].quad;
      // The quad spans the whole 640 x 480 screen, up to (639, 479), at depth 32767.
      EXPECT_EQ(*std::max_element(q.x, q.x + 4), 639);
      EXPECT_EQ(*std::max_element(q.y, q.y + 4), 479);
      EXPECT_EQ(q.z[0], 32767u);
      colours.push_back(q.color[0]);
    }
    tasks->Update();
  }
  EXPECT_EQ(colours, (std::vector<uint32_t> {0x80FF0000u, 0xFF0000FFu}));
  // The back does not keep the animation running.
  EXPECT_TRUE(task->IsEnded());
}

}  // namespace
}  // namespace QorTest

namespace QorTest {
namespace {

TEST_F(AnimationTaskTest, VideoThreadsDrawTheWholeVideoFrameAndStopItAtTheEnd) {
  folder.WriteFile("Movies/Spin.AVI", std::string("RIFF....AVI "));
  AnimWriter anim(2);
  // The file on disk differs in case from the listed name and still opens. The second listed video
  // has no file and is logged once while loading.
  anim.Video("movies/spin.avi").Video("movies/missing.avi");
  const int missing = anim.Thread(-2);
  const int playing = anim.Thread(-1);  // made last: the stand-in module's last video
  AmbCell cell;
  cell.Dest(0, 0, 32, 32);
  anim.Cell(playing, 0, cell).CellCopy(playing, 1).Cell(missing, 0, cell);
  auto task = Play(anim);
  FakeVideoTexture* video = d3d->lastVideo;
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->open);
  EXPECT_TRUE(video->loop);
  EXPECT_EQ(video->type, "avi");
  EXPECT_EQ(LogCount("Animation video movies/missing.avi cannot be played"), 1u);

  // Only the playing thread's batch is followed. The missing video's thread is checked in each
  // frame to draw nothing.
  const Qor::ID3DRender* batch = task->GetThreads().at(playing)->GetCellDrawer()->GetBatch();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    d3d->draws.clear();
    DrawFrame();
    const auto quads = QuadsOf(batch);
    ASSERT_EQ(quads.size(), 1u);
    // The source is the whole video frame (40 x 30 in the stand-in).
    const Qor::SpriteQuad& q = quads[0].quad;
    EXPECT_EQ(q.u[0], 40);
    EXPECT_EQ(q.u[1], 0);
    EXPECT_EQ(q.u[2], 40);
    EXPECT_EQ(q.v[1], 0);
    EXPECT_EQ(q.v[3], 30);
    EXPECT_TRUE(video->playing);
    EXPECT_TRUE(QuadsOf(task->GetThreads().at(missing)->GetCellDrawer()->GetBatch()).empty());
    // Moving the position forward in each frame lets the end's rewind show up as position 0.
    video->position = 500;
    tasks->Update();
  }
  // The end rewinds the thread, which stops the video at its start.
  EXPECT_FALSE(video->playing);
  EXPECT_EQ(video->position, 0u);
  d3d->draws.clear();
  DrawFrame();
  EXPECT_TRUE(QuadsOf(batch).empty());
  // The count stays at one, so later frames and draws do not log the missing video again.
  EXPECT_EQ(LogCount("Animation video movies/missing.avi cannot be played"), 1u);
}

}  // namespace
}  // namespace QorTest

namespace QorTest {
namespace {

TEST_F(AnimationTaskTest, ATargetOfColourOperationTwoFlashesTheWindowImage) {
  CTaskVelWindow& w = ImageWindow();
  AnimWriter anim(1);
  AmbTarget flash;
  flash.colorOp = 2;
  flash.color = 0x80FF2010u;
  anim.Target(0, flash);
  auto task = Play(anim, true, w.GetDrawer());
  d3d->draws.clear();
  DrawFrame();
  EXPECT_TRUE(w.GetDrawer()->IsFlashMode());
  // The target colour 0x80FF2010 splits into the flash colour 0xFF2010, which is its low 24 bits,
  // and the strength 0x80, which is its top byte.
  EXPECT_EQ(w.GetDrawer()->GetFlashColor(), 0xFF2010u);
  EXPECT_EQ(w.GetDrawer()->flashStrength, 0x80);
  // The image itself keeps its colours and place.
  const auto quads = QuadsOf(w.GetDrawer()->GetBatch());
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(*std::min_element(quads[0].quad.x, quads[0].quad.x + 4), 100);
}

}  // namespace
}  // namespace QorTest

namespace QorTest {
namespace {

TEST_F(AnimationTaskTest, TheSoundModulesBuffersPlayTheCues) {
  // The real sound module on SDL's dummy audio device, in place of the stand-in.
  Qor::IQorInterface* module = help->LoadModule(Qor::MODULE_DS);
  ASSERT_NE(module, nullptr);
  int window = 0;
  ASSERT_TRUE(static_cast<Qor::IQorDS*>(module)->Initialize(&window));
  help->AttachRoot(Qor::MODULE_DS, module);
  module->Release();
  // One second of samples at 22050 Hz, so the buffer's starting frequency of 22050 comes from the
  // file.
  folder.WriteFile("se/tone.wav", WavWriter(1, 22050, 16).Samples16(std::vector<int16_t>(22050, 1000)).Bytes());
  AnimWriter anim(3);
  const int track = anim.SoundTrack("se/tone.wav", false);
  anim.Sound(track, 1, {2, 50, 150, 0, 200});
  anim.Sound(track, 2, {3, 100, 255, 0, 255});
  auto task = Play(anim);
  Qor::IDSSoundBuffer* buffer = task->GetSounds().at(0)->GetBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetFrequencyHz(), 22050u);
  EXPECT_EQ(buffer->GetVolumeMb(), 0);
  tasks->Update();
  EXPECT_TRUE(buffer->IsPlaying());
  // The frame-1 cue gives volume 50 as -693, the same as VolumeToMb(50), pan 5000, and frequency
  // 44100, which is twice the file's rate.
  EXPECT_EQ(buffer->GetVolumeMb(), -693);
  EXPECT_EQ(buffer->GetPanMb(), 5000);
  EXPECT_EQ(buffer->GetFrequencyHz(), 44100u);
  tasks->Update();
  EXPECT_FALSE(buffer->IsPlaying());
  // Ending the task and dropping it, then two Updates, lets the task release its tracks while the
  // real module is still attached.
  task->End();
  task.reset();
  tasks->Update();
  tasks->Update();
}

}  // namespace
}  // namespace QorTest

namespace QorTest {
namespace {

TEST_F(AnimationTaskTest, CellsAboutAWindowFarOffTheScreenStayDefined) {
  Picture();
  CTaskVelWindow& w = ImageWindow();
  // The window is placed near the limits of int, so the anchor sums and scalings below work with
  // values at the edge of the range.
  w.Place(2147483000, -2147483000);
  DrawFrame();
  AnimWriter anim(1);
  anim.Image("img/cell.bmp");
  // The percents 100 and -128, the int8 extreme, are crossed with anchors at the bottom-right
  // corner, the top-left corner and the centre. The cells sit near the int16 limits and are fully
  // aimed.
  for (int8_t percent : {100, -128}) {
    for (uint8_t anchor : {3, 7, 5}) {
      const int thread = anim.Thread(0);
      AmbCell cell = CellAt(32000, -32000);
      cell.anchorPercent = percent;
      cell.anchorPosition = anchor;
      cell.aimPercent = 100;
      anim.Cell(thread, 0, cell);
    }
  }
  // A track with an empty file name gets a cue that takes its position from a thread, so the pan
  // is also worked out about the far window.
  const int track = anim.SoundTrack("", false);
  anim.Sound(track, 0, {2, 100, 240, 0, 255});
  auto task = Play(anim, true, w.GetDrawer());
  // Quad values are never compared here. The test only expects every quad to be made and two
  // frames to draw and advance.
  for (const auto& thread : task->GetThreads()) {
    Qor::SpriteQuad q;
    EXPECT_TRUE(thread->MakeQuad(q));
  }
  for (int i = 0; i < 2; ++i) {
    DrawFrame();
    tasks->Update();
  }
}

}  // namespace
}  // namespace QorTest
