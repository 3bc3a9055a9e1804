// The decoder music stream (in place of the original's DirectShow stream) with MP3 files encoded at
// test time: the status sequence, positions, pause, resume, rate, looping to the loop start; and,
// with music whose frames tell their own numbers, the frames played after a move that races the
// decoder thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/PcmStream.h"
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/MidiWriter.h"
#include "tests/support/Mp3Writer.h"
#include "tests/support/WavWriter.h"

#include <cstdlib>

namespace {

using namespace Qor;
using QorTest::SoundFixture;

struct Mp3Music {
  SoundFixture f;
  IDSMediaStream* stream;
  IDataStream* data;
  explicit Mp3Music(uint32_t ms, double hz = 440.0)
      : f(true), stream(f.NewStream()),
        data(QorTest::MemoryStream(QorTest::EncodeMp3(QorTest::SineTone(44100, 2, ms, hz, 8000), 2, 44100))) {}
  ~Mp3Music() {
    stream->Release();
    data->Release();
  }
  CPcmStream* Engine() const { return static_cast<CPcmStream*>(static_cast<CDSMediaStream*>(stream)->Inner()); }
  // Renders in steps, each after the decoder has queued it (or stopped).
  std::vector<int16_t> Play(uint32_t ms) {
    std::vector<int16_t> all;
    size_t frames = static_cast<size_t>(ms) * 441 / 10;
    while (frames > 0) {
      const size_t n = std::min<size_t>(frames, 4410);
      Engine()->WaitQueued(n, 5000);
      auto out = f.Render(n);
      all.insert(all.end(), out.begin(), out.end());
      frames -= n;
    }
    return all;
  }
};

TEST(DecoderStream, Mp3StatusSequence) {
  Mp3Music m(1000);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_NOT_OPEN);
  ASSERT_TRUE(m.stream->Open(m.data, "mp3", false, 0, nullptr));
  EXPECT_NEAR(m.stream->GetLength(), 1000.0, 60.0);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_STOPPED);
  EXPECT_EQ(m.stream->GetPosition(), 0u);
  EXPECT_EQ(m.stream->GetVolume(), 100);
  EXPECT_EQ(m.stream->GetPan(), 0);
  EXPECT_EQ(m.stream->GetFrequency(), 100);
  m.stream->Play();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  auto out = m.Play(500);
  EXPECT_NEAR(m.stream->GetPosition(), 500.0, 2.0);
  EXPECT_GT(QorTest::Rms(std::vector<int16_t>(out.begin() + 8820, out.end()), 0), 4000.0);
  m.stream->Pause();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PAUSED);
  out = m.Play(100);
  EXPECT_EQ(QorTest::Rms(out, 0), 0.0);  // paused: silent, the position stays
  EXPECT_NEAR(m.stream->GetPosition(), 500.0, 2.0);
  m.stream->Play();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  m.Play(800);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  EXPECT_EQ(m.stream->GetPosition(), m.stream->GetLength());
  m.stream->Play();  // nothing at the end
  EXPECT_EQ(m.stream->GetStatus(), SOUND_ENDED);
  m.stream->Stop();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_STOPPED);
  EXPECT_EQ(m.stream->GetPosition(), 0u);
  m.stream->SetPosition(800);
  m.stream->Play();
  // Before the mixer's next pass: the end before the stop is gone, the seek's position is there.
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
  EXPECT_EQ(m.stream->GetPosition(), 800u);
  m.Play(100);
  EXPECT_NEAR(m.stream->GetPosition(), 900.0, 2.0);
  m.stream->Close();
  EXPECT_EQ(m.stream->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_EQ(m.stream->GetLength(), 0u);
  EXPECT_EQ(m.stream->GetPosition(), 0u);
}

