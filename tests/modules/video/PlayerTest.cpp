// Playback of real clips (encoded at test time) by the decode thread, against a clock the test
// steps: the first picture before playing, the state sequence, pause, rate, seeking, looping,
// the end, dropped frames, and streams that fail part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "modules/d3d/VideoPlayer.h"
#include "platform/media/MediaAudioSource.h"
#include "platform/media/VideoDecoder.h"
#include "tests/support/VideoClipWriter.h"

namespace {

using Qor::Platform::VideoDecoder;
using QorTest::ClipOptions;

class ManualClock : public Qor::IVideoClock {
public:
  int64_t NowUs() override { return m_us.load(); }
  void AdvanceMs(int64_t ms) { m_us += ms * 1000; }

private:
  std::atomic<int64_t> m_us {1000000};
};

Qor::Platform::MediaIo SourceOver(std::shared_ptr<std::vector<uint8_t>> bytes, size_t failAfter = SIZE_MAX) {
  return QorTest::MemoryMediaIo(std::move(bytes), failAfter);
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// A decoder whose stream has nothing more once it has ended: a seek back brings no picture.
class DryAfterItsEnd : public VideoDecoder {
public:
  explicit DryAfterItsEnd(std::unique_ptr<VideoDecoder> inner) : m_inner(std::move(inner)) {}
  uint32_t GetWidth() const override { return m_inner->GetWidth(); }
  uint32_t GetHeight() const override { return m_inner->GetHeight(); }
  uint32_t GetDurationMs() const override { return m_inner->GetDurationMs(); }
  double GetFrameRate() const override { return m_inner->GetFrameRate(); }
  bool HasAudio() const override { return m_inner->HasAudio(); }
  Result NextFrame(std::vector<uint8_t>& pixels, int64_t& ptsMs) override {
    if (m_ended) return Result::End;
    const Result result = m_inner->NextFrame(pixels, ptsMs);
    m_ended = result == Result::End;
    return result;
  }
  bool Seek(uint32_t ms) override { return m_inner->Seek(ms); }

private:
  std::unique_ptr<VideoDecoder> m_inner;
  bool m_ended = false;
};

class VideoPlayerTest : public ::testing::Test {
protected:
  // The decode thread ends before the state its sink writes goes.
  void TearDown() override { player.reset(); }
  // Opens a clip of 10 frames at 10 fps (one second) unless other options are given.
  void Open(const ClipOptions& options = {}, bool loop = false, uint32_t loopStart = 0, size_t failAfter = SIZE_MAX,
            std::unique_ptr<Qor::IVideoAudioTrack> audio = nullptr) {
    OpenBytes(QorTest::WriteVideoClip(options), options.container, loop, loopStart, failAfter, std::move(audio));
  }
  // Opens a clip's bytes as they are (a damaged or lying file).
  void OpenBytes(std::vector<uint8_t> clip, const std::string& container = "avi", bool loop = false,
                 uint32_t loopStart = 0, size_t failAfter = SIZE_MAX,
                 std::unique_ptr<Qor::IVideoAudioTrack> audio = nullptr) {
    ASSERT_FALSE(clip.empty());
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(clip));
    auto decoder = VideoDecoder::Open(SourceOver(bytes, failAfter), container);
    ASSERT_NE(decoder, nullptr);
    if (dryAfterItsEnd) decoder = std::make_unique<DryAfterItsEnd>(std::move(decoder));
    width = decoder->GetWidth();
    height = decoder->GetHeight();
    player = std::make_unique<Qor::CVideoPlayer>(
        std::move(decoder), clock,
        [this](const std::vector<uint8_t>& pixels) {
          {
            std::lock_guard lock(mutex);
            last = pixels;
            ++shown;
          }
          if (holdNextPicture.exchange(false)) {
            enteredSink = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            leftSink = true;
          }
        },
        loop, loopStart, std::move(audio));
  }
  // The first pixel of the picture's top row of the last shown frame (bottom-up: the last row).
  uint32_t TopLeft() {
    std::lock_guard lock(mutex);
    if (last.empty()) return 0;
    const uint8_t* p = last.data() + static_cast<size_t>(Qor::Platform::Rgb24Stride(width)) * (height - 1);
    return 0xFF000000u | uint32_t {p[2]} << 16 | uint32_t {p[1]} << 8 | p[0];
  }
  uint32_t BottomLeft() {
    std::lock_guard lock(mutex);
    return last.empty() ? 0 : 0xFF000000u | uint32_t {last[2]} << 16 | uint32_t {last[1]} << 8 | last[0];
  }
  bool ShowsFrame(uint32_t n) { return TopLeft() == QorTest::ToArgb(QorTest::FrameColour(n)); }
  int Shown() {
    std::lock_guard lock(mutex);
    return shown;
  }
  // A video held at its end (1000 ms) 300 ms on: still playing, never ended, showing its last
  // frame and nothing new since the held count of pictures.
  void ExpectHeldAtTheEnd(int held) {
    clock->AdvanceMs(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player->GetPosition(), 1000u);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(player->IsEnded());
    EXPECT_EQ(Shown(), held);
    EXPECT_TRUE(ShowsFrame(9));
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Qor::CVideoPlayer> player;
  std::mutex mutex;
  std::vector<uint8_t> last;
  int shown = 0;
  // When set, the sink keeps the next picture for a while (the decode thread is then inside it).
  std::atomic<bool> holdNextPicture {false};
  std::atomic<bool> enteredSink {false};
  std::atomic<bool> leftSink {false};
  uint32_t width = 0;
  uint32_t height = 0;
  // Opens the clip behind a DryAfterItsEnd.
  bool dryAfterItsEnd = false;
};

TEST_F(VideoPlayerTest, ShowsTheFirstPictureExactlyBeforePlaying) {
  Open();
  EXPECT_EQ(player->GetDuration(), 1000u);
  EXPECT_EQ(player->GetFrameRate(), 10);
  ASSERT_TRUE(WaitFor([&] { return Shown() == 1; }));
  EXPECT_TRUE(ShowsFrame(0));
  EXPECT_EQ(BottomLeft(), QorTest::ToArgb(QorTest::LowerColour(0)));
  EXPECT_FALSE(player->IsPlaying());
  clock->AdvanceMs(500);
  EXPECT_EQ(player->GetPosition(), 0u);
}

TEST_F(VideoPlayerTest, PlaysPausesAndChangesRateByTheClock) {
  Open();
  player->Play();
  EXPECT_TRUE(player->IsPlaying());
  clock->AdvanceMs(250);
  EXPECT_EQ(player->GetPosition(), 250u);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(2); }));

  player->Pause();
  EXPECT_TRUE(player->IsPaused());
  EXPECT_FALSE(player->IsPlaying());
  clock->AdvanceMs(400);
  EXPECT_EQ(player->GetPosition(), 250u);

  player->Play();
  EXPECT_FALSE(player->IsPaused());
  EXPECT_TRUE(player->SetRate(200));
  clock->AdvanceMs(100);
  EXPECT_EQ(player->GetPosition(), 450u);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(4); }));
  // Rates at or below 0 are refused.
  EXPECT_FALSE(player->SetRate(0));
  EXPECT_FALSE(player->SetRate(-50));
  EXPECT_EQ(player->GetRate(), 200);
}

