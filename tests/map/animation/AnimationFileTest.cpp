// The animation file reader: every record kind, the failures, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/Core/ManualResetEvent.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/anim/AnimationFile.h"
#include "tests/map/animation/AnimTestBed.h"

namespace QorTest {
namespace {

class AnimationFileTest : public AnimTestBed {
protected:
  bool Parse(CAnimationFile& file, const std::vector<uint8_t>& bytes) { return file.Parse(bytes.data(), bytes.size()); }
};

AmbCell SampleCell() {
  AmbCell cell;
  cell.anchorPercent = -50;
  cell.anchorPosition = 3;
  cell.Source(0, 0, 16, 8).Dest(-10, -20, 30, 40);
  cell.color[2] = 0x80402010u;
  cell.aimPercent = 0xCE;  // -50 as a signed byte
  cell.colorOp = 1;
  cell.blendType = 5;
  cell.depth = -300;
  return cell;
}

TEST_F(AnimationFileTest, CellsCopiesAndVideoThreads) {
  WritePicture("img/a.bmp", 16, 8);
  AnimWriter anim(4);
  anim.Image("img/a.bmp").Video("movie.avi").Video("second.avi");
  const int image = anim.Thread(0);
  const int video = anim.Thread(-2);
  anim.CellCopy(image, 0).Cell(image, 1, SampleCell()).CellCopy(image, 2).CellCopy(image, 3);
  AmbCell onVideo = SampleCell();
  anim.Cell(video, 0, onVideo).CellKind(video, 1, 7).CellCopy(video, 2);

  CAnimationFile file;
  ASSERT_TRUE(Parse(file, anim.Bytes()));
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_EQ(file.GetFrameCount(), 4);
  EXPECT_EQ(file.GetThreadCount(), 2);
  EXPECT_EQ(file.GetImageCount(), 1);
  EXPECT_EQ(file.GetVideoCount(), 2);
  EXPECT_EQ(file.GetThreadSource(video), -2);
  EXPECT_EQ(file.GetImage(0)->GetWidth(), 16u);

  // A copy in frame 0 has nothing to copy; a run of copies repeats the record.
  EXPECT_FALSE(file.GetCell(image, 0));
  const CELL& cell = *file.GetCell(image, 1);
  EXPECT_EQ(cell.anchorPercent, -50);
  EXPECT_EQ(cell.anchorPosition, 3);
  EXPECT_EQ(cell.quad.u[0], 16);
  EXPECT_EQ(cell.quad.v[2], 8);
  EXPECT_EQ(cell.quad.x[1], -10);
  EXPECT_EQ(cell.quad.y[3], 40);
  EXPECT_EQ(cell.quad.z[0], 32767u);
  EXPECT_EQ(cell.quad.w[3], 1.0f);
  EXPECT_EQ(cell.quad.color[2], 0x80402010u);
  EXPECT_EQ(cell.aimPercent, -50);
  EXPECT_EQ(cell.colorOp, 1);
  EXPECT_EQ(cell.blendType, 5);
  EXPECT_EQ(cell.depth, -300);
  for (int f = 2; f < 4; ++f) {
    ASSERT_TRUE(file.GetCell(image, f));
    EXPECT_EQ(file.GetCell(image, f)->depth, -300);
  }

  // A video thread's records carry no source corners; another kind byte has no cell, and a copy
  // after it nothing to copy.
  const CELL& videoCell = *file.GetCell(video, 0);
  EXPECT_EQ(videoCell.quad.u[0], 0);
  EXPECT_EQ(videoCell.quad.x[0], 30);
  EXPECT_EQ(videoCell.depth, -300);
  EXPECT_FALSE(file.GetCell(video, 1));
  EXPECT_FALSE(file.GetCell(video, 2));
  EXPECT_FALSE(file.HasTarget());
  EXPECT_FALSE(file.HasBack());
}

TEST_F(AnimationFileTest, SoundCuesAndTheirCodes) {
  AnimWriter anim(8);  // no threads: the sound count follows the thread count at once
  const int track = anim.SoundTrack("se/hit.wav", true);
  anim.Sound(track, 0, {2, 255, 100, 0, 255});   // volume 255 reads as 1, frequency unchanged
  anim.Sound(track, 1, {3, 0, 0, 0, 50});        // pan code 0: -10000
  anim.Sound(track, 2, {5, 80, 254, 0, 100});    // a settings-only cue; pan 15400
  anim.Sound(track, 3, {2, 100, 255, 0, 100});   // pan unchanged
  anim.Sound(track, 4, {2, 100, 240, 0, 100});   // pan from the anchor point
  anim.Sound(track, 5, {2, 100, 240, 3, 100});   // pan from cell thread 3
  anim.SoundTrack("", false);

  CAnimationFile file;
  ASSERT_TRUE(Parse(file, anim.Bytes()));
  EXPECT_EQ(file.GetThreadCount(), 0);
  ASSERT_EQ(file.GetSoundTrackCount(), 2);
  EXPECT_EQ(file.GetSoundName(0), "se/hit.wav");
  EXPECT_TRUE(file.GetSoundLoop(0));
  EXPECT_FALSE(file.GetSoundLoop(1));
  EXPECT_EQ(file.GetSoundName(1), "");
  const std::vector<uint8_t> kinds {2, 3, 5, 2, 2, 2, 0, 0};
  EXPECT_EQ(file.GetSoundKinds(0), kinds);
  struct Expected {
    int frame, volume, pan, frequency;
  };
  for (const Expected& e : {Expected {0, 1, 0, 255}, Expected {1, 0, -10000, 50}, Expected {2, 80, 15400, 100},
                            Expected {3, 100, 20000, 100}, Expected {4, 100, 30000, 100},
                            Expected {5, 100, 30003, 100}}) {
    SCOPED_TRACE(e.frame);
    const CAnimationFile::SoundPtr& cue = file.GetSound(0, e.frame);
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->volume, e.volume);
    EXPECT_EQ(cue->pan, e.pan);
    EXPECT_EQ(cue->frequency, e.frequency);
  }
  EXPECT_FALSE(file.GetSound(0, 6));
}

TEST_F(AnimationFileTest, TargetAndBackTracks) {
  AnimWriter anim(6);
  AmbTarget moved;
  moved.placePercent = 0;
  moved.x = -320;
  moved.y = 240;
  moved.scaleAnchor = 7;
  moved.scaleX = 2000;
  moved.scaleY = -500;
  moved.rotationAnchor = 3;
  moved.rotationHalf = 255;
  moved.color = 0x11223344u;
  moved.colorOp = 2;
  moved.blendType = 1;
  AmbTarget hiding;
  hiding.hide = 1;
  hiding.spare1 = -3;
  hiding.spare2 = 4;
  anim.TargetKind(0, 3).Target(1, moved).TargetKind(2, 3).TargetKind(3, 2).Target(4, hiding).TargetKind(5, 3);
  anim.Back(0, 1, {-5, 6, 0, 0})
      .Back(1, 2, {0, 0, 0x80FF0000u, 1})
      .Back(2, 3, {7, -8, 0xFF00FF00u, 3})
      .Back(3, 4)
      .Back(4, 5, {9, 10, 0, 0});

  CAnimationFile file;
  ASSERT_TRUE(Parse(file, anim.Bytes()));
  ASSERT_TRUE(file.HasTarget());
  const std::vector<uint8_t> targetKinds {3, 1, 3, 2, 1, 3};
  EXPECT_EQ(file.GetTargetKinds(), targetKinds);
  EXPECT_FALSE(file.GetTarget(0));  // a copy with nothing before it
  const TARGET& t = *file.GetTarget(1);
  EXPECT_EQ(t.placePercent, 0);
  EXPECT_EQ(t.x, -320);
  EXPECT_EQ(t.y, 240);
  EXPECT_EQ(t.scaleAnchor, 7);
  EXPECT_EQ(t.scaleX, 2000);
  EXPECT_EQ(t.scaleY, -500);
  EXPECT_EQ(t.rotationAnchor, 3);
  EXPECT_EQ(t.rotation, 510);
  EXPECT_EQ(t.color, 0x11223344u);
  EXPECT_EQ(t.colorOp, 2);
  EXPECT_EQ(t.blendType, 1);
  EXPECT_EQ(t.hidePlainDraws, 0);
  ASSERT_TRUE(file.GetTarget(2));
  EXPECT_EQ(file.GetTarget(2)->x, -320);
  EXPECT_FALSE(file.GetTarget(3));
  // The hide flag carries two more bytes, which the next frame's kind follows.
  EXPECT_EQ(file.GetTarget(4)->hidePlainDraws, 1);
  EXPECT_EQ(file.GetTarget(4)->spare1, -3);
  EXPECT_EQ(file.GetTarget(4)->spare2, 4);
  ASSERT_TRUE(file.GetTarget(5));
  EXPECT_EQ(file.GetTarget(5)->hidePlainDraws, 1);

  ASSERT_TRUE(file.HasBack());
  const std::vector<uint8_t> backKinds {1, 2, 3, 4, 5, 0};
  EXPECT_EQ(file.GetBackKinds(), backKinds);
  EXPECT_EQ(file.GetBack(0)->x, -5);
  EXPECT_EQ(file.GetBack(0)->y, 6);
  EXPECT_EQ(file.GetBack(0)->color, 0u);
  EXPECT_EQ(file.GetBack(1)->color, 0x80FF0000u);
  EXPECT_EQ(file.GetBack(1)->blendType, 1);
  EXPECT_EQ(file.GetBack(2)->x, 7);
  EXPECT_EQ(file.GetBack(2)->color, 0xFF00FF00u);
  EXPECT_EQ(file.GetBack(2)->blendType, 3);
  EXPECT_EQ(file.GetBack(3)->color, 0u);
  EXPECT_EQ(file.GetBack(4)->y, 10);
  EXPECT_FALSE(file.GetBack(5));
}

TEST_F(AnimationFileTest, RefusedFiles) {
  WritePicture("img/a.bmp", 4, 4);
  auto imageThread = [](int8_t source) {
    AnimWriter anim(2);
    anim.Image("img/a.bmp").Video("v.avi");
    anim.Thread(source);
    return anim.Bytes();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  AnimWriter emptyName(1);
  emptyName.Image("");
  emptyName.Thread(0);
  std::vector<uint8_t> huge = AnimWriter(65535).Bytes();
  huge[6] = 255;  // 255 threads of 65535 frames in a file of a few bytes
  std::vector<uint8_t> manyTracks = AnimWriter(65535).Bytes();
  manyTracks[7] = 200;
  const std::vector<Case> cases {
      {"first word", AnimWriter(1).Header(3, 1).Bytes()},
      {"second word", AnimWriter(1).Header(2, 0).Bytes()},
      {"nothing after the first word", {2, 0}},
      {"no frames", AnimWriter(0).Bytes()},
      {"empty image name", emptyName.Bytes()},
      {"image index past the images", imageThread(1)},
      {"video number past the videos", imageThread(-2)},
      {"threads the bytes cannot hold", huge},
      {"sound tracks the bytes cannot hold", manyTracks},
      {"empty file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAnimationFile file;
    EXPECT_FALSE(Parse(file, c.bytes));
    EXPECT_FALSE(file.IsLoaded());
  }
  // The sources in range load.
  for (int8_t source : {0, -1}) {
    CAnimationFile file;
    EXPECT_TRUE(Parse(file, imageThread(source)));
  }
}

// The largest counts a file holds, 255 threads and 255 sound tracks, in a file that ends exactly
// where their least bytes do (a thread's source byte and a kind byte a frame; a track's name's
// NUL, its loop byte and a kind byte a frame): it loads, and one byte less is refused.
TEST_F(AnimationFileTest, TheLargestCountsLoadAsFarAsTheirBytesBackThem) {
  AnimWriter threads(2);
  threads.Video("v.avi");
  for (int t = 0; t < 255; ++t) threads.Thread(-1);
  AnimWriter tracks(2);
  for (int s = 0; s < 255; ++s) tracks.SoundTrack("", false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t after;  // the bytes after the counted part (the sound count, the two track flags)
    int threadCount;
    int trackCount;
  };
  for (const Case& c :
       {Case {"threads", threads.Bytes(), 3, 255, 0}, Case {"sound tracks", tracks.Bytes(), 2, 0, 255}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end() - static_cast<ptrdiff_t>(c.after));
    CAnimationFile file;
    ASSERT_TRUE(Parse(file, bytes));
    EXPECT_EQ(file.GetThreadCount(), c.threadCount);
    EXPECT_EQ(file.GetSoundTrackCount(), c.trackCount);
    bytes.pop_back();
    CAnimationFile shorter;
    EXPECT_FALSE(Parse(shorter, bytes));
    EXPECT_FALSE(shorter.IsLoaded());
  }
}

TEST_F(AnimationFileTest, AFileThatEndsEarlyReadsZerosAndNeverPastItsBytes) {
  AnimWriter anim(3);
  anim.Video("v.avi");
  const int thread = anim.Thread(-1);
  anim.Cell(thread, 0, SampleCell()).CellCopy(thread, 1);
  const int track = anim.SoundTrack("x.wav", false);
  anim.Sound(track, 1, {2, 100, 240, 1, 100});
  AmbTarget t;
  t.hide = 1;
  anim.Target(0, t).TargetKind(1, 3);
  anim.Back(2, 3, {1, 2, 0xFFFFFFFFu, 0});
  const std::vector<uint8_t> whole = anim.Bytes();
  CAnimationFile full;
  ASSERT_TRUE(Parse(full, whole));

  // Every prefix loads or is refused; none reads outside its own bytes (each is a copy of exactly
  // that many bytes, so the address sanitizer sees any overrun).
  for (size_t size = 0; size < whole.size(); ++size) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
    CAnimationFile file;
    Parse(file, cut);
  }
  // Cut inside the back track's colour: the load succeeds with the missing bytes read as 0.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
  CAnimationFile file;
  ASSERT_TRUE(Parse(file, cut));
  EXPECT_EQ(file.GetBack(2)->color, 0x0000FFFFu);
  EXPECT_EQ(file.GetBack(2)->blendType, 0);
}

// Counts that the bytes only seem to back: one kind byte per cell is there, but a zero kind byte
// asks for a full record of 56 bytes. The records stop where the data does; the frames past it
// hold nothing rather than a record of zeros each.
TEST_F(AnimationFileTest, ZerosAfterTheNamesMakeRecordsOnlyAsFarAsTheData) {
  AnimWriter anim(1000);
  anim.Image("a.bmp");
  for (int t = 0; t < 3; ++t) anim.Thread(0);
  std::vector<uint8_t> bytes = anim.Bytes();
  std::fill(bytes.begin() + 15, bytes.end(), uint8_t {0});  // everything after the names
  const size_t records = (bytes.size() - 15 - 1) / 56;    // thread 0's source byte, then full cells

  CAnimationFile file;
  ASSERT_TRUE(Parse(file, bytes));
  ASSERT_TRUE(file.GetCell(0, static_cast<int>(records) - 1));
  EXPECT_EQ(file.GetCell(0, 0)->quad.z[0], 32767u);
  EXPECT_EQ(file.GetCell(0, 0)->depth, 0);
  ASSERT_TRUE(file.GetCell(0, static_cast<int>(records)));  // cut short: its missing fields read 0
  EXPECT_FALSE(file.GetCell(0, static_cast<int>(records) + 1));
  EXPECT_FALSE(file.GetCell(0, 999));
  for (int t : {1, 2}) EXPECT_FALSE(file.GetCell(t, 0));
  EXPECT_EQ(file.GetSoundTrackCount(), 0);
  EXPECT_FALSE(file.HasTarget());
}

// A read of a large file is given up once the program is closing.
TEST_F(AnimationFileTest, TheReadIsGivenUpWhenTheProgramCloses) {
  AnimWriter anim(2);
  anim.Video("v.avi");
  anim.Cell(anim.Thread(-1), 0, SampleCell());
  Qor::CManualResetEvent quit;
  Qor::CQuitWatch watch(&quit);
  CAnimationFile open;
  EXPECT_TRUE(Parse(open, anim.Bytes()));
  quit.Set();
  CAnimationFile closing;
  EXPECT_FALSE(Parse(closing, anim.Bytes()));
  EXPECT_FALSE(closing.IsLoaded());
  EXPECT_TRUE(LogHas("the read is given up")) << Log();
}

TEST_F(AnimationFileTest, FileNamesAndTheGameFolder) {
  EXPECT_EQ(CTaskAnimation::FileName(7), "00007.amb");
  EXPECT_EQ(CTaskAnimation::FileName(123456), "123456.amb");
  EXPECT_EQ(CTaskAnimation::FileName(0), "00000.amb");
  EXPECT_EQ(CTaskAnimation::FileName(-5), "00000.amb");

  // Names are matched case-insensitively inside the game folder; an image name that climbs out
  // of it gets the fallback texture, not the file outside.
  WritePicture("IMG/Hero.BMP", 8, 4);
  TempGameFolder outside;
  BmpWriter bmp(32, 32, 32);
  bmp.Pixels(std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu));
  outside.WriteFile("escape.bmp", bmp.Bytes());
  std::string outsideName = outside.Path();
  while (!outsideName.empty() && outsideName.back() == '/') outsideName.pop_back();
  outsideName = outsideName.substr(outsideName.rfind('/') + 1);
  AnimWriter anim(1);
  anim.Image("img/hero.bmp").Image("..\\" + outsideName + "\\escape.bmp");
  anim.Thread(0);
  folder.WriteFile("Data/ANIM/00000.AMB", anim.Bytes());
  Qor::CFileCache::Get().Reset();
  auto task = NewTask<CTaskAnimation>();
  ASSERT_TRUE(task->Load(-5)) << Log();
  EXPECT_EQ(task->GetName(), "00000.amb");
  EXPECT_EQ(task->GetFile()->GetImage(0)->GetWidth(), 8u);
  EXPECT_EQ(task->GetFile()->GetImage(1)->GetWidth(), 16u);  // the fallback
  task->End();
}

}  // namespace
}  // namespace QorTest
