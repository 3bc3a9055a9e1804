// Sprites through the program's sprite batch (CGDraw::DrawQuad, which ends in AddSprite, and one
// Flush) and, for comparison, straight into the drawing module's renderer: 2,000 and 32,768
// quads per frame, without and with the flash overlay, each frame cleared, drawn into the back
// buffer with alpha blending and presented. Arguments: quads, flash. SpriteFloor.cpp draws the
// same quads with raw OpenGL.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchDevice.h"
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

void EndFrame(Qor::IQorD3D* d3d) {
  d3d->EndScene();
  d3d->Present();
}

void BM_SpriteBatch(benchmark::State& state) {
  Device& device = GetDevice();
  if (!device.ok) {
    state.SkipWithError("no drawing device");
    return;
  }
  const auto count = static_cast<uint32_t>(state.range(0));
  const bool flash = state.range(1) != 0;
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
  EndFrame(d3d);
  for (auto _ : state) {
    frame();
    EndFrame(d3d);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpriteBatch)->ArgsProduct({{2000, 32768}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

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
  EndFrame(d3d);
  for (auto _ : state) {
    frame();
    EndFrame(d3d);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RendererDirect)->ArgsProduct({{2000, 32768}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
