// MIDI music through the sound module with the process's synthesizers: once the SoundFont is
// loaded a song is heard as soon as it is played, a song never hears what the song before it left
// in the synthesizer it reuses, two songs at once each have a synthesizer of their own, and a
// looping song goes back to its loop start and on. (That the game thread never waits for the
// SoundFont's load needs a process that has not loaded it: MidiLoadTest.cpp, a program of its
// own.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

constexpr uint8_t kOrgan = 19;  // a General MIDI program that sounds as long as its key is held

// Renders 10 ms after each listed song has queued it (the first block of a song whose
// synthesizer is still loading its SoundFont waits for the load).
std::vector<int16_t> Block(SoundFixture& f, std::initializer_list<const Song*> songs) {
  for (const Song* s : songs) s->Engine()->WaitQueued(441, 60000);
  return f.Render(441);
}

TEST(MidiMusic, ASongNeverHearsWhatTheSongBeforeLeftInTheSynthesizer) {
  // The first song turns channel 0 down to nothing and is closed while it holds a note on
  // channel 1. The next song, in the same synthesizer, starts with a rest and then plays a note
  // on channel 0: the rest is silent and the note is heard.
  if (!DefaultSoundFont()) GTEST_SKIP() << "QOR_SOUNDFONT names another SoundFont";
  SoundFixture f(true);
  QorTest::MidiTrack first;
  first.Tempo(0, 1000000).Event(0, {0xB0, 7, 0}).Program(0, 1, kOrgan).NoteOn(0, 1, 60, 110).End(1440);
  QorTest::MidiTrack second;
  second.Tempo(0, 1000000).NoteOn(240, 0, 72, 110).NoteOff(240, 0, 72).End(240);  // 0.5 s rest, 0.5 s note
  {
    Song s(f, QorTest::MakeMidiFile(0, 480, {first}));
    ASSERT_TRUE(s.stream->Open(s.data, "mid", false, 0, nullptr));
    s.stream->Play();
    std::vector<int16_t> held;
    for (int i = 0; i < 50; ++i) held = Block(f, {&s});
    ASSERT_TRUE(QorTest::Audible(held)) << "the first song's held note is not heard";
    s.stream->Close();
  }
  Song s(f, QorTest::MakeMidiFile(0, 480, {second}));
  ASSERT_TRUE(s.stream->Open(s.data, "mid", false, 0, nullptr));
  s.stream->Play();
  for (int i = 0; i < 100; ++i) {
    const auto block = Block(f, {&s});
    const int ms = i * 10;
    if (ms < 480) {
      EXPECT_FALSE(QorTest::Audible(block)) << "the rest at " << ms << " ms is heard";
    }
    if (ms >= 550 && ms < 950) {
      EXPECT_GT(QorTest::Rms(block, 0), 300.0) << "the note at " << ms << " ms is not heard";
    }
  }
}

TEST(MidiMusic, TwoSongsAtOnceEachHaveASynthesizerOfTheirOwn) {
  // One song holds a note on the left; a second song, opened while the first plays, has a rest
  // and then a note of its own on the right. The first song's note goes on undisturbed, and the
  // right side is silent until the second song's note.
  if (!DefaultSoundFont()) GTEST_SKIP() << "QOR_SOUNDFONT names another SoundFont";
  SoundFixture f(true);
  QorTest::MidiTrack held;
  held.Tempo(0, 1000000).Program(0, 0, kOrgan).NoteOn(0, 0, 60, 110).NoteOff(1440, 0, 60).End(0);  // 3 s
  QorTest::MidiTrack later;
  later.Tempo(0, 1000000).Program(0, 0, kOrgan).NoteOn(480, 0, 67, 110).NoteOff(960, 0, 67).End(0);  // at 1 s
  Song first(f, QorTest::MakeMidiFile(0, 480, {held}));
  ASSERT_TRUE(first.stream->Open(first.data, "mid", false, 0, nullptr));
  first.stream->SetPan(-100);  // the left side only
  first.stream->Play();
  for (int i = 0; i < 30; ++i) Block(f, {&first});
  Song second(f, QorTest::MakeMidiFile(0, 480, {later}));
  ASSERT_TRUE(second.stream->Open(second.data, "mid", false, 0, nullptr));
  second.stream->SetPan(100);  // the right side only
  second.stream->Play();
  for (int i = 0; i < 200; ++i) {  // 2 s of both
    const auto block = Block(f, {&first, &second});
    const int ms = i * 10;
    EXPECT_GT(QorTest::Rms(block, 0), 300.0) << "the first song's note at " << ms + 300 << " ms is not heard";
    if (ms < 950) {
      EXPECT_LT(QorTest::Rms(block, 1), 1.0) << "the second song's rest at " << ms << " ms is heard";
    }
    if (ms >= 1050) {
      EXPECT_GT(QorTest::Rms(block, 1), 300.0) << "the second song's note at " << ms << " ms is not heard";
    }
  }
}

}  // namespace
