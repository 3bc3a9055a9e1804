// Rendering 1.5 s of dense MIDI (sixteen channels, chords on every sixteenth note at 180 bpm,
// controllers and pitch bends) against its 1.5 s playing time. The counter budget_ratio is the
// render time over the playing time: it must stay well below 1 for music to keep up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/midi/MidiSource.h"
#include "tests/support/MidiWriter.h"

namespace {

constexpr size_t kFrames = 44100 * 3 / 2;

std::vector<uint8_t> DenseSong() {
  QorTest::MidiTrack track;
  track.Tempo(0, 333333);  // 180 bpm
  for (uint8_t ch = 0; ch < 16; ++ch) track.Program(0, ch, static_cast<uint8_t>(ch * 7 % 128));
  const uint32_t sixteenth = 120;  // 480 ticks a beat
  for (int step = 0; step < 24; ++step) {  // 24 sixteenths at 180 bpm = 2 s
    for (uint8_t ch = 0; ch < 16; ++ch) {
      if (ch == 9) {
        track.NoteOn(0, 9, static_cast<uint8_t>(35 + step % 12), 100);
        continue;
      }
      for (uint8_t k = 0; k < 3; ++k) track.NoteOn(0, ch, static_cast<uint8_t>(48 + ch + 4 * k + step % 5), 90);
      track.Event(0, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(80 + step)});
      track.Event(0, {static_cast<uint8_t>(0xE0 | ch), 0, static_cast<uint8_t>(64 + step % 8)});
    }
    uint32_t delta = sixteenth;
    for (uint8_t ch = 0; ch < 16; ++ch) {
      if (ch == 9) continue;
      for (uint8_t k = 0; k < 3; ++k) {
        track.NoteOff(delta, ch, static_cast<uint8_t>(48 + ch + 4 * k + step % 5));
        delta = 0;
      }
    }
  }
  track.End(0);
  return QorTest::MakeMidiFile(0, 480, {track});
}

void BM_DenseMidiDecode(benchmark::State& state) {
  std::string error;
  std::unique_ptr<Qor::Platform::IPcmSource> source = Qor::Platform::OpenMidiSource(DenseSong(), &error);
  if (!source) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> pcm(kFrames * 2);
  source->Read(pcm.data(), 64);  // loads the SoundFont outside the timing
  double seconds = 0;
  for (auto _ : state) {
    source->SeekMs(0);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(source->Read(pcm.data(), kFrames));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / 1.5;
}
BENCHMARK(BM_DenseMidiDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
