// Video frames as the game plays them: decode (FFmpeg, converted to bottom-up RGB24), the
// frame filter's Convert into a texture's copy, and the upload when the texture is drawn, per
// frame at 640x480 (the module's own filter) and 640x960 (the alpha filter, giving 640x480).
// bench_video_floor (FFmpeg's decode alone) is the floor: this program runs it after its own
// benchmarks and prints ours over the floor's for each height. BM_PlaybackDrops plays the 640x480
// clip in real time on one core and counts the frames shown and dropped.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchDevice.h"
#include "bench/BestTimes.h"
#include "bench/FloorProgram.h"
#include "bench/video/VideoClips.h"
#include "tests/support/VideoClipWriter.h"
#include "modules/d3d/NormalFilter.h"
#include "modules/d3d/VideoPlayer.h"
#include "platform/media/VideoDecoder.h"
#include "plugins/alphavideo/LumvidFilter.h"

namespace {


Qor::QorPtr<Qor::IFilterPlugin> MakeFilter(uint32_t height) {
  Qor::QorPtr<Qor::IFilterPlugin> filter;
  if (height == 960) {
    filter.Adopt(new Qor::CLumvidPlugin());
  } else {
    filter.Adopt(new Qor::CNormalFilter());
  }
  filter->Initialize(640, height, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8);
  return filter;
}

void BM_VideoFrame(benchmark::State& state) {
  // A device of its own, gone before the program exits (the GL context's thread state is).
  Bench::BenchDevice device(std::string(QOR_BIN_DIR) + "/System");
  if (!device.ok) {
    state.SkipWithError("no drawing device");
    return;
  }
  const auto height = static_cast<uint32_t>(state.range(0));
  auto decoder = Qor::Platform::VideoDecoder::Open(QorTest::MemoryMediaIo(VideoBench::Clip(height)), "mpeg");
  if (!decoder) {
    state.SkipWithError("the clip did not open");
    return;
  }
  Qor::QorPtr<Qor::IFilterPlugin> filter = MakeFilter(height);
  Qor::IQorD3D* d3d = device.D3D();
  Qor::QorPtr<Qor::ID3DTexture> texture;
  texture.Adopt(static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
  texture->Create(filter->GetWidth(), filter->GetHeight(), false, false);
  Qor::QorPtr<Qor::ID3DRender> render;
  render.Adopt(static_cast<Qor::ID3DRender*>(d3d->CreateInstance(&Qor::IID_ID3DRender)));
  render->Create(1);
  render->SetTexture(texture.Get());
  Qor::SpriteQuad quad {};
  const int32_t xs[4] = {0, 640, 0, 640};
  const int32_t ys[4] = {0, 0, 480, 480};
  for (int i = 0; i < 4; ++i) {
    quad.u[i] = xs[i];
    quad.v[i] = ys[i];
    quad.x[i] = xs[i];
    quad.y[i] = ys[i];
    quad.w[i] = 1.0f;
    quad.color[i] = 0xFFFFFFFFu;
  }
  std::vector<uint8_t> pixels;
  int64_t pts = 0;
  const uint32_t bytes = texture->GetTextureWidth() * 4 * texture->GetTextureHeight();
  for (auto _ : state) {
    if (decoder->NextFrame(pixels, pts) != Qor::Platform::VideoDecoder::Result::Frame) {
      decoder->Seek(0);
      if (decoder->NextFrame(pixels, pts) != Qor::Platform::VideoDecoder::Result::Frame) {
        state.SkipWithError("no frame");
        break;
      }
    }
    Qor::LockedRect rect {};
    if (!texture->Lock(&rect, true)) continue;
    filter->Convert(rect.pBits, rect.Pitch, bytes, pixels.data(), static_cast<uint32_t>(pixels.size()), nullptr);
    texture->Unlock();
    d3d->SetRenderTarget(nullptr);
    d3d->BeginScene();
    render->AddSprite(&quad, 0.0f, 0.0f, 0.0f, 0);
    render->Flush();
    d3d->EndScene();
  }
}

// Decode and convert on one core in real time (the upload is the game thread's): frames shown
// and dropped over the two seconds of the clip.
void BM_PlaybackDrops(benchmark::State& state) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  uint64_t shown = 0;
  uint64_t dropped = 0;
  for (auto _ : state) {
    auto decoder = Qor::Platform::VideoDecoder::Open(QorTest::MemoryMediaIo(VideoBench::Clip(480)), "mpeg");
    if (!decoder) {
      state.SkipWithError("the clip did not open");
      return;
    }
    Qor::QorPtr<Qor::IFilterPlugin> filter = MakeFilter(480);
    std::vector<uint8_t> texture(640 * 4 * 512);
    Qor::CVideoPlayer player(
        std::move(decoder), Qor::MakeSteadyVideoClock(),
        [&](const std::vector<uint8_t>& pixels) {
          filter->Convert(texture.data(), 640 * 4, static_cast<uint32_t>(texture.size()), pixels.data(),
                          static_cast<uint32_t>(pixels.size()), nullptr);
        },
        false, 0);
    player.Play();
    while (!player.IsEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown += player.GetFramesShown();
    dropped += player.GetFramesDropped();
  }
  state.counters["shown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
  state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_VideoFrame)->ArgName("height")->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackDrops)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The benchmarks (each repeated, 3 times unless --benchmark_repetitions says otherwise), then the
// floor program as many times; the best wall time of each side per picture height, and ours over
// the floor's. Wall time: the drawing device's own threads do part of the upload and draw.
int main(int argc, char** argv) {
  BenchSupport::BestTimes best(BenchSupport::BestTimes::Clock::Real);
  int repetitions = 0;
  if (!BenchSupport::RunBest(argc, argv, best, &repetitions)) return 1;
  std::map<std::string, double> floor;
  for (int i = 0; i < repetitions; ++i) {
    for (const auto& [name, time] : BenchSupport::RunFloorProgram(QOR_VIDEO_FLOOR, "BM_FfmpegDecode/")) {
      BenchSupport::KeepBest(floor, name.substr(name.find('/') + 1), time.real);
    }
  }
  std::printf("\n%-30s %10s %10s %11s\n", "one frame (best run, wall)", "ours ms", "floor ms", "ours/floor");
  for (const char* height : {"height:480", "height:960"}) {
    const auto ours = best.times.find(std::string("BM_VideoFrame/") + height);
    const auto decode = floor.find(height);
    if (ours == best.times.end() || decode == floor.end() || decode->second <= 0) continue;
    std::printf("%-30s %10.3f %10.3f %11.2f\n", height, ours->second, decode->second, ours->second / decode->second);
  }
  std::printf(
      "  the floor (FFmpeg's decode alone, packets read up front) leaves out: demuxing the packets from\n"
      "  the clip, the conversion of each picture to bottom-up RGB24, the frame filter's conversion into\n"
      "  the texture's copy (at 960 the alpha filter's merge of picture and mask), the texture's upload\n"
      "  and the drawing of the frame\n");
  return 0;
}
