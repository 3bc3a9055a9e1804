#include "game/SubSystem/anim/FrameCapture.h"

#include <cstring>

#include "game/Core/Common.h"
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

Qor::QorPtr<Qor::ID3DTexture> CaptureComposedFrame() {
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (loader == nullptr || !ReadComposedFrame(pixels, width, height)) return {};
  return loader->CreateTextureFromPixels(pixels.data(), width, height);
}

}  // namespace FrameCapture
