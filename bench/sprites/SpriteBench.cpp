// Sprites through the program's sprite batch (CGDraw::DrawQuad, which ends in AddSprite, and one
// Flush) and, for comparison, straight into the drawing module's renderer: 2,000 and 32,768
// quads per frame, without and with the flash overlay, each frame cleared, drawn into the back
// buffer with alpha blending and presented. Arguments: quads, flash, finish (after the present,
// wait until every pixel is drawn). SpriteFloor.cpp draws the same quads with raw OpenGL; when it
// is built, this program runs it in rounds with its own benchmarks and prints the batch's time
// over the floor's for each load.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BestTimes.h"
#include "bench/FloorProgram.h"
#include "bench/sprites/SpriteQuads.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "platform/window/Window.h"

namespace {

struct Device : Bench::BenchDevice {
  Qor::QorPtr<Qor::ID3DTexture> texture;

  Device() : BenchDevice(std::string(QOR_BIN_DIR) + "/System") {
    if (!ok) return;
    ok = false;
    Qor::IQorD3D* d3d = D3D();
    texture.Adopt(static_cast<Qor::ID3DTexture*>(d3d->CreateInstance(&Qor::IID_ID3DTexture)));
    if (!texture->Create(SpriteBench::kTextureSide, SpriteBench::kTextureSide, false, false)) return;
    const std::vector<uint32_t> texels = SpriteBench::MakeTexels();
    Qor::LockedRect rect {};
    if (!texture->Lock(&rect, false)) return;
    for (uint32_t y = 0; y < SpriteBench::kTextureSide; ++y) {
      std::memcpy(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch, &texels[y * SpriteBench::kTextureSide],
                  SpriteBench::kTextureSide * 4);
    }
    texture->Unlock();
    ok = true;
  }
  ~Device() { texture.Reset(); }
};

Device& GetDevice() {
  static Device device;
  return device;
}

void BeginFrame(Qor::IQorD3D* d3d) {
  d3d->SetRenderTarget(nullptr);
  d3d->Clear(0xFF000000);
  d3d->BeginScene();
}

// The present, and with finish the wait for the drawing to end (the drawing module keeps its GL
// context current on the thread that draws, which is this one).
bool EndFrame(Qor::IQorD3D* d3d, bool finish) {
  d3d->EndScene();
  d3d->Present();
  if (!finish) return true;
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  glFinish();
  return true;
}

void BM_SpriteBatch(benchmark::State& state) {
  Device& device = GetDevice();
  if (!device.ok) {
    state.SkipWithError("no drawing device");
    return;
  }
  const auto count = static_cast<uint32_t>(state.range(0));
  const bool flash = state.range(1) != 0;
  const bool finish = state.range(2) != 0;
  const std::vector<Qor::SpriteQuad> quads = SpriteBench::MakeQuads(count);
  Qor::CGDraw batch(count, device.texture);
  batch.SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
  if (flash) {
    batch.SetFlashColor(0xFFFFFF);
    batch.flashStrength = 128;
  }
  Qor::IQorD3D* d3d = device.holder->GetD3D();
  auto frame = [&] {
    BeginFrame(d3d);
    for (const Qor::SpriteQuad& q : quads) batch.DrawQuad(&q);
    batch.Flush();
  };
  // One frame first: the batch's and the driver's buffers reach their size outside the time.
  frame();
  if (!EndFrame(d3d, finish)) {
    state.SkipWithError("no current GL context to finish");
    return;
  }
  const long faults = SpriteBench::MinorFaults();
  for (auto _ : state) {
    frame();
    EndFrame(d3d, finish);
  }
  state.counters["faults/frame"] =
      benchmark::Counter(static_cast<double>(SpriteBench::MinorFaults() - faults), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpriteBatch)->ArgsProduct(SpriteBench::kLoads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The module's renderer alone (the flash as a second renderer of vertex colour only, with the
// quads split as the sprite batch splits them).
void BM_RendererDirect(benchmark::State& state) {
  Device& device = GetDevice();
  if (!device.ok) {
    state.SkipWithError("no drawing device");
    return;
  }
  const auto count = static_cast<uint32_t>(state.range(0));
  const bool flash = state.range(1) != 0;
  const bool finish = state.range(2) != 0;
  std::vector<Qor::SpriteQuad> quads = SpriteBench::MakeQuads(count);
  std::vector<Qor::SpriteQuad> flashes;
  if (flash) SpriteBench::SplitFlash(SpriteBench::MakeQuads(count), 128, quads, flashes);
  Qor::IQorD3D* d3d = device.holder->GetD3D();
  auto make = [&](int32_t op) {
    auto r = Qor::QorPtr<Qor::ID3DRender>::Adopting(
        static_cast<Qor::ID3DRender*>(d3d->CreateInstance(&Qor::IID_ID3DRender)));
    r->Create(count);
    r->SetTexture(device.texture.Get());
    r->SetBlendMode(op, true, Qor::BLEND_ALPHA);
    return r;
  };
  auto base = make(Qor::COLOR_OP_MODULATE);
  auto over = make(Qor::COLOR_OP_DIFFUSE);
  auto frame = [&] {
    BeginFrame(d3d);
    for (const Qor::SpriteQuad& q : quads) base->AddSprite(&q, 0, 0, 0, 0x1999);
    base->Flush();
    if (flash) {
      for (const Qor::SpriteQuad& q : flashes) over->AddSprite(&q, 0, 0, 0, 0x1999);
      over->Flush();
    }
  };
  frame();
  if (!EndFrame(d3d, finish)) {
    state.SkipWithError("no current GL context to finish");
    return;
  }
  for (auto _ : state) {
    frame();
    EndFrame(d3d, finish);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RendererDirect)->ArgsProduct(SpriteBench::kLoads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The load of a benchmark name ("BM_SpriteBatch/2000/1/0/process_time" gives "2000/1/0").
std::string LoadOf(const std::string& name) {
  std::string load = name.substr(name.find('/') + 1);
  if (const size_t suffix = load.find("/process_time"); suffix != std::string::npos) load.erase(suffix);
  return load;
}

#ifdef QOR_SPRITE_FLOOR
// One run of the floor program over every load: CPU time per frame by load.
std::map<std::string, double> RunFloor() {
  std::map<std::string, double> times;
  for (const auto& [name, time] : BenchSupport::RunFloorProgram(QOR_SPRITE_FLOOR, "BM_SpriteFloor/")) {
    times[LoadOf(name)] = time.cpu;
  }
  return times;
}
#endif

// CPU time per frame by load and round.
using Rounds = std::map<std::string, std::map<int, double>>;

}  // namespace

// Rounds (--benchmark_repetitions, 3 unless given): each round runs the selected benchmarks once
// and then the floor program once over every load, so that the two sides of each ratio are
// measured close together rather than a whole run apart. Times are CPU time of all the process's threads (the
// GL driver's included), which on a shared machine varies far less than wall time; the table
// gives the best of each side and the median of the rounds' own ratios.
int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<char*> args;
  const std::string option = "--benchmark_repetitions=";
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]).rfind(option, 0) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + option.size()));
    } else {
      args.push_back(argv[i]);
    }
  }
  int size = static_cast<int>(args.size());
  benchmark::Initialize(&size, args.data());
  if (benchmark::ReportUnrecognizedArguments(size, args.data())) return 1;
  Rounds batch;
  Rounds floor;
  for (int round = 0; round < rounds; ++round) {
    // Each round runs every benchmark once: its best time is that round's time.
    BenchSupport::BestTimes collector(BenchSupport::BestTimes::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const auto& [name, ms] : collector.times) {
      if (name.rfind("BM_SpriteBatch/", 0) == 0) batch[LoadOf(name)][round] = ms;
    }
#ifdef QOR_SPRITE_FLOOR
    for (const auto& [load, ms] : RunFloor()) floor[load][round] = ms;
#endif
  }
  benchmark::Shutdown();