TEST_F(VideoPlayerTest, EndsAtTheEndAndStopGoesBackToTheStart) {
  Open();
  player->Play();
  clock->AdvanceMs(1500);
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
  EXPECT_EQ(player->GetPosition(), 1000u);
  EXPECT_TRUE(ShowsFrame(9));
  player->Play();  // an ended video does not play again
  EXPECT_TRUE(player->IsEnded());
  player->Stop();
  EXPECT_FALSE(player->IsEnded());
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetPosition(), 0u);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(0); }));
}

TEST_F(VideoPlayerTest, LateFramesAreDroppedNotQueued) {
  Open();
  player->Play();
  ASSERT_TRUE(WaitFor([&] { return Shown() >= 1; }));
  clock->AdvanceMs(650);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(6); }));
  EXPECT_GE(player->GetFramesDropped(), 4u);
}

TEST_F(VideoPlayerTest, SeekingShowsThePictureAtThePosition) {
  Open();
  player->SetPosition(700);
  EXPECT_EQ(player->GetPosition(), 700u);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(7); }));
  player->SetPosition(5000);  // past the end: the end
  EXPECT_EQ(player->GetPosition(), 1000u);
}

TEST_F(VideoPlayerTest, LoopsFromTheLoopStart) {
  Open({}, true, 500);
  EXPECT_TRUE(player->GetLoop());
  EXPECT_EQ(player->GetLoopStart(), 500u);
  player->Play();
  clock->AdvanceMs(1000);
  ASSERT_TRUE(WaitFor([&] { return player->GetPosition() == 500u; }));
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(5); }));
  EXPECT_FALSE(player->IsEnded());
  clock->AdvanceMs(200);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(7); }));
}

