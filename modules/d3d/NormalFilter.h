// The drawing module's own frame filter: copies or converts each decoded video frame into the
// frame texture at the frame's size (bottom-up source rows become top-down texture rows).
#pragma once

#include "interfaces/FilterPixels.h"

namespace Qor {

class CNormalFilter final : public CFrameFilterBase {
public:
  // Accepts every layout: ARGB32, RGB24 and RGB8.
  bool Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) override;
  void Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
               const uint8_t* palette) override;
  ~CNormalFilter() override = default;
};

}  // namespace Qor
