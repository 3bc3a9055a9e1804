/*
 * Turns the drawer's current texture into a grey or sepia copy and sets the drawer's flash batch
 * up to draw that copy. ApplyTone reads the texture's pixels back, replaces each pixel's colour
 * with a tint of its brightness while keeping its alpha, and writes the result into the drawer's
 * tone texture. It then makes the flash batch if there is none and points it at the tone texture
 * with a modulate colour op and alpha blending. The two public functions differ only in the tint
 * they pass.
 */
#include "game/SubSystem/anim/ColorTone.h"

#include <cstdint>
#include <vector>

#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"

namespace {

template <class Tint>
void ApplyTone(Qor::CGDraw& drawer, Tint tint) {
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  const Qor::QorPtr<Qor::ID3DTexture>& texture = drawer.GetTexture();
  // Without a loader, a texture or a batch nothing changes, and the flash state stays as it was.
  if (loader == nullptr || !texture || !drawer.GetBatch()) return;
  drawer.Flush();
  const uint32_t width = texture->GetWidth();
  const uint32_t height = texture->GetHeight();
  const bool use16bit = Qor::CQorHelp::GetSingleton() != nullptr && Qor::CQorHelp::GetSingleton()->Is16BitTexture();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  loader->ReadPixels(pixels.data(), texture, use16bit);
  for (uint32_t& pixel : pixels) {
    const uint32_t r = (pixel >> 16) & 0xFF;
    const uint32_t g = (pixel >> 8) & 0xFF;
    const uint32_t b = pixel & 0xFF;
    // Brightness uses the 0.299/0.587/0.114 weights, truncated; for example, pure red 255 gives
    // 76.245, which becomes 76.
    const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(r * 0.299 + g * 0.587 + b * 0.114)) & 0xFF;
    pixel = (pixel & 0xFF000000u) | tint(y);
  }
  // The old tone texture is overwritten only when it has the same size; otherwise a new texture of
  // the current size replaces it.
  if (drawer.toneTexture && drawer.toneTexture->GetWidth() == width && drawer.toneTexture->GetHeight() == height) {
    loader->WritePixels(pixels.data(), drawer.toneTexture, use16bit);
  } else {
    drawer.toneTexture = loader->CreateTextureFromPixels(pixels.data(), width, height);
  }
  if (!drawer.flashBatch) {
    if (Qor::IQorD3D* d3d =
            Qor::CQorHelp::GetSingleton() != nullptr ? Qor::CQorHelp::GetSingleton()->GetD3D() : nullptr) {
      drawer.flashBatch.Adopt(static_cast<Qor::ID3DRender*>(d3d->CreateInstance(&Qor::IID_ID3DRender)));
    }
  }
  if (drawer.flashBatch) {
    drawer.flashBatch->SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
    drawer.flashBatch->Create(drawer.GetCapacity());
    drawer.flashBatch->SetTexture(drawer.toneTexture.Get());
  }
  drawer.flashOn = true;
  // A white flash colour under the modulate op leaves the tone texture's colours as they are.
  drawer.flashColor = 0xFFFFFF;
}

}  // namespace

void ApplyGrayscaleTone(Qor::CGDraw& drawer) {
  // Multiplying by 0x10101 copies y into red, green and blue; for example, 76 gives 0x4C4C4C.
  ApplyTone(drawer, [](uint32_t y) { return y * 0x10101u; });
}

void ApplySepiaTone(Qor::CGDraw& drawer) {
  ApplyTone(drawer, [](uint32_t y) {
    // Each channel is a fixed share of the brightness; for example, y 200 gives red 188, green 156
    // and blue 113.
    const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(y * 0.941)) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(y * 0.784)) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(y * 0.569)) & 0xFF;
    return (r << 16) | (g << 8) | b;
  });
}