TEST(DecoderStream, Mp3LoopsToItsLoopStart) {
  Mp3Music m(1000);
  ASSERT_TRUE(m.stream->Open(m.data, "MP3", true, 600, nullptr));
  EXPECT_EQ(m.stream->GetLoopStart(), 600u);
  EXPECT_TRUE(m.stream->IsLoop());
  m.stream->Play();
  const uint32_t length = m.stream->GetLength();
  uint32_t highest = 0;
  bool wrapped = false;
  uint32_t last = 0;
  for (int i = 0; i < 30; ++i) {  // 3 s
    auto out = m.Play(100);
    const uint32_t p = m.stream->GetPosition();
    EXPECT_LT(p, length);
    if (p < last) {
      wrapped = true;
      EXPECT_GE(p, 600u);
    }
    highest = std::max(highest, p);
    last = p;
    EXPECT_GT(QorTest::Rms(out, 1), 3000.0) << "block " << i;  // no gap at the splice
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(m.stream->GetStatus(), SOUND_PLAYING);
}

// Where the decoder stream loops, it writes the end of the music and then the loop start into
// its voice; the position must follow the frame being played across that splice, not the
// frames written ahead of it. Read after every block over the first pass and several from the
// loop start (passes shorter than the voice's queue, so that several splices wait at once).
struct LoopCase {
  const char* name;
  const char* type;
  std::vector<uint8_t> bytes;
  uint32_t loopStartMs;
  uint64_t endFrame;  // where the music ends, in frames of 44,100 Hz
};

// A stream over fixture bytes, with a mixer of its own.
struct StreamOver {
  SoundFixture f {true};
  IDSMediaStream* stream = f.NewStream();
  IDataStream* data;
  explicit StreamOver(const std::vector<uint8_t>& bytes) : data(QorTest::MemoryStream(bytes)) {}
  ~StreamOver() {
    stream->Release();
    data->Release();
  }
  CPcmStream* Engine() const { return static_cast<CPcmStream*>(static_cast<CDSMediaStream*>(stream)->Inner()); }
};

void ExpectPositionsAcrossLoops(const LoopCase& c) {
  SCOPED_TRACE(c.name);
  StreamOver s(c.bytes);
  ASSERT_TRUE(s.stream->Open(s.data, c.type, true, c.loopStartMs, nullptr));
  s.stream->Play();
  const uint64_t loopFrame = uint64_t {c.loopStartMs} * 44100 / 1000;
  const uint64_t pass = c.endFrame - loopFrame;
  constexpr size_t kBlock = 500;  // no divisor of the decoder's chunks
  uint64_t played = 0;
  int wraps = 0;
  uint32_t last = 0;
  while (played < c.endFrame + 3 * pass + pass / 2) {
    s.Engine()->WaitQueued(kBlock, 60000);
    s.f.Render(kBlock);
    played += kBlock;
    const uint64_t expected =
        played < c.endFrame ? played * 1000 / 44100 : c.loopStartMs + (played - c.endFrame) % pass * 1000 / 44100;
    const uint32_t p = s.stream->GetPosition();
    ASSERT_NEAR(p, static_cast<double>(expected), 1.0) << "after " << played << " frames played";
    if (p < last) ++wraps;
    last = p;
  }
  EXPECT_EQ(wraps, 4);
}

// Frames a music decodes to, played through once without a loop (an MP3's length in its
// header counts the encoder's padding, which is not heard).
uint64_t DecodedFrames(const std::vector<uint8_t>& bytes, const char* type) {
  StreamOver s(bytes);
  EXPECT_TRUE(s.stream->Open(s.data, type, false, 0, nullptr));
  s.stream->Play();
  for (int i = 0; i < 100 && s.stream->GetStatus() == SOUND_PLAYING; ++i) {  // 10 s at most
    s.Engine()->WaitQueued(4410, 60000);
    s.f.Render(4410);
  }
  return s.Engine()->Voice()->GetPlayedFrames();
}

TEST(DecoderStream, PositionFollowsThePlayedFrameAcrossLoops) {
  // MP3: a second of a tone, loop start 750 ms.
  const auto mp3 = QorTest::EncodeMp3(QorTest::SineTone(44100, 2, 1000, 440.0, 8000), 2, 44100);
  ExpectPositionsAcrossLoops({"MP3", "mp3", mp3, 750, DecodedFrames(mp3, "mp3")});
  // MIDI: a song of exactly 1500 ms (a note at the start, a rest to the end), loop start 1200 ms.
  QorTest::MidiTrack track;
  track.Tempo(0, 1000000).NoteOn(0, 0, 60, 100).NoteOff(240, 0, 60).End(480);
  ExpectPositionsAcrossLoops({"MIDI", "mid", QorTest::MakeMidiFile(0, 480, {track}), 1200, 66150});
}

// Music whose every frame tells its own number (the left sample its low 15 bits, the right one
// the rest), read by the decoder stream as a WAV.
std::vector<uint8_t> CountingMusic(uint32_t frames) {
  std::vector<int16_t> samples(2 * size_t {frames});
  for (uint32_t i = 0; i < frames; ++i) {
    samples[2 * size_t {i}] = static_cast<int16_t>(i & 0x7FFF);
    samples[2 * size_t {i} + 1] = static_cast<int16_t>(i >> 15);
  }
  return QorTest::WavWriter(2, 44100, 16).Samples16(samples).Bytes();
}

uint32_t FrameNumber(const std::vector<int16_t>& stereo, size_t frame) {
  return static_cast<uint32_t>(stereo[2 * frame]) | static_cast<uint32_t>(stereo[2 * frame + 1]) << 15;
}

// A seek, or a stop and play, that comes while the decoder thread reads: what the thread decoded
// for the old place (and the end or the loop start it met there) is dropped, so the frames played
// next are exactly those of the new place and the stream goes on. Each round sends the thread
// near the end, where it meets the end (or the loop start) at once, and moves again after a
// pause of its own length, which now and then falls inside that read.
TEST(DecoderStream, AMoveWhileTheDecoderReadsPlaysTheNewPlace) {
  constexpr uint32_t kFrames = 88200;  // 2 s
  constexpr size_t kBlock = 4410;      // 100 ms
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "not looping");
    SoundFixture f(true);
    auto* engine = new CPcmStream(f.Root(), "wav");
    IDataStream* data = QorTest::MemoryStream(CountingMusic(kFrames));
    ASSERT_TRUE(engine->Open(data, loop, 1000));
    engine->Play();
    for (int round = 0; round < 90; ++round) {
      engine->SetPosition(1950 + round % 5 * 10);
      std::this_thread::sleep_for(std::chrono::microseconds(round % 10 * 60));
      // Multiples of 10 ms are whole frames.
      const uint32_t to = round % 3 == 0 ? 0 : 100 + round * 10;
      if (to == 0) {
        engine->Stop();
        engine->Play();
      } else {
        engine->SetPosition(to);
      }
      engine->WaitQueued(kBlock, 60000);
      const auto out = f.Render(kBlock);
      const uint32_t first = to * 441 / 10;
      for (size_t i = 0; i < kBlock; ++i) {
        if (FrameNumber(out, i) != first + i) {
          ADD_FAILURE() << "round " << round << ": frame " << i << " after the move to " << to << " ms is frame "
                        << FrameNumber(out, i) << ", not " << first + i;
          break;
        }
      }
      EXPECT_EQ(engine->GetPosition(), to + 100) << "round " << round;
      EXPECT_EQ(engine->GetStatus(), SOUND_PLAYING) << "round " << round;
    }
    // After all that, the music still ends where it ends: the last 100 ms, then the end or the
    // loop start.
    engine->SetPosition(1900);
    engine->WaitQueued(2 * kBlock, 60000);
    const auto out = f.Render(2 * kBlock);
    EXPECT_EQ(FrameNumber(out, 0), kFrames - kBlock);
    EXPECT_EQ(FrameNumber(out, kBlock - 1), kFrames - 1);
    if (loop) {
      EXPECT_EQ(FrameNumber(out, kBlock), 44100u);
      EXPECT_EQ(FrameNumber(out, 2 * kBlock - 1), 44100u + kBlock - 1);
      EXPECT_EQ(engine->GetPosition(), 1100u);
    } else {
      EXPECT_EQ(FrameNumber(out, kBlock), 0u);
      EXPECT_EQ(engine->GetStatus(), SOUND_ENDED);
      EXPECT_EQ(engine->GetPosition(), 2000u);
    }
    engine->Release();
    data->Release();
  }
}