#ifdef QOR_SPRITE_FLOOR
  std::printf(
      "\n%d rounds, each the batch's loads and then raw OpenGL's; CPU time per frame (all threads) in ms.\n"
      "batch/floor: best over best, and the median of the rounds' own ratios.\n",
      rounds);
  std::printf("%-20s %11s %11s %11s %13s\n", "quads/flash/finish", "batch best", "floor best", "best ratio",
              "median ratio");
  auto best = [](const std::map<int, double>& times) {
    double least = times.begin()->second;
    for (const auto& [round, ms] : times) least = std::min(least, ms);
    return least;
  };
  for (const auto& [load, batchTimes] : batch) {
    const auto it = floor.find(load);
    if (it == floor.end()) continue;
    std::vector<double> ratios;
    for (const auto& [round, ms] : batchTimes) {
      const auto floorTime = it->second.find(round);
      if (floorTime != it->second.end() && floorTime->second > 0) ratios.push_back(ms / floorTime->second);
    }
    const double batchBest = best(batchTimes);
    const double floorBest = best(it->second);
    if (ratios.empty() || floorBest <= 0) continue;
    std::printf("%-20s %11.3f %11.3f %11.2f %13.2f\n", load.c_str(), batchBest, floorBest, batchBest / floorBest,
                BenchSupport::Median(ratios));
  }
#endif
  return 0;
}
