/*
 * Merges a double-height RGB24 frame into one picture with alpha. Initialize records half the
 * frame height as the picture height, plus the source row stride, and marks the plugin ready only
 * for RGB24 input. Convert then pairs each mask row with the colour row one picture-height later
 * and writes the pair to destination row m_height - 1 - i, so the output row order is the reverse
 * of the source's. Convert does nothing before a successful Initialize.
 */
#include "plugins/alphavideo/LumvidFilter.h"

#include "interfaces/FilterPixels.h"

namespace Qor {

bool CLumvidPlugin::Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) {
  m_width = width;
  // With a 480-row frame, Convert reads rows 0 to 239 as mask and 240 to 479 as colour.
  m_height = height / 2;
  m_stride = FilterPixels::SourceStride(FILTER_SOURCE_RGB24, width);
  m_type = type;
  m_format = format;
  if (type != FILTER_SOURCE_RGB24) return false;
  m_ready = true;
  return true;
}

void CLumvidPlugin::Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
                            const uint8_t*) {
  // m_type is checked too because a failed later Initialize overwrites m_type but leaves m_ready
  // as it was.
  if (!m_ready || m_type != FILTER_SOURCE_RGB24) return;
  if (m_format != IMAGE_FORMAT_A8R8G8B8 && m_format != IMAGE_FORMAT_A4R4G4B4) return;
  const uint32_t bpp = FilterPixels::BytesPerPixel(m_format);
  // The frame is bottom-up: its first rows in memory are the mask (the lower half of the
  // picture), the rows after them the colour picture.
  for (uint32_t i = 0; i < m_height; ++i) {
    const uint8_t* mask = FilterPixels::SourceRow(src, srcBytes, m_stride, i, m_width * 3);
    const uint8_t* colour = FilterPixels::SourceRow(src, srcBytes, m_stride, m_height + i, m_width * 3);
    // For example, with m_height 240, source pair i = 0 lands in destination row 239.
    uint8_t* out = FilterPixels::DestinationRow(dst, dstPitch, dstBytes, m_height - 1 - i, m_width * bpp);
    // A row any helper returns null for is skipped, leaving that destination row untouched.
    if (mask == nullptr || colour == nullptr || out == nullptr) continue;
    for (uint32_t j = 0; j < m_width; ++j, out += bpp, mask += 3, colour += 3) {
      // Alpha comes from the mask's first byte, and the colour bytes are passed last to first.
      FilterPixels::Store(out, m_format, mask[0], colour[2], colour[1], colour[0]);
    }
  }
}

}  // namespace Qor