TEST(DecoderStream, RateVolumeAndPan) {
  Mp3Music m(2000, 1000.0);
  ASSERT_TRUE(m.stream->Open(m.data, "mp3", false, 0, nullptr));
  m.stream->SetFrequency(50);
  EXPECT_EQ(m.stream->GetFrequency(), 50);
  m.stream->SetFrequency(0);  // refused
  EXPECT_EQ(m.stream->GetFrequency(), 50);
  m.stream->SetPan(100);
  EXPECT_EQ(m.stream->GetPan(), 100);
  m.stream->SetVolume(90);
  EXPECT_EQ(m.stream->GetVolume(), 90);
  m.stream->Play();
  auto out = m.Play(1000);
  // Half the rate: one second of music in two.
  EXPECT_NEAR(m.stream->GetPosition(), 500.0, 3.0);
  EXPECT_LT(QorTest::Rms(out, 0), 1.0);  // pan 100: the left side is silent
  EXPECT_GT(QorTest::Rms(out, 1), 1000.0);
}

TEST(DecoderStream, RefusesWhatItCannotDecode) {
  SoundFixture f;
  IDSMediaStream* stream = f.NewStream();
  IDataStream* junk = QorTest::MemoryStream(std::vector<uint8_t>(4000, 0x11));
  EXPECT_FALSE(stream->Open(junk, "mp3", false, 0, nullptr));
  EXPECT_EQ(stream->GetStatus(), SOUND_NOT_OPEN);
  EXPECT_FALSE(stream->Open(junk, "mid", false, 0, nullptr));
  EXPECT_EQ(f.Mixer().VoiceCount(), 0u);
  stream->Release();
  junk->Release();
}

}  // namespace

