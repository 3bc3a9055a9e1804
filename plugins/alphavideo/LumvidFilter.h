// The alpha video filter: every frame of an alpha video is twice the picture's height, the
// colour picture above and a grey alpha mask below. The filter merges the two halves into one
// picture with per-pixel alpha, the mask's blue byte giving each pixel's alpha.
#pragma once

#include "interfaces/FilterPixels.h"

namespace Qor {

class CLumvidPlugin final : public CFrameFilterBase {
public:
  // Output: the frame's width and half its height (an odd last row is dropped). Only RGB24
  // frames are accepted.
  bool Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) override;
  void Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
               const uint8_t* palette) override;
  ~CLumvidPlugin() override = default;
};

}  // namespace Qor
