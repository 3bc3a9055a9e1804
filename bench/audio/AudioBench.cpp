// The mixer's CPU time per 10 ms block (441 frames) with 32 sound-effect voices and a music
// stream, against a plain loop that sums the same samples (the floor: no gains, pans, rates or
// formats), with ours / floor printed at the end; and the decode time of 1.5 s of MP3 against
// its 1.5 s playing time (budget_ratio: decode time over playing time, which must stay well below
// 1 for a refill to keep up).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BestTimes.h"
#include "platform/audio/AudioMixer.h"
#include "platform/media/MediaAudioSource.h"
#include "tests/support/Mp3Writer.h"

namespace {

using namespace Qor::Platform;

constexpr size_t kBlock = 441;  // 10 ms at 44,100 Hz
constexpr int kVoices = 32;
constexpr size_t kVoiceFrames = 44100;  // one second each, looping

// Voice v: 16-bit stereo at 44,100 Hz for most; every fourth is 22,050 Hz mono, every eighth
// 8-bit, as the game's files come.
PcmFormat VoiceFormat(int v) {
  if (v % 8 == 7) return PcmFormat{22050, 1, 8};
  if (v % 4 == 3) return PcmFormat{22050, 1, 16};
  return PcmFormat{44100, 2, 16};
}

std::vector<int16_t> Noise(size_t samples, uint32_t seed) {
  std::vector<int16_t> v(samples);
  for (auto& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<int16_t>((seed >> 16) % 8000) - 4000;
  }
  return v;
}

struct Scene {
  AudioMixer mixer;
  std::vector<std::unique_ptr<BufferVoice>> voices;
  std::unique_ptr<StreamVoice> music;
  std::vector<int16_t> musicData = Noise(kBlock * 2, 99);

  Scene() {
    for (int v = 0; v < kVoices; ++v) {
      const PcmFormat format = VoiceFormat(v);
      auto voice = mixer.CreateBufferVoice(format, static_cast<uint32_t>(kVoiceFrames * format.BlockAlign()));
      const auto samples = Noise(voice->SizeBytes() / 2 + 1, static_cast<uint32_t>(v));
      std::memcpy(voice->Data(), samples.data(), voice->SizeBytes());
      voice->SetGainMb(-(v * 37 % 1200));
      voice->SetPanMb((v * 613) % 4000 - 2000);
      voice->Play(true);
      voices.push_back(std::move(voice));
    }
    music = mixer.CreateStreamVoice(PcmFormat{44100, 2, 16}, 44100);
    music->SetGainMb(-300);
    music->Play();
  }
};

void BM_Mixer32VoicesAndMusic(benchmark::State& state) {
  Scene scene;
  std::vector<int16_t> out(kBlock * 2);
  double seconds = 0;
  for (auto _ : state) {
    scene.music->Write(scene.musicData.data(), kBlock);  // the music thread's share, kept full
    const auto start = std::chrono::steady_clock::now();
    scene.mixer.Render(out.data(), kBlock);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out.data());
  }
  // The share of the block's 10 ms that mixing it takes.
  state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / 0.010;
}
BENCHMARK(BM_Mixer32VoicesAndMusic)->Unit(benchmark::kMicrosecond);

// The floor: the same 33 sources as 16-bit stereo at the output rate, summed and clamped.
void BM_PlainSumFloor(benchmark::State& state) {
  std::vector<std::vector<int16_t>> sources;
  for (int v = 0; v <= kVoices; ++v) sources.push_back(Noise(kVoiceFrames * 2, static_cast<uint32_t>(v)));
  std::vector<int32_t> acc(kBlock * 2);
  std::vector<int16_t> out(kBlock * 2);
  size_t at = 0;
  for (auto _ : state) {
    std::fill(acc.begin(), acc.end(), 0);
    for (const auto& source : sources) {
      const int16_t* p = source.data() + at * 2;
      for (size_t i = 0; i < kBlock * 2; ++i) acc[i] += p[i];
    }
    for (size_t i = 0; i < kBlock * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    benchmark::DoNotOptimize(out.data());
    at = (at + kBlock) % (kVoiceFrames - kBlock);
  }
}
BENCHMARK(BM_PlainSumFloor)->Unit(benchmark::kMicrosecond);

void BM_Mp3Decode1500ms(benchmark::State& state) {
  const std::vector<uint8_t> mp3 = QorTest::EncodeMp3(QorTest::SineTone(44100, 2, 1500, 440.0, 9000), 2, 44100, 192000);
  if (mp3.empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  std::vector<int16_t> pcm(44100 * 2 * 2);
  double seconds = 0;
  for (auto _ : state) {
    size_t position = 0;
    MediaIo io;
    io.read = [&](uint8_t* buffer, int size) {
      const size_t n = std::min(static_cast<size_t>(size), mp3.size() - position);
      std::memcpy(buffer, mp3.data() + position, n);
      position += n;
      return static_cast<int>(n);
    };
    io.seek = [&](int64_t at) -> int64_t {
      position = std::min(static_cast<size_t>(at), mp3.size());
      return static_cast<int64_t>(position);
    };
    io.size = [&] { return static_cast<int64_t>(mp3.size()); };
    const auto start = std::chrono::steady_clock::now();
    auto source = MediaAudioSource::Open(io, "mp3");
    size_t frames = 0;
    if (source) {
      while (size_t n = source->Read(pcm.data(), 4096)) frames += n;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(frames);
  }
  state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / 1.5;
}
BENCHMARK(BM_Mp3Decode1500ms)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // CPU time: the mixing runs on this one thread, and on a shared machine its CPU time varies far
  // less than wall time. The best of the repetitions of each side is compared.
  BenchSupport::BestTimes best(BenchSupport::BestTimes::Clock::Cpu);
  if (!BenchSupport::RunBest(argc, argv, best, nullptr)) return 1;
  const auto ours = best.times.find("BM_Mixer32VoicesAndMusic");
  const auto floor = best.times.find("BM_PlainSumFloor");
  if (ours == best.times.end() || floor == best.times.end() || floor->second <= 0) return 0;
  std::printf("\n%-44s %10s %10s %11s\n", "load (best run, CPU)", "ours us", "floor us", "ours/floor");
  std::printf("%-44s %10.2f %10.2f %11.2f\n", "one 10 ms block, 32 voices and a music stream", ours->second,
              floor->second, ours->second / floor->second);
  std::printf(
      "  the floor leaves out: each voice's gain and pan, the rate conversion of the 22,050 Hz\n"
      "  voices, the 8-bit and mono formats, looping at each voice's end, the voices' controls read\n"
      "  from atomics (seeks, notifications) and the music's ring buffer (ours also counts the music\n"
      "  thread's write of the block into it)\n");
  return 0;
}
