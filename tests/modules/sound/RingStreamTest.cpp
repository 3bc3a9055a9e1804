// The ring-buffer music stream pumped deterministically: the mixer is rendered by
// the test and the refill work runs after each render, so every output sample is known,
// across the ring's halves and the loop splice.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/DSoundStream.h"
#include "modules/sound/PcmStream.h"
#include "modules/sound/WavRead.h"

#include <chrono>
#include <thread>
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/WavWriter.h"

namespace {

using namespace Qor;
using QorTest::SoundFixture;
using QorTest::WavWriter;

int16_t SampleAt(size_t frame) { return static_cast<int16_t>(static_cast<int>(frame % 32000) - 16000 + 1); }

// Mono 44,100 Hz 16-bit: output frames equal source frames.
std::vector<uint8_t> Numbered(uint32_t ms) {
  std::vector<int16_t> samples(44100u * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = SampleAt(i);
  return WavWriter(1, 44100, 16).Samples16(samples).Bytes();
}

struct Music {
  SoundFixture& f;
  IDSMediaStream* stream;
  IDataStream* data;
  Music(SoundFixture& fixture, const std::vector<uint8_t>& bytes)
      : f(fixture), stream(fixture.NewStream()), data(QorTest::MemoryStream(bytes)) {}
  ~Music() {
    stream->Release();
    data->Release();
  }
  CDSoundStream* Ring() const { return static_cast<CDSoundStream*>(static_cast<CDSMediaStream*>(stream)->Inner()); }
  // Renders in steps, pumping the refill after each.
  std::vector<int16_t> Play(size_t frames, size_t step = 4410) {
    std::vector<int16_t> left;
    while (frames > 0) {
      const size_t n = std::min(step, frames);
      auto out = f.Render(n);
      for (size_t i = 0; i < n; ++i) left.push_back(out[2 * i]);
      Ring()->Pump();
      frames -= n;
    }
    return left;
  }
};

TEST(RingStream, LoopSpliceIsSampleExact) {
  SoundFixture f;
  Music m(f, Numbered(2000));
  ASSERT_TRUE(m.stream->Open(m.data, "wav", true, 500, nullptr));
  EXPECT_EQ(m.Ring()->BufferSize(), 264600u);
  EXPECT_EQ(m.stream->GetLength(), 2000u);
  EXPECT_TRUE(m.stream->IsLoop());
  EXPECT_EQ(m.stream->GetLoopStart(), 500u);
  m.stream->Play();
  const size_t total = 44100 * 7;  // more than two laps of the ring and several loop passes
  const auto left = m.Play(total);
  size_t source = 0;
  for (size_t i = 0; i < total; ++i) {
    ASSERT_EQ(left[i], SampleAt(source)) << "output frame " << i;
    if (++source == 88200) source = 22050;
  }
}

TEST(RingStream, PositionsOfALoopingStream) {
  SoundFixture f;
  std::vector<uint8_t> quiet(8000 * 10, 0x80);
  Music m(f, WavWriter(1, 8000, 8).Samples8(quiet).Bytes());
  ASSERT_TRUE(m.stream->Open(m.data, "WAV", true, 4000, nullptr));
  EXPECT_EQ(m.stream->GetStatus(), SOUND_STOPPED);
  EXPECT_EQ(m.stream->GetPosition(), 0u);
  m.stream->Play();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  std::vector<uint32_t> seen;
  for (int step = 0; step < 150; ++step) {  // 15 s in steps of 100 ms
    m.Play(4410);
    seen.push_back(m.stream->GetPosition());
  }
  EXPECT_NEAR(seen[0], 100, 1);
  EXPECT_NEAR(seen[98], 9900, 1);
  EXPECT_NEAR(seen[100], 4100, 1);  // 10.1 s in: 4100 (the pass from the loop start)
  EXPECT_NEAR(seen[149], 4000 + (15000 - 10000), 1);
  for (uint32_t p : seen) EXPECT_LT(p, 10000u);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
}

// The position read after every block the mixer renders, before the refill that block asked for,
// over a minute (twenty laps of the ring): it never goes back and stays within a block of the
// frames played, also at rates whose half ring is no whole number of milliseconds.
TEST(RingStream, PositionFollowsThePlayedFrames) {
  for (uint32_t rate : {11025u, 22050u, 44100u}) {
    SoundFixture f;
    Music m(f, WavWriter(1, rate, 8).Samples8(std::vector<uint8_t>(rate * 61, 0x80)).Bytes());
    ASSERT_TRUE(m.stream->Open(m.data, "wav", false, 0, nullptr));
    m.stream->Play();
    constexpr size_t kBlock = 512;
    const double blockMs = kBlock * 1000.0 / 44100;
    uint32_t last = 0;
    for (size_t rendered = kBlock; rendered <= 44100 * 60; rendered += kBlock) {
      f.Render(kBlock);
      const uint32_t p = m.stream->GetPosition();
      m.Ring()->Pump();
      ASSERT_GE(p, last) << rate << " Hz, " << rendered << " frames played";
      ASSERT_NEAR(p, rendered * 1000.0 / 44100, blockMs) << rate << " Hz, " << rendered << " frames played";
      last = p;
    }
    const size_t minute = 44100 * 60 - (44100 * 60) % kBlock;
    std::printf("%u Hz: position %u ms after %.1f ms played\n", rate, last, minute * 1000.0 / 44100);
  }
}

TEST(RingStream, NonLoopingStreamEndsAndStops) {
  SoundFixture f;
  Music m(f, Numbered(1000));
  ASSERT_TRUE(m.stream->Open(m.data, "wav", false, 0, nullptr));
  m.stream->Play();
  auto left = m.Play(44100 + 4410);
  EXPECT_EQ(left[44099], SampleAt(44099));
  EXPECT_EQ(left[44100], 0);  // silence after the end
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  EXPECT_EQ(m.stream->GetPosition(), 1000u);
  m.stream->Play();  // does nothing at the end
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  m.stream->SetPosition(1000);  // at the length: nothing
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  m.stream->Stop();  // after a natural end: stopped
  EXPECT_EQ(m.stream->GetStatus(), SOUND_STOPPED);
  EXPECT_EQ(m.stream->GetPosition(), 0u);
  m.stream->Play();
  left = m.Play(10);
  EXPECT_EQ(left[0], SampleAt(0));
  m.stream->Close();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_EQ(m.stream->GetLength(), 0u);
}

TEST(RingStream, PauseResumeAndSetPosition) {
  SoundFixture f;
  Music m(f, Numbered(5000));
  ASSERT_TRUE(m.stream->Open(m.data, "wav", false, 0, nullptr));
  m.stream->Play();
  m.Play(4410);
  m.stream->Pause();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PAUSED);
  EXPECT_EQ(m.stream->GetPosition(), 100u);
  auto left = m.Play(100);
  EXPECT_EQ(left[0], 0);  // paused: silence
  m.stream->Play();
  left = m.Play(1);
  EXPECT_EQ(left[0], SampleAt(4410));
  m.stream->SetPosition(3000);
  EXPECT_EQ(m.stream->GetPosition(), 3000u);
  left = m.Play(44100 * 3);  // across a refill, to the end
  EXPECT_EQ(left[0], SampleAt(132300));
  EXPECT_EQ(left[88199], SampleAt(132300 + 88199));
  EXPECT_EQ(left[88200], 0);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  m.stream->SetPosition(4000);  // a position below the length brings it back
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  m.stream->SetFrequency(50);
  EXPECT_EQ(m.stream->GetFrequency(), 50);
  m.stream->SetVolume(50);
  EXPECT_EQ(m.stream->GetVolume(), 50);
  m.stream->SetPan(20);
  EXPECT_EQ(m.stream->GetPan(), 20);
}

TEST(RingStream, LoopStartAtTheLengthNeitherHangsNorSpins) {
  SoundFixture f;
  Music m(f, Numbered(1000));
  ASSERT_TRUE(m.stream->Open(m.data, "wav", true, 5000, nullptr));
  EXPECT_EQ(m.stream->GetLoopStart(), 1000u);
  m.stream->Play();
  auto left = m.Play(44100 * 4);
  EXPECT_EQ(left[44099], SampleAt(44099));
  EXPECT_EQ(left[44100], 0);  // nothing to loop: silence
  EXPECT_EQ(m.stream->GetPosition(), 1000u);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
}

TEST(RingStream, ARefusedOpenLeavesNothingBehind) {
  SoundFixture f(true);
  Music m(f, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  EXPECT_FALSE(m.stream->Open(m.data, "wav", true, 0, nullptr));
  EXPECT_EQ(m.stream->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_EQ(m.stream->GetLength(), 0u);
  EXPECT_EQ(f.Mixer().VoiceCount(), 0u);
  // The facade opens again after a refusal.
  IDataStream* good = QorTest::MemoryStream(Numbered(100));
  EXPECT_TRUE(m.stream->Open(good, "wav", false, 0, nullptr));
  EXPECT_FALSE(m.stream->Open(good, "wav", false, 0, nullptr));  // already open
  m.stream->Close();
  good->Release();
}

TEST(RingStream, RefillThreadKeepsTheMusicGoing) {
  SoundFixture f(true);
  std::vector<int16_t> tone(44100 / 2 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(1000 + (i % 100));
  Music m(f, WavWriter(2, 44100, 16).Samples16(tone).Bytes());
  ASSERT_TRUE(m.stream->Open(m.data, "wav", true, 0, nullptr));
  m.stream->Play();
  for (int i = 0; i < 100; ++i) {  // 10 s, in steps of 100 ms, each refill done by the thread
    auto out = f.Render(4410);
    for (size_t s = 0; s < out.size(); ++s) ASSERT_GE(out[s], 1000) << "block " << i;
    for (int wait = 0; wait < 5000 && m.Ring()->HasPendingRefill(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  m.stream->Close();
}

TEST(MusicFacade, EngineByTypeAndReader) {
  SoundFixture f;
  IDSMediaStream* stream = f.NewStream();
  auto* facade = static_cast<CDSMediaStream*>(stream);
  EXPECT_EQ(stream->GetStatus(), SOUND_NOT_OPEN);  // the closed "wave" stream answers
  IDataStream* wav = QorTest::MemoryStream(Numbered(100));
  ASSERT_TRUE(stream->Open(wav, "Wav", false, 0, nullptr));
  EXPECT_NE(dynamic_cast<CDSoundStream*>(facade->Inner()), nullptr);
  stream->Close();
  // Upper-case MP3 chooses the decoder engine (which refuses WAV bytes).
  EXPECT_FALSE(stream->Open(wav, "MP3", false, 0, nullptr));
  EXPECT_NE(dynamic_cast<CPcmStream*>(facade->Inner()), nullptr);
  EXPECT_FALSE(stream->Open(wav, "MiDi", false, 0, nullptr));
  EXPECT_NE(dynamic_cast<CPcmStream*>(facade->Inner()), nullptr);
  // With a reader, any type goes through the ring buffer with that reader.
  ISoundReader* reader = new CWavRead();
  EXPECT_TRUE(stream->Open(wav, "mid", false, 0, reader));
  EXPECT_NE(dynamic_cast<CDSoundStream*>(facade->Inner()), nullptr);
  stream->Close();
  reader->Release();
  // An unknown type without a reader is read as WAV.
  EXPECT_TRUE(stream->Open(wav, "bgm", false, 0, nullptr));
  stream->Release();
  wav->Release();
}

}  // namespace
