// Pixel helpers shared by the frame filters (the drawing module's own and the video plug-ins):
// row strides of the decoded frame layouts, the two texture formats, and the bounds every
// converted row must fit in; and the base class that holds what every filter is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interfaces/IFilterPlugin.h"

namespace Qor::FilterPixels {

// Bytes from one source row to the next: rows of RGB24 and RGB8 frames are padded to 4 bytes.
constexpr uint32_t SourceStride(FilterSourceType type, uint32_t width) {
  switch (type) {
    case FILTER_SOURCE_ARGB32: return width * 4u;
    case FILTER_SOURCE_RGB24: return (3u * width + 3u) & ~3u;
    case FILTER_SOURCE_RGB8: return (width + 3u) & ~3u;
    default: return 0;
  }
}

constexpr uint32_t BytesPerPixel(ImageFormat format) { return format == IMAGE_FORMAT_A4R4G4B4 ? 2u : 4u; }

// Writes one pixel in the texture format (A4R4G4B4 keeps each channel's high nibble).
inline void Store(uint8_t* dst, ImageFormat format, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  if (format == IMAGE_FORMAT_A4R4G4B4) {
    const uint16_t p = static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    std::memcpy(dst, &p, 2);
  } else {
    const uint32_t p = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                       static_cast<uint32_t>(g) << 8 | b;
    std::memcpy(dst, &p, 4);
  }
}

// True when bytes at offset lie inside a buffer of size total.
constexpr bool Fits(size_t offset, size_t bytes, size_t total) { return offset <= total && bytes <= total - offset; }

// The destination row of width pixels at row index y, or null when it does not fit (a pitch
// narrower than a row counts as not fitting).
inline uint8_t* DestinationRow(void* dst, int32_t pitch, uint32_t dstBytes, uint32_t y, uint32_t rowBytes) {
  if (dst == nullptr || pitch <= 0 || static_cast<uint32_t>(pitch) < rowBytes) return nullptr;
  const size_t offset = static_cast<size_t>(y) * static_cast<uint32_t>(pitch);
  return Fits(offset, rowBytes, dstBytes) ? static_cast<uint8_t*>(dst) + offset : nullptr;
}

// The source row at row index y, or null when it does not fit.
inline const uint8_t* SourceRow(const void* src, uint32_t srcBytes, uint32_t stride, uint32_t y, uint32_t rowBytes) {
  if (src == nullptr) return nullptr;
  const size_t offset = static_cast<size_t>(y) * stride;
  return Fits(offset, rowBytes, srcBytes) ? static_cast<const uint8_t*>(src) + offset : nullptr;
}

}  // namespace Qor::FilterPixels

namespace Qor {

// A frame filter's state: the size of the pictures it writes, the decoded frame's layout and row
// stride, and the texture format, set by Initialize; m_ready once Initialize accepted a source.
class CFrameFilterBase : public CQorObject<IFilterPlugin> {
public:
  uint32_t GetWidth() override { return m_width; }
  uint32_t GetHeight() override { return m_height; }
  ~CFrameFilterBase() override = default;

protected:
  bool m_ready = false;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_stride = 0;
  FilterSourceType m_type = FILTER_SOURCE_NONE;
  ImageFormat m_format = IMAGE_FORMAT_A8R8G8B8;
};

}  // namespace Qor
