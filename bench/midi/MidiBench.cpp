// Rendering 1.5 s of dense MIDI (sixteen channels, chords on every sixteenth note at 180 bpm,
// controllers and pitch bends) against its 1.5 s playing time. The counter budget_ratio is the
// render time over the playing time: it must stay well below 1 for music to keep up.
//
// When music starts: the time from Play to the first block the mixer renders that is not silent,
// through the sound module as a game plays a MIDI file (Open, then Play at once) with the mixer
// rendered at the pace of the clock as the audio device renders it, for the first song of a
// process (which waits for the SoundFont) and the song after it, against the SoundFont's load
// alone (from the first Open until the synthesizer is ready). Every iteration runs in a process
// of its own, so that each first song loads the SoundFont anew. Times are whole 10 ms blocks.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/PcmStream.h"
#include "platform/midi/MidiSource.h"
#include "tests/modules/sound/SoundFixture.h"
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

// Runs fn in a child process; its result in milliseconds, or a negative number when it failed.
double InFreshProcess(const std::function<double()>& fn) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const double ms = fn();
    const ssize_t written = write(pipeFds[1], &ms, sizeof ms);
    _exit(written == sizeof ms ? 0 : 1);
  }
  close(pipeFds[1]);
  double ms = -1;
  if (child < 0 || read(pipeFds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(pipeFds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return ms;
}

struct Music {
  QorTest::SoundFixture fixture{true};
  Qor::IDSMediaStream* stream = fixture.NewStream();
  Qor::IDataStream* data = QorTest::MemoryStream(QorTest::ChordMidiFile(480));
  ~Music() {
    stream->Release();
    data->Release();
  }
  Qor::CPcmStream* Engine() const {
    return static_cast<Qor::CPcmStream*>(static_cast<Qor::CDSMediaStream*>(stream)->Inner());
  }
  // Opens the song, plays it at once and renders until it is heard: the milliseconds between.
  double HeardAfterPlay() {
    if (!stream->Open(data, "mid", false, 0, nullptr)) return -1;
    stream->Play();
    const uint64_t silent = fixture.RenderInTime(20000, QorTest::Audible);
    stream->Close();
    return silent < 44100u * 20 ? static_cast<double>(silent) * 1000.0 / 44100 : -1;
  }
};

double SoundFontLoad() {
  Music music;
  const auto start = std::chrono::steady_clock::now();
  if (!music.stream->Open(music.data, "mid", false, 0, nullptr)) return -1;
  while (!music.Engine()->IsSourceReady()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double FirstSong() { return Music().HeardAfterPlay(); }

double SecondSong() {
  Music music;
  if (music.HeardAfterPlay() < 0) return -1;
  return music.HeardAfterPlay();
}

void RunFresh(benchmark::State& state, double (*measure)()) {
  for (auto _ : state) {
    const double ms = InFreshProcess(measure);
    if (ms < 0) {
      state.SkipWithError("the song was never heard (no SoundFont?)");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}

void BM_SoundFontLoadAlone(benchmark::State& state) { RunFresh(state, SoundFontLoad); }
void BM_FirstSongHeardAfterPlay(benchmark::State& state) { RunFresh(state, FirstSong); }
void BM_SecondSongHeardAfterPlay(benchmark::State& state) { RunFresh(state, SecondSong); }
BENCHMARK(BM_SoundFontLoadAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSongHeardAfterPlay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondSongHeardAfterPlay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
