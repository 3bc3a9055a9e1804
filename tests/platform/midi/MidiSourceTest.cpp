// MIDI rendered offline through the SoundFont: length, energy where notes sound, silence where
// none do, seeking, and silence (not failure) without a SoundFont.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/midi/MidiSource.h"
#include "tests/support/MidiWriter.h"

using Qor::Platform::IPcmSource;
using Qor::Platform::OpenMidiSource;

namespace {

constexpr size_t kRate = 44100;

// One second of a piano chord at 60 bpm (480 ticks a beat), then a second and a half of rest.
std::vector<uint8_t> ChordThenRest() {
  QorTest::MidiTrack track;
  track.Tempo(0, 1000000).Program(0, 0, 0);
  for (uint8_t key : {60, 64, 67}) track.NoteOn(0, 0, key, 110);
  track.NoteOff(480, 0, 60).NoteOff(0, 0, 64).NoteOff(0, 0, 67).End(720);
  return QorTest::MakeMidiFile(0, 480, {track});
}

std::vector<int16_t> ReadAll(IPcmSource& source) {
  std::vector<int16_t> all;
  std::vector<int16_t> block(1000 * 2);
  for (;;) {
    size_t n = source.Read(block.data(), 1000);
    all.insert(all.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(n * 2));
    if (n < 1000) break;
  }
  return all;
}

// Root mean square of the frames [from, to) of interleaved stereo.
double Rms(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from * 2; i < to * 2 && i < pcm.size(); ++i) sum += double(pcm[i]) * pcm[i];
  return std::sqrt(sum / double((to - from) * 2));
}

bool HaveSoundFont() {
  const char* path = std::getenv("QOR_SOUNDFONT");
  return std::filesystem::exists(path != nullptr && *path ? path : "/usr/share/sounds/sf2/default-GM.sf2");
}

}  // namespace

TEST(MidiSourceTest, RendersNotesForTheSongsLength) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  std::string error;
  std::unique_ptr<IPcmSource> source = OpenMidiSource(ChordThenRest(), &error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->GetLengthMs(), 2500u);
  std::vector<int16_t> pcm = ReadAll(*source);
  EXPECT_EQ(pcm.size(), kRate * 5 / 2 * 2);
  const double chord = Rms(pcm, kRate / 10, kRate * 9 / 10);
  const double rest = Rms(pcm, kRate * 2, kRate * 5 / 2);  // a second after the release
  EXPECT_GT(chord, 300.0);
  EXPECT_LT(rest, chord / 20);

  // Back to the middle of the chord: the notes that were sounding are not restarted, so it is
  // quiet; back to the start, the chord sounds again.
  ASSERT_TRUE(source->SeekMs(500));
  std::vector<int16_t> again(kRate * 2 / 10 * 2);
  ASSERT_EQ(source->Read(again.data(), kRate * 2 / 10), kRate * 2 / 10);
  EXPECT_LT(Rms(again, kRate / 10, kRate * 2 / 10), chord / 20);
  ASSERT_TRUE(source->SeekMs(0));
  ASSERT_EQ(source->Read(again.data(), kRate * 2 / 10), kRate * 2 / 10);
  EXPECT_GT(Rms(again, kRate / 10, kRate * 2 / 10), chord / 4);
  EXPECT_FALSE(source->SeekMs(2501));
}

TEST(MidiSourceTest, MissingSoundFontPlaysSilenceForTheWholeSong) {
  const char* old = std::getenv("QOR_SOUNDFONT");
  const std::string saved = old != nullptr ? old : "";
  setenv("QOR_SOUNDFONT", "/nonexistent/none.sf2", 1);
  std::string error;
  std::unique_ptr<IPcmSource> source = OpenMidiSource(ChordThenRest(), &error);
  ASSERT_TRUE(source) << error;
  std::vector<int16_t> pcm = ReadAll(*source);
  if (old != nullptr) {
    setenv("QOR_SOUNDFONT", saved.c_str(), 1);
  } else {
    unsetenv("QOR_SOUNDFONT");
  }
  EXPECT_EQ(pcm.size(), kRate * 5 / 2 * 2);
  EXPECT_EQ(Rms(pcm, 0, kRate * 5 / 2), 0.0);
}

TEST(MidiSourceTest, RefusesOtherFiles) {
  std::string error;
  EXPECT_FALSE(OpenMidiSource({'R', 'I', 'F', 'F', 0, 0, 0, 0}, &error));
  EXPECT_NE(error.find("MThd"), std::string::npos);
}