// A loop start at or past the end keeps the video completing at its end: it plays on, holding
// its last frame, until it is sought or stopped.
TEST_F(VideoPlayerTest, LoopStartAtTheEndHoldsTheLastFrame) {
  Open({}, true, 60000);
  EXPECT_EQ(player->GetLoopStart(), 1000u);
  player->Play();
  clock->AdvanceMs(1000);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(9) && player->GetPosition() == 1000u; }));
  const int held = Shown();
  ExpectHeldAtTheEnd(held);
  player->SetPosition(200);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(2); }));
  clock->AdvanceMs(100);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(3); }));
}

// A loop section of a single frame (a loop start inside the last frame's span, or a clip of one
// frame) loops for ever: every loop shows its frame again.
TEST_F(VideoPlayerTest, ALoopSectionOfOneFrameLoopsForEver) {
  struct Case {
    uint32_t frames;
    uint32_t loopStart;
    uint32_t frame;  // the frame the loop shows
  };
  for (const Case& c : {Case {10, 950, 9}, Case {1, 0, 0}}) {
    SCOPED_TRACE(c.frames);
    ClipOptions options;
    options.frames = c.frames;
    Open(options, true, c.loopStart);
    player->Play();
    clock->AdvanceMs(100 * (c.frames - 1));  // to the last frame
    ASSERT_TRUE(WaitFor([&] { return ShowsFrame(c.frames - 1); }));
    for (int loop = 0; loop < 5; ++loop) {
      const int before = Shown();
      clock->AdvanceMs(100);
      ASSERT_TRUE(WaitFor([&] { return Shown() > before; })) << "loop " << loop;
      EXPECT_TRUE(ShowsFrame(c.frame));
    }
    EXPECT_FALSE(player->IsEnded());
    player.reset();
  }
}

// A loop whose seek brings no picture goes back to the loop start once, showing the last picture
// it has, and then holds at the end as a loop start past the end does: playing, never ended, the
// picture kept, and no seek after seek for nothing.
TEST_F(VideoPlayerTest, ALoopWhoseSeekBringsNoPictureHoldsTheLastFrame) {
  dryAfterItsEnd = true;
  Open({}, true, 500);
  player->Play();
  clock->AdvanceMs(1000);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(9) && player->GetPosition() == 500u; }));
  const int held = Shown();
  clock->AdvanceMs(500);
  ASSERT_TRUE(WaitFor([&] { return player->GetPosition() == 1000u; }));
  ExpectHeldAtTheEnd(held);
}

// The clip's AVI header patched to claim 16,777,215 frames; the video still ends where its ten
// frames do, and reports their length once it knows it.
TEST_F(VideoPlayerTest, AHeaderThatClaimsMoreFramesEndsWhereTheFramesDo) {
  std::vector<uint8_t> bytes = QorTest::WriteVideoClip({});
  ASSERT_TRUE(QorTest::PatchAviField(bytes, "avih", 16, 16777215));  // total frames
  ASSERT_TRUE(QorTest::PatchAviField(bytes, "strh", 32, 16777215));  // the stream's length
  OpenBytes(std::move(bytes));
  player->Play();
  clock->AdvanceMs(1100);
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
  EXPECT_EQ(player->GetDuration(), 1000u);
  EXPECT_EQ(player->GetPosition(), 1000u);
  EXPECT_TRUE(ShowsFrame(9));
}

// A file cut short (no index, the header's count) ends after its last whole frame.
TEST_F(VideoPlayerTest, ACutFileEndsAfterItsLastFrame) {
  std::vector<uint8_t> bytes = QorTest::WriteVideoClip({});
  bytes.resize(bytes.size() / 2);
  OpenBytes(std::move(bytes));
  player->Play();
  for (uint32_t at = 100; at <= 700; at += 100) {
    clock->AdvanceMs(100);
    ASSERT_TRUE(WaitFor([&] { return player->IsEnded() || ShowsFrame(at / 100); })) << at;
  }
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
  EXPECT_LT(player->GetDuration(), 700u);
  EXPECT_EQ(player->GetPosition(), player->GetDuration());
  EXPECT_TRUE(ShowsFrame(player->GetDuration() / 100 - 1));
}

