// The MIDI file reader: merged tracks in playing order and the tempo map's times.
#include <gtest/gtest.h>

#include "platform/midi/MidiFile.h"
#include "tests/support/MidiWriter.h"

using Qor::Platform::MidiSong;
using Qor::Platform::ParseMidiFile;
using QorTest::MakeMidiFile;
using QorTest::MidiTrack;

namespace {

MidiSong Parse(const std::vector<uint8_t>& bytes) {
  MidiSong song;
  std::string error;
  EXPECT_TRUE(ParseMidiFile(bytes, &song, &error)) << error;
  return song;
}

}  // namespace

TEST(MidiFileTest, TempoChangesTurnTicksIntoMilliseconds) {
  // 480 ticks a quarter note; 120 bpm (default) for one beat, then 60 bpm, then 240 bpm. The tempo
  // lives in the first track and governs the second.
  MidiTrack conductor;
  conductor.Tempo(480, 1000000).Tempo(480, 250000).End(0);
  MidiTrack notes;
  notes.NoteOn(0, 0, 60, 100)
      .NoteOff(480, 0, 60)       // 500 ms
      .NoteOn(240, 0, 62, 100)   // 500 + 500 = 1000 ms
      .NoteOff(240, 0, 62)       // 1500 ms
      .NoteOn(480, 1, 64, 90)    // 1500 + 250 = 1750 ms
      .End(960);                 // 1750 + 500 = 2250 ms
  MidiSong song = Parse(MakeMidiFile(1, 480, {conductor, notes}));
  ASSERT_EQ(song.events.size(), 5u);
  const double expected[] = {0.0, 500.0, 1000.0, 1500.0, 1750.0};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(song.events[i].ms, expected[i], 1e-9) << i;
  EXPECT_EQ(song.events[4].status, 0x91);
  EXPECT_EQ(song.events[4].data1, 64);
  EXPECT_NEAR(song.lengthMs, 2250.0, 1e-9);
}

TEST(MidiFileTest, RunningStatusSysexSmpteAndFormatTwo) {
  // Running status: the second note-on has no status byte of its own; a system-exclusive
  // message keeps its bytes without F0 and F7.
  MidiTrack track;
  track.Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOn(0, 2, 60, 100).Event(25, {61, 0}).End(0);
  // SMPTE: 25 frames a second, 40 ticks a frame = one millisecond a tick.
  MidiSong smpte = Parse(MakeMidiFile(0, static_cast<uint16_t>((0x100 - 25) << 8 | 40), {track}));
  ASSERT_EQ(smpte.events.size(), 3u);
  EXPECT_EQ(smpte.events[0].status, 0xF0);
  EXPECT_EQ(std::vector<uint8_t>(smpte.sysex.begin(), smpte.sysex.end()), (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
  EXPECT_EQ(smpte.events[2].status, 0x92);
  EXPECT_EQ(smpte.events[2].data1, 61);
  EXPECT_NEAR(smpte.events[2].ms, 25.0, 1e-9);

  // Format 2: the second pattern starts where the first ended.
  MidiTrack a, b;
  a.NoteOn(0, 0, 60, 100).End(480);
  b.NoteOn(0, 0, 62, 100).End(480);
  MidiSong sequential = Parse(MakeMidiFile(2, 480, {a, b}));
  ASSERT_EQ(sequential.events.size(), 2u);
  EXPECT_NEAR(sequential.events[1].ms, 500.0, 1e-9);
  EXPECT_NEAR(sequential.lengthMs, 1000.0, 1e-9);
}

TEST(MidiFileTest, RefusesWhatIsNotAMidiFile) {
  MidiTrack good;
  good.NoteOn(0, 0, 60, 100).End(10);
  std::vector<uint8_t> truncated = MakeMidiFile(0, 480, {good});
  truncated.resize(truncated.size() - 4);
  std::vector<uint8_t> longTrack = MakeMidiFile(0, 480, {good});
  longTrack[21] = 0x40;  // the track's length says more than the file holds
  MidiTrack noStatus;
  noStatus.Event(0, {60, 100}).End(0);
  MidiTrack badTime;
  badTime.Event(0, {}).End(0);
  std::vector<uint8_t> longDelta = MakeMidiFile(0, 480, {badTime});
  longDelta.insert(longDelta.begin() + 22, {0xFF, 0xFF, 0xFF, 0xFF});
  longDelta[21] = static_cast<uint8_t>(longDelta[21] + 4);
  MidiTrack cutMeta;
  cutMeta.Event(0, {0xFF, 0x51, 0x10, 0x07});

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"RIFF instead of MThd", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}},
      {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
      {"no tracks", MakeMidiFile(0, 480, {})},
      {"zero division", MakeMidiFile(0, 0, {good})},
      {"format 3", MakeMidiFile(3, 480, {good})},
      {"truncated track", truncated},
      {"track past the file", longTrack},
      {"data byte without status", MakeMidiFile(0, 480, {noStatus})},
      {"five-byte delta time", longDelta},
      {"meta past its track", MakeMidiFile(0, 480, {cutMeta})},
  };
  for (const auto& c : cases) {
    MidiSong song;
    std::string error;
    EXPECT_FALSE(ParseMidiFile(c.bytes, &song, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}
