/*
 * Initialize records the frame's size, source layout, output format and row stride and marks the
 * filter ready; Convert then walks every source row and writes it to the mirrored destination row,
 * converting each pixel through FilterPixels::Store.
 */
#include "modules/d3d/NormalFilter.h"

#include "interfaces/FilterPixels.h"

namespace Qor {

bool CNormalFilter::Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) {
  m_width = width;
  m_height = height;
  m_type = type;
  m_format = format;
  // Any other layout keeps the stride it had.
  if (uint32_t stride = FilterPixels::SourceStride(type, width); stride != 0) m_stride = stride;
  m_ready = true;
  return true;
}

void CNormalFilter::Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
                            const uint8_t* palette) {
  if (!m_ready) return;
  const uint32_t sourceBpp = m_type == FILTER_SOURCE_ARGB32 ? 4 : m_type == FILTER_SOURCE_RGB24 ? 3 : 1;
  // An unknown layout converts nothing, and RGB8 without a palette converts nothing.
  if (m_type != FILTER_SOURCE_ARGB32 && m_type != FILTER_SOURCE_RGB24 && m_type != FILTER_SOURCE_RGB8) return;
  if (m_type == FILTER_SOURCE_RGB8 && palette == nullptr) return;
  const uint32_t bpp = FilterPixels::BytesPerPixel(m_format);
  for (uint32_t r = 0; r < m_height; ++r) {
    const uint8_t* in = FilterPixels::SourceRow(src, srcBytes, m_stride, r, m_width * sourceBpp);
    // Source row r lands on row height-1-r, e.g. with height 360 row 0 becomes row 359.
    uint8_t* out = FilterPixels::DestinationRow(dst, dstPitch, dstBytes, m_height - 1 - r, m_width * bpp);
    // A row that does not fit either buffer is left as it was.
    if (in == nullptr || out == nullptr) continue;
    for (uint32_t x = 0; x < m_width; ++x, out += bpp) {
      switch (m_type) {
        case FILTER_SOURCE_ARGB32: {
          const uint8_t* p = in + x * 4;
          FilterPixels::Store(out, m_format, p[3], p[2], p[1], p[0]);
          break;
        }
        case FILTER_SOURCE_RGB24: {
          const uint8_t* p = in + x * 3;
          FilterPixels::Store(out, m_format, 0xFF, p[2], p[1], p[0]);
          break;
        }
        default: {
          // Four bytes per palette entry indexed by one byte: 256 entries, 1024 bytes; the fourth
          // byte is ignored and alpha is opaque.
          const uint8_t* p = palette + in[x] * 4u;
          FilterPixels::Store(out, m_format, 0xFF, p[2], p[1], p[0]);
          break;
        }
      }
    }
  }
}

}  // namespace Qor
