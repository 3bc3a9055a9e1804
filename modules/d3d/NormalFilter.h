// The drawing module's own frame filter: copies or converts each decoded video frame into the
// frame texture at the frame's size (bottom-up source rows become top-down texture rows).
#pragma once

#include "interfaces/IFilterPlugin.h"

namespace Qor {

class CNormalFilter final : public CQorObject<IFilterPlugin> {
public:
  uint32_t GetWidth() override { return m_width; }
  uint32_t GetHeight() override { return m_height; }
  // Accepts every layout: ARGB32, RGB24 and RGB8.
  bool Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) override;
  void Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
               const uint8_t* palette) override;
  ~CNormalFilter() override = default;

private:
  bool m_ready = false;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_stride = 0;
  FilterSourceType m_type = FILTER_SOURCE_NONE;
  ImageFormat m_format = IMAGE_FORMAT_A8R8G8B8;
};

}  // namespace Qor
