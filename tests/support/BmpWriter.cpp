/*
 * Holds one raw 32-bit value per pixel plus a palette and header options. Bytes writes a BMP from
 * them: a 14-byte file header, a 40-byte info header, the palette as blue-green-red-zero quads, an
 * optional gap, then rows bottom-up, each padded to a multiple of 4 bytes. Pixel values are
 * written as given, so what they mean depends on the bit count.
 */
#include "tests/support/BmpWriter.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/ByteWriter.h"

namespace QorTest {

// A height of zero or below stores no pixels, so Bytes writes the headers with no rows.
BmpWriter::BmpWriter(uint32_t width, int32_t height, uint16_t bitCount)
    : m_width(width), m_height(height), m_bitCount(bitCount),
      m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height > 0 ? height : 0), 0) {}

BmpWriter& BmpWriter::Palette(const std::vector<uint32_t>& rgb) {
  m_palette = rgb;
  return *this;
}
BmpWriter& BmpWriter::ColorsUsed(uint32_t count) {
  m_colorsUsed = count;
  return *this;
}
BmpWriter& BmpWriter::Gap(uint32_t bytes) {
  m_gap = bytes;
  return *this;
}
BmpWriter& BmpWriter::PixelDataOffset(uint32_t offset) {
  m_offset = offset;
  return *this;
}
BmpWriter& BmpWriter::Type(uint16_t type) {
  m_type = type;
  return *this;
}

BmpWriter& BmpWriter::Pixel(uint32_t x, uint32_t y, uint32_t value) {
  m_pixels.at(static_cast<size_t>(y) * m_width + x) = value;
  return *this;
}
BmpWriter& BmpWriter::Pixels(const std::vector<uint32_t>& values) {
  if (values.size() != m_pixels.size()) throw std::invalid_argument("BmpWriter::Pixels: wrong pixel count");
  m_pixels = values;
  return *this;
}
uint32_t BmpWriter::PixelAt(uint32_t x, uint32_t y) const { return m_pixels.at(static_cast<size_t>(y) * m_width + x); }

// Rounds each row's bits up to whole 32-bit words: width 3 at 24 bits is 72 bits, so 12 bytes, and
// width 5 at 1 bit is 4 bytes.
uint32_t BmpWriter::RowSize(uint32_t width, uint16_t bitCount) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4);
}

// 54 header bytes, then 4 bytes per palette entry, then the gap.
uint32_t BmpWriter::DataStart() const { return 54 + static_cast<uint32_t>(m_palette.size()) * 4 + m_gap; }

std::vector<uint8_t> BmpWriter::Bytes() const {
  const uint32_t rowSize = RowSize(m_width, m_bitCount);
  const uint32_t rows = m_height > 0 ? static_cast<uint32_t>(m_height) : 0;
  const uint32_t dataSize = rowSize * rows;
  // Defaults to 0 when the palette is exactly full for a depth of 8 bits or less (256 entries at 8
  // bits), and to the palette size otherwise.
  uint32_t colorsUsed = m_colorsUsed.value_or(
      m_bitCount <= 8 && m_palette.size() == (1u << m_bitCount) ? 0u : static_cast<uint32_t>(m_palette.size()));

  ByteWriter w;
  // The file size always uses the computed data start, even when the written offset is overridden.
  w.U16(m_type).U32(DataStart() + dataSize).U16(0).U16(0).U32(m_offset.value_or(DataStart()));
  w.U32(40).U32(m_width).I32(m_height).U16(1).U16(m_bitCount).U32(0).U32(dataSize).I32(2835).I32(2835);
  w.U32(colorsUsed).U32(0);
  for (uint32_t rgb : m_palette) w.U8(rgb & 0xFF).U8((rgb >> 8) & 0xFF).U8((rgb >> 16) & 0xFF).U8(0);
  w.Zeros(m_gap);

  // Bottom-up: the last picture row is stored first.
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t y = rows - 1 - r;
    std::vector<uint8_t> row(rowSize, 0);
    for (uint32_t x = 0; x < m_width; ++x) {
      uint32_t v = PixelAt(x, y);
      switch (m_bitCount) {
        case 32:
          for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        case 24:
          for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        case 16:
          row[x * 2] = static_cast<uint8_t>(v);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        default: {
          uint32_t bits = m_bitCount;
          uint32_t bitPos = x * bits;
          // Pixels packed below 8 bits fill each byte from its high bits: at 4 bits, x = 0 goes
          // into the high nibble (shift 4) and x = 1 into the low nibble (shift 0), after masking
          // the value to the bit count.
          uint32_t shift = 8 - bits - bitPos % 8;
          row[bitPos / 8] |= static_cast<uint8_t>((v & ((1u << bits) - 1)) << shift);
          break;
        }
      }
    }
    w.Bytes(row);
  }
  return w.Data();
}

}  // namespace QorTest