// An MPEG-1 program stream: its header's length is only an estimate, but the position never
// stands still while pictures are shown, and the length comes out within one frame of the
// stream's once it has been played through.
TEST_F(VideoPlayerTest, AnMpegClipReportsItsRealLength) {
  ClipOptions options;
  options.container = "mpeg";
  options.codec = "mpeg1video";
  options.fps = 25;
  options.frames = 50;  // small pictures, many to a packet: the header's figure is 1,760 ms
  Open(options);
  player->Play();
  for (uint32_t at = 100; at <= 1900; at += 100) {
    clock->AdvanceMs(100);
    ASSERT_TRUE(WaitFor([&] { return player->GetPosition() == at; })) << at << " " << player->GetDuration();
  }
  clock->AdvanceMs(500);
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
  EXPECT_NEAR(static_cast<double>(player->GetDuration()), 2000.0, 40.0);
  EXPECT_EQ(player->GetPosition(), player->GetDuration());
}

TEST_F(VideoPlayerTest, AStreamThatFailsPartWayEnds) {
  ClipOptions options;
  const size_t full = QorTest::WriteVideoClip(options).size();
  Open(options, false, 0, full / 2);
  player->Play();
  clock->AdvanceMs(2000);
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
}

TEST_F(VideoPlayerTest, ALoopingStreamThatFailsEndsInsteadOfLoopingForEver) {
  ClipOptions options;
  const size_t full = QorTest::WriteVideoClip(options).size();
  Open(options, true, 0, full / 2);
  player->Play();
  clock->AdvanceMs(2000);
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(); }));
}

TEST_F(VideoPlayerTest, DestroyingWhilePlayingJoinsTheThread) {
  Open();
  ASSERT_TRUE(WaitFor([&] { return Shown() == 1; }));
  holdNextPicture = true;
  player->Play();
  clock->AdvanceMs(300);
  ASSERT_TRUE(WaitFor([&] { return enteredSink.load(); }));
  // The decode thread is inside the sink: destroying the player returns only once it has left.
  player.reset();
  EXPECT_TRUE(leftSink.load());
}

// A sound track whose play clock the test sets; it records what the playback asks of it.
class FakeAudioTrack : public Qor::IVideoAudioTrack {
public:
  void Seek(uint32_t ms, bool play) override {
    std::lock_guard lock(mutex);
    seeks.push_back(ms);
    playing = play;
    heard.reset();
  }
  void Play() override { playing = true; }
  void Pause() override { playing = false; }
  void SetRate(int32_t percent) override { rate = percent; }
  void SetVolumeMb(int32_t) override {}
  void SetBalanceMb(int32_t) override {}
  std::optional<double> PositionMs() override {
    std::lock_guard lock(mutex);
    return heard;
  }
  void Hear(std::optional<double> ms) {
    std::lock_guard lock(mutex);
    heard = ms;
  }
  std::mutex mutex;
  std::vector<uint32_t> seeks;
  std::optional<double> heard;
  std::atomic<bool> playing {false};
  std::atomic<int32_t> rate {100};
};

// While the sound plays the clock is the sound's; once it has nothing to tell, the wall clock
// goes on from where the sound was.
TEST_F(VideoPlayerTest, TheClockFollowsTheSound) {
  auto track = std::make_unique<FakeAudioTrack>();
  FakeAudioTrack* audio = track.get();
  Open({}, false, 0, SIZE_MAX, std::move(track));
  player->Play();
  EXPECT_TRUE(audio->playing);
  audio->Hear(420.0);
  clock->AdvanceMs(50);  // the wall clock is not followed while the sound tells the time
  EXPECT_EQ(player->GetPosition(), 420u);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(4); }));
  audio->Hear(std::nullopt);
  clock->AdvanceMs(100);
  EXPECT_EQ(player->GetPosition(), 520u);
  EXPECT_TRUE(player->SetRate(50));
  EXPECT_EQ(audio->rate, 50);
  player->Pause();
  EXPECT_FALSE(audio->playing);
  player->SetPosition(300);
  player->Stop();
  std::lock_guard lock(audio->mutex);
  EXPECT_EQ(audio->seeks, (std::vector<uint32_t> {300, 0}));
}

