// Writes Windows bitmap files for tests: the 14-byte file header, the 40-byte information
// header, an optional palette and bottom-up rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace QorTest {

class BmpWriter {
public:
  // Pixels start out 0. Palettes default to none; paletted depths need one.
  BmpWriter(uint32_t width, int32_t height, uint16_t bitCount);

  // Palette entries as 0x00RRGGBB (written blue, green, red, 0).
  BmpWriter& Palette(const std::vector<uint32_t>& rgb);
  // The header's colours-used field (by default the palette size, or 0 when the palette has
  // exactly 2^bits entries).
  BmpWriter& ColorsUsed(uint32_t count);
  // Bytes of filler between the palette (or headers) and the pixel data; the pixel-data offset
  // of the file header counts them.
  BmpWriter& Gap(uint32_t bytes);
  // Replaces the file header's pixel-data offset (the data stays where it is).
  BmpWriter& PixelDataOffset(uint32_t offset);
  // The file header's type field (0x4D42 "BM" by default).
  BmpWriter& Type(uint16_t type);

  // A pixel by picture coordinates (row 0 is the top): a palette index for paletted depths,
  // 0xRRGGBB for 24 bits, 0xAARRGGBB for 32 bits.
  BmpWriter& Pixel(uint32_t x, uint32_t y, uint32_t value);
  // Every pixel, row 0 (top) first.
  BmpWriter& Pixels(const std::vector<uint32_t>& values);
  uint32_t PixelAt(uint32_t x, uint32_t y) const;

  std::vector<uint8_t> Bytes() const;

  // Bytes of one stored row, padded to 4.
  static uint32_t RowSize(uint32_t width, uint16_t bitCount);
  // Offset of the first pixel byte in Bytes().
  uint32_t DataStart() const;

private:
  uint32_t m_width;
  int32_t m_height;
  uint16_t m_bitCount;
  std::vector<uint32_t> m_palette;
  std::optional<uint32_t> m_colorsUsed;
  uint32_t m_gap = 0;
  std::optional<uint32_t> m_offset;
  uint16_t m_type = 0x4D42;
  std::vector<uint32_t> m_pixels;
};

}  // namespace QorTest
