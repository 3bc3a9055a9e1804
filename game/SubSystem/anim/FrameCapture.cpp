#include "game/SubSystem/anim/FrameCapture.h"

#include <cstring>

#include "game/Core/Common.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/FrameRenderer.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"

namespace FrameCapture {

bool ReadComposedFrame(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr || !common->composedTarget) return false;
  Qor::ID3DTexture* target = common->composedTarget.Get();
  const uint32_t w = target->GetWidth();
  const uint32_t h = target->GetHeight();
  if (w == 0 || h == 0) return false;
  Qor::LockedRect locked {};
  if (!target->Lock(&locked, false)) return false;
  const bool sixteen = common->display16Bit != 0;
  const uint32_t bytesPerPixel = sixteen ? 2 : 4;
  // The locked rows must hold the picture; a module that gives less is not read past its end.
  const bool fits = locked.pBits != nullptr && locked.Pitch > 0 &&
                    static_cast<uint64_t>(locked.Pitch) >= static_cast<uint64_t>(w) * bytesPerPixel &&
                    target->GetTextureHeight() >= h;
  if (!fits) {
    target->Unlock();
    return false;
  }
  pixels.assign(static_cast<size_t>(w) * h, 0);
  const auto* row = static_cast<const uint8_t*>(locked.pBits);
  for (uint32_t y = 0; y < h; ++y, row += locked.Pitch) {
    uint32_t* out = pixels.data() + static_cast<size_t>(y) * w;
    if (sixteen) {
      for (uint32_t x = 0; x < w; ++x) {
        uint16_t p = 0;
        std::memcpy(&p, row + static_cast<size_t>(x) * 2, 2);
        out[x] = From565(p);
      }
    } else {
      std::memcpy(out, row, static_cast<size_t>(w) * 4);
      for (uint32_t x = 0; x < w; ++x) out[x] |= 0xFF000000u;
    }
  }
  target->Unlock();
  width = w;
  height = h;
  return true;
}

Qor::QorPtr<Qor::ID3DTexture> CopyTargetOnDevice(const Qor::QorPtr<Qor::ID3DTexture>& source, bool use16bit,
                                                 uint32_t clearArgb) {
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  Qor::IQorD3D* d3d = holder != nullptr ? holder->GetD3D() : nullptr;
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (d3d == nullptr || loader == nullptr || !source) return {};
  const uint32_t w = source->GetWidth();
  const uint32_t h = source->GetHeight();
  Qor::QorPtr<Qor::ID3DTexture> copy;
  // One quad over a clear needs no depth test: the copy has no depth buffer.
  if (w == 0 || h == 0 || !loader->CreateTargetWithoutDepth(copy, w, h, use16bit)) return {};
  d3d->SetRenderTarget(copy.Get());
  d3d->Clear(clearArgb);
  bool copied = false;
  if (d3d->BeginScene()) {
    {
      Qor::CGDraw batch(1, source);
      const Qor::RECT whole {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
      batch.Draw(&whole, &whole, Qor::CFrameRenderer::kCompositionDepth, 0xFFFFFFFFu);
      batch.Flush();
    }
    d3d->EndScene();
    copied = true;
  }
  // Copies are made between frames: the frame sets its own target before it draws.
  d3d->SetRenderTarget(nullptr);
  if (!copied) return {};
  return copy;
}

ComposedFrameReader::ComposedFrameReader() {
  if (CCommon* common = CCommon::GetSingleton()) ++common->composedFrameReaders;
}

ComposedFrameReader::~ComposedFrameReader() {
  CCommon* common = CCommon::GetSingleton();
  if (common != nullptr && common->composedFrameReaders > 0) --common->composedFrameReaders;
}

Qor::QorPtr<Qor::ID3DTexture> CaptureComposedFrame(bool drawnOnly) {
  CCommon* common = CCommon::GetSingleton();
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (loader == nullptr) return {};
  // Copied on the device there is no read-back, no staging copy and no copy in memory beside
  // the device's. Only where that gives the same picture as the texture made from read pixels:
  // a 32-bit display and 32-bit textures (a render target samples as opaque, as the read pixels
  // are).
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  if (drawnOnly && common != nullptr && common->display16Bit == 0 && holder != nullptr && !holder->Is16BitTexture()) {
    if (Qor::QorPtr<Qor::ID3DTexture> copy = CopyTargetOnDevice(common->composedTarget, false, 0xFF000000u)) {
      return copy;
    }
  }
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!ReadComposedFrame(pixels, width, height)) return {};
  return loader->CreateTextureFromPixels(pixels.data(), width, height);
}

}  // namespace FrameCapture