// The clip's sound, telling how many frames since the last seek the feeder thread has surely
// queued in the voice: its reads and writes alternate, so a read begins only once the frames of
// the one before are written. (The feeder reads and the track seeks under one lock.)
class QueuedCount : public Qor::Platform::IPcmSource {
public:
  explicit QueuedCount(std::unique_ptr<Qor::Platform::IPcmSource> inner) : m_inner(std::move(inner)) {}
  size_t Read(int16_t* interleaved, size_t frames) override {
    queued.store(queued.load() + m_lastRead);
    m_lastRead = m_inner->Read(interleaved, frames);
    if (m_lastRead < frames) ended = true;
    return m_lastRead;
  }
  bool SeekMs(uint32_t ms) override {
    m_lastRead = 0;
    queued = 0;
    ended = false;
    return m_inner->SeekMs(ms);
  }
  uint32_t GetLengthMs() const override { return m_inner->GetLengthMs(); }
  std::atomic<uint64_t> queued {0};
  std::atomic<bool> ended {false};

private:
  std::unique_ptr<Qor::Platform::IPcmSource> m_inner;
  size_t m_lastRead = 0;
};

// The real sound track over a mixer the test renders itself: its clock is what the mixer has
// played, from the position of the last seek; the rate plays the sound faster; once its data
// has run out it tells no time. Each render waits for the feeder thread to have queued what it
// plays, however busy the machine: a render that found the ring short would play less and
// rightly hold the clock back.
TEST(VideoAudio, ItsClockIsWhatTheMixerPlayed) {
  ClipOptions options;
  options.audio = true;
  auto bytes = std::make_shared<std::vector<uint8_t>>(QorTest::WriteVideoClip(options));
  auto decoded = Qor::Platform::MediaAudioSource::Open(SourceOver(bytes), "avi");
  ASSERT_NE(decoded, nullptr);
  auto counted = std::make_unique<QueuedCount>(std::move(decoded));
  QueuedCount* source = counted.get();
  Qor::Platform::AudioMixer mixer;
  auto audio = Qor::CVideoAudio::Create(mixer, std::move(counted));
  ASSERT_NE(audio, nullptr);
  std::vector<int16_t> out(4410 * 2);
  // Renders frames once `played` frames of the source since the last seek are queued.
  auto render = [&](size_t frames, uint64_t played) {
    ASSERT_TRUE(WaitFor([&] { return source->queued.load() >= played || source->ended.load(); }));
    mixer.Render(out.data(), frames);
  };
  audio->Play();
  render(4410, 4410);
  ASSERT_TRUE(audio->PositionMs());
  EXPECT_NEAR(*audio->PositionMs(), 100.0, 1.0);
  EXPECT_NE(*std::max_element(out.begin(), out.end()), 0);  // the tone is heard

  audio->Seek(500, true);
  EXPECT_NEAR(*audio->PositionMs(), 500.0, 1.0);
  render(441, 441);
  ASSERT_TRUE(audio->PositionMs());
  EXPECT_NEAR(*audio->PositionMs(), 510.0, 1.0);

  audio->SetRate(200);
  render(441, 441 + 882);
  EXPECT_NEAR(*audio->PositionMs(), 530.0, 1.0);
  audio->Pause();
  render(441, 441 + 882);
  EXPECT_NEAR(*audio->PositionMs(), 530.0, 1.0);
  audio->Play();
  EXPECT_TRUE(WaitFor([&] {
    mixer.Render(out.data(), 4410);
    return !audio->PositionMs();
  }));
  // A looping video seeks back after the end: the sound tells the time again at once, before
  // the mixer's next pass.
  audio->Seek(200, true);
  ASSERT_TRUE(audio->PositionMs());
  EXPECT_NEAR(*audio->PositionMs(), 200.0, 1.0);
  audio.reset();
}

struct ContainerCase {
  const char* container;
  const char* codec;
  bool audio;
  uint32_t width;
  uint32_t height;
  uint32_t fps;  // MPEG-1 knows only the standard rates
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
  *out << c.container << "-" << c.codec << (c.audio ? "-audio-" : "-") << c.width << "x" << c.height;
}

