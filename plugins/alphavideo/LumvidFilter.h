// The alpha video filter: every frame of an alpha video is twice the picture's height, the
// colour picture above and a grey alpha mask below. The filter merges the two halves into one
// picture with per-pixel alpha, the mask's blue byte giving each pixel's alpha.
#pragma once

#include "interfaces/IFilterPlugin.h"

namespace Qor {

class CLumvidPlugin final : public CQorObject<IFilterPlugin> {
public:
  uint32_t GetWidth() override { return m_width; }
  uint32_t GetHeight() override { return m_height; }
  // Output: the frame's width and half its height (an odd last row is dropped). Only RGB24
  // frames are accepted.
  bool Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) override;
  void Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
               const uint8_t* palette) override;
  ~CLumvidPlugin() override = default;

private:
  bool m_ready = false;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_stride = 0;
  FilterSourceType m_type = FILTER_SOURCE_NONE;
  ImageFormat m_format = IMAGE_FORMAT_A8R8G8B8;
};

}  // namespace Qor