namespace {

// One second of a chord, then half a second of rest.
std::vector<uint8_t> Chord() { return QorTest::ChordMidiFile(240); }

TEST(DecoderStream, MidiStatusSequence) {
  SoundFixture f(true);
  IDSMediaStream* stream = f.NewStream();
  IDataStream* data = QorTest::MemoryStream(Chord());
  ASSERT_TRUE(stream->Open(data, "MID", false, 0, nullptr));
  auto* engine = static_cast<CPcmStream*>(static_cast<CDSMediaStream*>(stream)->Inner());
  EXPECT_EQ(stream->GetLength(), 1500u);
  EXPECT_EQ(stream->GetStatus(), SOUND_STOPPED);
  stream->Play();
  EXPECT_EQ(stream->GetStatus(), SOUND_PLAYING);
  std::vector<int16_t> heard;
  for (int i = 0; i < 18; ++i) {  // 1.8 s
    engine->WaitQueued(4410, 60000);  // the first waits for the SoundFont, slow under sanitizers
    auto out = f.Render(4410);
    heard.insert(heard.end(), out.begin(), out.end());
    if (i == 4) {
      EXPECT_NEAR(stream->GetPosition(), 500.0, 2.0);
    }
  }
  EXPECT_EQ(stream->GetStatus(), SOUND_ENDED);
  EXPECT_EQ(stream->GetPosition(), 1500u);
  if (std::getenv("QOR_SOUNDFONT") == nullptr) {
    // With the SoundFont Debian installs, the chord is heard.
    EXPECT_GT(QorTest::Rms(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * 22050), 0), 300.0);
  }
  stream->Stop();
  EXPECT_EQ(stream->GetStatus(), SOUND_STOPPED);
  stream->Close();
  stream->Release();
  data->Release();
}

}  // namespace
