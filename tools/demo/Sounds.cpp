#include "tools/demo/Sounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tests/support/MidiWriter.h"
#include "tests/support/WavWriter.h"
#include "tools/demo/DemoGame.h"

namespace Demo {

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A note of a tune: its MIDI key (0: a rest) and its length in eighth notes.
struct Note {
  uint8_t key;
  int eighths;
};

double Frequency(uint8_t key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// Adds a plucked note (a few harmonics under a falling envelope) into a mono mix.
void Pluck(std::vector<double>& mix, size_t start, size_t length, uint8_t key, double loudness) {
  const double f = Frequency(key);
  for (size_t i = 0; i < length && start + i < mix.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t * 200.0);
    const double release = std::min(1.0, static_cast<double>(length - i) / (kRate * 0.01));
    const double envelope = attack * release * std::exp(-3.0 * t);
    const double wave = std::sin(2 * kPi * f * t) + 0.4 * std::sin(4 * kPi * f * t) + 0.15 * std::sin(6 * kPi * f * t);
    mix[start + i] += loudness * envelope * wave;
  }
}

// Places a line of notes from the start of the mix, eighth notes of the given length.
void Line(std::vector<double>& mix, const std::vector<Note>& notes, size_t eighth, double loudness) {
  size_t at = 0;
  for (const Note& n : notes) {
    const size_t length = eighth * static_cast<size_t>(n.eighths);
    if (n.key != 0) Pluck(mix, at, length, n.key, loudness);
    at += length;
  }
}

std::vector<uint8_t> ToWav(const std::vector<double>& mix) {
  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
  }
  return QorTest::WavWriter(1, kRate, 16).Samples16(samples).Bytes();
}

// Total eighths of a line.
int Eighths(const std::vector<Note>& notes) {
  int total = 0;
  for (const Note& n : notes) total += n.eighths;
  return total;
}

// A sampled loop: a melody over a bass line at 112 beats a minute.
std::vector<uint8_t> SampledTune(const std::vector<Note>& melody, const std::vector<Note>& bass) {
  const size_t eighth = kRate * 60 / 112 / 2;
  std::vector<double> mix(eighth * static_cast<size_t>(std::max(Eighths(melody), Eighths(bass))), 0.0);
  Line(mix, melody, eighth, 0.22);
  Line(mix, bass, eighth, 0.18);
  return ToWav(mix);
}

// The village: a cheerful tune in C major.
std::vector<uint8_t> VillageTune() {
  return SampledTune(
      {{72, 2}, {76, 1}, {79, 1}, {76, 2}, {72, 2}, {74, 2}, {77, 1}, {81, 1}, {79, 4},
       {76, 2}, {74, 1}, {72, 1}, {74, 2}, {76, 2}, {72, 6}, {0, 2}},
      {{48, 4}, {55, 4}, {50, 4}, {55, 4}, {48, 4}, {53, 4}, {48, 4}, {43, 4}});
}

// The shrine: slow and hushed in A minor.
std::vector<uint8_t> ShrineTune() {
  return SampledTune({{69, 4}, {72, 2}, {71, 2}, {69, 4}, {64, 4}, {65, 4}, {64, 2}, {62, 2}, {64, 8}},
                     {{45, 8}, {41, 8}, {43, 8}, {40, 8}});
}

// The forest: a MIDI song, a flute over soft strings, 96 beats a minute.
std::vector<uint8_t> ForestSong() {
  constexpr uint32_t kEighth = 240;  // 480 ticks a beat
  QorTest::MidiTrack track;
  track.Tempo(0, 625000).Program(0, 0, 73).Program(0, 1, 48);
  const std::vector<Note> melody = {{74, 3}, {76, 1}, {78, 2}, {81, 2}, {79, 2}, {78, 2}, {76, 4},
                                    {74, 2}, {71, 2}, {73, 2}, {74, 2}, {76, 8}};
  const uint8_t chords[4][3] = {{50, 54, 57}, {47, 50, 54}, {43, 47, 50}, {45, 49, 52}};
  // The strings hold one chord a bar (eight eighths) under the melody; events are merged by time.
  struct Timed {
    uint32_t tick;
    bool on;
    uint8_t channel, key;
  };
  std::vector<Timed> events;
  uint32_t at = 0;
  for (const Note& n : melody) {
    events.push_back({at, true, 0, n.key});
    at += kEighth * static_cast<uint32_t>(n.eighths);
    events.push_back({at - 10, false, 0, n.key});
  }
  for (uint32_t bar = 0; bar < 4; ++bar) {
    for (uint8_t key : chords[bar]) {
      events.push_back({bar * 8 * kEighth, true, 1, key});
      events.push_back({(bar + 1) * 8 * kEighth - 20, false, 1, key});
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  uint32_t last = 0;
  for (const Timed& e : events) {
    if (e.on) {
      track.NoteOn(e.tick - last, e.channel, e.key, e.channel == 0 ? 100 : 60);
    } else {
      track.NoteOff(e.tick - last, e.channel, e.key);
    }
    last = e.tick;
  }
  track.End(32 * kEighth - last);
  return QorTest::MakeMidiFile(0, 480, {track});
}

}  // namespace

SoundFile MusicOf(int32_t map) {
  switch (map) {
    case kVillage:
      return {"BGM/Village.wav", VillageTune()};
    case kForest:
      return {"BGM/Forest.mid", ForestSong()};
    case kShrine:
      return {"BGM/Shrine.wav", ShrineTune()};
    default:
      throw std::runtime_error("no music for map " + std::to_string(map));
  }
}

SoundFile TalkChime() {
  std::vector<double> mix(kRate * 3 / 10, 0.0);
  Pluck(mix, 0, kRate / 10, 88, 0.3);
  Pluck(mix, kRate / 10, kRate / 5, 93, 0.3);
  return {"Sound/Talk.wav", ToWav(mix)};
}

}  // namespace Demo
