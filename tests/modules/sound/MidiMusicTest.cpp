// MIDI music through the sound module with the process's one synthesizer: once the SoundFont is
// loaded a song is heard as soon as it is played, the game thread's Stop, seek and Close never
// wait for the SoundFont, and a looping song goes back to its loop start and on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/PcmStream.h"
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/MidiWriter.h"

namespace {

using namespace Qor;
using QorTest::SoundFixture;

// Checks of what is heard need the SoundFont Debian installs (the one CI has).
bool DefaultSoundFont() { return std::getenv("QOR_SOUNDFONT") == nullptr; }

struct Song {
  IDSMediaStream* stream;
  IDataStream* data;
  Song(SoundFixture& f, const std::vector<uint8_t>& bytes) : stream(f.NewStream()), data(QorTest::MemoryStream(bytes)) {}
  ~Song() {
    stream->Release();
    data->Release();
  }
  CPcmStream* Engine() const { return static_cast<CPcmStream*>(static_cast<CDSMediaStream*>(stream)->Inner()); }
};

constexpr size_t kBlock = 441;  // 10 ms

TEST(MidiMusic, TheSecondSongIsHeardAsSoonAsItIsPlayed) {
  if (!DefaultSoundFont()) GTEST_SKIP() << "QOR_SOUNDFONT names another SoundFont";
  SoundFixture f(true);
  const auto bytes = QorTest::ChordMidiFile(480);  // a chord for 1 s, then 1 s of rest
  uint64_t silentMs[2] = {};
  for (int song = 0; song < 2; ++song) {
    Song s(f, bytes);
    ASSERT_TRUE(s.stream->Open(s.data, "mid", false, 0, nullptr));
    s.stream->Play();
    const uint64_t silent = f.RenderInTime(60000, QorTest::Audible);
    silentMs[song] = silent * 1000 / 44100;
    ASSERT_LT(silentMs[song], 60000u) << "song " << song + 1 << " was never heard";
    if (song == 1) {
      EXPECT_LT(silentMs[1], 100u) << "the second song was heard " << silentMs[1] << " ms after Play";
      // A second after Play, the position has run for that second.
      f.RenderInTime(static_cast<uint32_t>(1000 - silentMs[1] - 10), [](const auto&) { return false; });
      EXPECT_NEAR(s.stream->GetPosition(), 1000.0, 100.0);
    }
    s.stream->Close();
  }
  std::printf("MIDI heard after Play: first song %llu ms (with the SoundFont's load), second song %llu ms\n",
              static_cast<unsigned long long>(silentMs[0]), static_cast<unsigned long long>(silentMs[1]));
}

TEST(MidiMusic, StopSeekAndCloseNeverWaitForTheSoundFont) {
  SoundFixture f(true);
  const auto bytes = QorTest::ChordMidiFile(480);
  {
    Song s(f, bytes);
    ASSERT_TRUE(s.stream->Open(s.data, "mid", false, 0, nullptr));
    if (s.Engine()->IsSourceReady()) GTEST_SKIP() << "an earlier song of this process loaded the SoundFont";
    s.stream->Play();
    f.Render(kBlock);
    // The decoder thread is waiting for the SoundFont: the game thread's calls do not.
    s.stream->SetPosition(300);
    EXPECT_EQ(s.stream->GetPosition(), 300u);
    s.stream->Stop();
    EXPECT_FALSE(s.Engine()->IsSourceReady()) << "Stop returned only after the SoundFont was loaded";
    s.stream->Close();
  }
  // Close returned before the load ended too: the next song finds it still loading, and plays
  // once it is done.
  Song next(f, bytes);
  ASSERT_TRUE(next.stream->Open(next.data, "mid", false, 0, nullptr));
  EXPECT_FALSE(next.Engine()->IsSourceReady()) << "Close returned only after the SoundFont was loaded";
  next.stream->Play();
  for (int i = 0; i < 5; ++i) {
    next.Engine()->WaitQueued(4410, 60000);
    f.Render(4410);
  }
  EXPECT_NEAR(next.stream->GetPosition(), 500.0, 2.0);
}

// A note at 0 ms and one at 1000 ms, 300 ms each, in a song of 1500 ms.
std::vector<uint8_t> TwoNotes() {
  QorTest::MidiTrack track;
  track.Tempo(0, 1000000).Program(0, 0, 0);  // 480 ticks a second
  track.NoteOn(0, 0, 60, 110).NoteOff(144, 0, 60).NoteOn(336, 0, 72, 110).NoteOff(144, 0, 72).End(96);
  return QorTest::MakeMidiFile(0, 480, {track});
}

TEST(MidiMusic, ALoopingSongGoesBackToItsLoopStartAndOn) {
  SoundFixture f(true);
  Song s(f, TwoNotes());
  ASSERT_TRUE(s.stream->Open(s.data, "mid", true, 1000, nullptr));
  EXPECT_EQ(s.stream->GetLength(), 1500u);
  s.stream->Play();
  uint32_t last = 0;
  int wraps = 0;
  for (int i = 0; i < 78; ++i) {  // 3.9 s in blocks of 50 ms: the first pass and five from the loop start
    s.Engine()->WaitQueued(2205, 60000);
    const auto block = f.Render(2205);
    const uint32_t p = s.stream->GetPosition();
    EXPECT_LT(p, 1500u) << "block " << i;
    if (p < last) {
      ++wraps;
      EXPECT_GE(p, 1000u) << "block " << i;
      EXPECT_LE(p, 1050u) << "block " << i;
    }
    // The note at the loop start is played again on every pass.
    if (DefaultSoundFont() && p >= 1100 && p <= 1250) {
      EXPECT_GT(QorTest::Rms(block, 0), 300.0) << "block " << i << " at " << p << " ms";
    }
    last = p;
  }
  EXPECT_EQ(wraps, 5);
  EXPECT_EQ(s.stream->GetStatus(), SOUND_PLAYING);
}

}  // namespace