class VideoDecoderContainers : public ::testing::TestWithParam<ContainerCase> {};

// Every container and codec decodes with its size, duration and audio flag; odd sizes keep
// their padded rows.
TEST_P(VideoDecoderContainers, DecodesEveryFrame) {
  const ContainerCase c = GetParam();
  ClipOptions options;
  options.container = c.container;
  options.codec = c.codec;
  options.audio = c.audio;
  options.width = c.width;
  options.height = c.height;
  options.fps = c.fps;
  options.frames = c.fps;  // one second
  options.grain = true;
  auto bytes = std::make_shared<std::vector<uint8_t>>(QorTest::WriteVideoClip(options));
  ASSERT_FALSE(bytes->empty());
  auto decoder = VideoDecoder::Open(SourceOver(bytes), c.container);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->GetWidth(), c.width);
  EXPECT_EQ(decoder->GetHeight(), c.height);
  EXPECT_EQ(decoder->HasAudio(), c.audio);
  // An MPEG stream's duration is the container's estimate from its last time stamps.
  EXPECT_NEAR(static_cast<double>(decoder->GetDurationMs()), 1000.0, 150.0);
  std::vector<uint8_t> pixels;
  int64_t pts = -1;
  int frames = 0;
  while (decoder->NextFrame(pixels, pts) == VideoDecoder::Result::Frame) {
    EXPECT_EQ(pixels.size(), static_cast<size_t>(Qor::Platform::Rgb24Stride(c.width)) * c.height);
    EXPECT_NEAR(static_cast<double>(pts), frames * 1000.0 / c.fps, 1.0);
    ++frames;
  }
  EXPECT_EQ(frames, static_cast<int>(c.fps));
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoDecoderContainers,
                         ::testing::Values(ContainerCase {"avi", "rawvideo", false, 33, 17, 10},
                                           ContainerCase {"avi", "ffv1", true, 32, 16, 10},
                                           ContainerCase {"mpeg", "mpeg1video", false, 48, 32, 25},
                                           ContainerCase {"mpeg", "mpeg1video", true, 48, 32, 25},
                                           ContainerCase {"mov", "rawvideo", false, 32, 16, 10}));

// A picture is bounded by its area as well as by its sides: a few bytes declaring 8192 x 8192
// open nothing (before, they took more than a gigabyte).
TEST(VideoDecoder, RefusesPicturesLargerThanTheBound) {
  struct Case {
    uint32_t width;
    uint32_t height;
    bool opens;
  };
  for (const Case& c : {Case {8192, 8192, false}, Case {8192, 2049, false}, Case {8192, 2048, true},
                        Case {4096, 4096, true}, Case {8193, 16, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> clip = QorTest::WriteVideoClip({});
    ASSERT_TRUE(QorTest::PatchAviField(clip, "avih", 32, c.width));
    ASSERT_TRUE(QorTest::PatchAviField(clip, "avih", 36, c.height));
    ASSERT_TRUE(QorTest::PatchAviField(clip, "strf", 4, c.width));
    ASSERT_TRUE(QorTest::PatchAviField(clip, "strf", 8, c.height));
    auto decoder = VideoDecoder::Open(SourceOver(std::make_shared<std::vector<uint8_t>>(clip)), "avi");
    EXPECT_EQ(decoder != nullptr, c.opens);
    if (decoder) {
      EXPECT_EQ(decoder->GetWidth() * decoder->GetHeight(), c.width * c.height);
    }
  }
}

TEST(VideoDecoder, RefusesUnknownContainersAndOtherData) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(QorTest::WriteVideoClip({}));
  EXPECT_EQ(VideoDecoder::Open(SourceOver(bytes), ""), nullptr);
  EXPECT_EQ(VideoDecoder::Open(SourceOver(bytes), "matroska,webm,nonsense"), nullptr);
  // AVI data read as MPEG: nothing is probed, so no video is found.
  EXPECT_EQ(VideoDecoder::Open(SourceOver(bytes), "mpeg"), nullptr);
  EXPECT_EQ(Qor::Platform::ContainerForType("mpg"), "mpeg");
  EXPECT_EQ(Qor::Platform::ContainerForType("wmv"), "");
}

}  // namespace
