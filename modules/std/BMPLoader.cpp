/*
 * Checks a BMP's headers on Open and, on Decode, converts its pixels row by row into a caller's
 * A8R8G8B8 or A4R4G4B4 surface. Open reads both headers and leaves the stream at the end of the
 * information header. Decode reads on from there: it takes the palette for depths of 8 bits or
 * less and seeks to the pixel offset otherwise, so no other read of the stream may come between
 * the two calls. Close rewinds the stream to its start.
 */
#include "modules/std/BMPLoader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace Qor {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are written as little-endian words");

constexpr uint16_t kBitmapType = 0x4D42;  // "BM"
// Open refuses images whose width x rows x 4 bytes would exceed this, so the largest A8R8G8B8
// destination still has a byte count that fits an int32_t.
constexpr uint64_t kLargestImageBytes = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void Store32(uint8_t* out, uint32_t v) { std::memcpy(out, &v, 4); }
inline void Store16(uint8_t* out, uint16_t v) { std::memcpy(out, &v, 2); }

// Palette and 24-bit pixels get full alpha; for example blue 0x10, green 0x20 and red 0x30 give
// 0xFF302010.
inline uint32_t ToA8R8G8B8(uint8_t b, uint8_t g, uint8_t r) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}
// Keeps the top four bits of each channel: alpha 0xFF, red 0xFF, green 0x80 and blue 0x10 give
// 0xFF81.
inline uint16_t ToA4R4G4B4(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

// Palette entries (blue, green, red, reserved) converted once into both destination forms.
struct Palette {
  std::array<uint32_t, 256> argb{};
  std::array<uint16_t, 256> a4r4g4b4{};
};

// Converts the first `count` pixels of one source row.
void ConvertRow(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t bits, int32_t format,
                const Palette& palette) {
  const bool wide = format == IMAGE_FORMAT_A8R8G8B8;
  switch (bits) {
    case 32:
      if (wide) {
        // 32-bit source bytes are blue, green, red, alpha, the same order as a little-endian
        // A8R8G8B8 word, so the row is copied as it is.
        std::memcpy(out, row, static_cast<size_t>(count) * 4);
      } else {
        for (uint32_t x = 0; x < count; ++x, row += 4, out += 2) Store16(out, ToA4R4G4B4(row[3], row[2], row[1], row[0]));
      }
      return;
    case 24:
      if (wide) {
        for (uint32_t x = 0; x < count; ++x, row += 3, out += 4) Store32(out, ToA8R8G8B8(row[0], row[1], row[2]));
      } else {
        for (uint32_t x = 0; x < count; ++x, row += 3, out += 2) Store16(out, ToA4R4G4B4(0xFF, row[2], row[1], row[0]));
      }
      return;
    case 8:
      if (wide) {
        for (uint32_t x = 0; x < count; ++x, out += 4) Store32(out, palette.argb[row[x]]);
      } else {
        for (uint32_t x = 0; x < count; ++x, out += 2) Store16(out, palette.a4r4g4b4[row[x]]);
      }
      return;
    default: {
      // 1, 2 and 4 bits: the most significant bits of each byte come first.
      const uint32_t perByte = 8 / bits;
      const uint32_t mask = (1u << bits) - 1;
      for (uint32_t x = 0; x < count; ++x) {
        // At 4 bits, pixel 0 takes shift 4 (the high nibble) and pixel 1 takes shift 0; at 1 bit,
        // pixel 0 takes shift 7.
        uint32_t shift = 8 - bits * (x % perByte + 1);
        uint32_t index = (row[x / perByte] >> shift) & mask;
        if (wide) {
          Store32(out, palette.argb[index]);
          out += 4;
        } else {
          Store16(out, palette.a4r4g4b4[index]);
          out += 2;
        }
      }
      return;
    }
  }
}

}  // namespace

CBMPLoader::~CBMPLoader() { Close(); }

uint32_t CBMPLoader::PixelDataOffset() const { return Le32(m_fileHeader + 10); }
uint32_t CBMPLoader::Width() const { return Le32(m_infoHeader + 4); }
int32_t CBMPLoader::Height() const { return static_cast<int32_t>(Le32(m_infoHeader + 8)); }
// Counts rows whatever their order; INT32_MIN comes back unchanged because it has no positive
// counterpart, and Open rejects it.
int32_t CBMPLoader::Rows() const {
  const int32_t height = Height();
  return height < 0 && height != std::numeric_limits<int32_t>::min() ? -height : height;
}
uint32_t CBMPLoader::BitCount() const { return Le16(m_infoHeader + 14); }
uint32_t CBMPLoader::ColorsUsed() const { return Le32(m_infoHeader + 32); }

// Rows are padded to a multiple of four bytes: 24 bits at width 5 is 15 bytes, rounded up to 16.
// Any other depth gives 0.
uint64_t CBMPLoader::SourceRowSize(uint32_t width, uint32_t bitCount) {
  uint64_t w = width;
  switch (bitCount) {
    case 32: return w * 4;
    case 24: return ((3 * w + 3) >> 2) * 4;
    case 8: return ((w + 3) >> 2) * 4;
    case 4: return ((w + 7) >> 3) * 4;
    case 2: return ((w + 15) >> 4) * 4;
    case 1: return ((w + 31) >> 5) * 4;
    default: return 0;
  }
}

bool CBMPLoader::Open(IDataStream* stream) {
  if (m_open || stream == nullptr) return false;
  m_stream = stream;
  // Missing header bytes read as 0 (a short header then fails the checks below).
  std::memset(m_fileHeader, 0, sizeof m_fileHeader);
  std::memset(m_infoHeader, 0, sizeof m_infoHeader);
  // Both headers are read from wherever the stream stands, which is taken to be the start of the
  // file.
  stream->Read(m_fileHeader, sizeof m_fileHeader, 1);
  if (Le16(m_fileHeader) != kBitmapType) return false;
  stream->Read(m_infoHeader, sizeof m_infoHeader, 1);
  uint64_t width = Width();
  const int32_t height = Height();
  // A negative height marks rows stored top row first; the most negative value has no size.
  if (width == 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return false;
  if (width * static_cast<uint64_t>(Rows()) * 4 > kLargestImageBytes) return false;
  m_open = true;
  return true;
}

uint32_t CBMPLoader::GetWidth() { return m_open ? Width() : 0; }
int32_t CBMPLoader::GetHeight() { return m_open ? Rows() : 0; }
uint32_t CBMPLoader::GetBitCount() { return m_open ? BitCount() : 0; }

// Rewinds the stream and lets go of it, so the getters then read 0 and Decode does nothing until
// Open succeeds again.
void CBMPLoader::Close() {
  if (!m_open) return;
  m_stream->Seek(0, SEEK_FROM_START);
  m_stream = nullptr;
  m_open = false;
}

void CBMPLoader::Decode(void* destination, int32_t pitch, int32_t format) {
  if (!m_open || destination == nullptr) return;
  if (format != IMAGE_FORMAT_A8R8G8B8 && format != IMAGE_FORMAT_A4R4G4B4) return;
  const uint32_t bits = BitCount();
  const uint64_t rowSize = SourceRowSize(Width(), bits);
  if (rowSize == 0) return;  // depths that are not decoded leave the destination alone
  const uint32_t width = Width();
  const int32_t height = Rows();
  const bool topDown = Height() < 0;
  IDataStream* stream = m_stream.Get();

  Palette palette;
  // The stream stands right after the information header, where Open left it; the file header's
  // pixel offset is not used at these depths.
  if (bits <= 8) {
    // The palette follows the information header; a count above what the depth can index is
    // clipped, and the pixels still start after every listed entry.
    const uint32_t entries = 1u << bits;
    const uint32_t listed = ColorsUsed() != 0 ? ColorsUsed() : entries;
    uint8_t raw[256 * 4] = {};
    stream->Read(raw, 4, std::min(listed, entries));
    if (listed > entries) {
      // With 300 entries listed at 8 bits, 256 are read and the other 44 x 4 bytes are skipped, or
      // the stream is moved to its end when they run past it.
      uint64_t start = static_cast<uint64_t>(stream->GetPosition()) + static_cast<uint64_t>(listed - entries) * 4;
      if (start >= stream->GetSize())
        stream->Seek(0, SEEK_FROM_END);
      else
        stream->Seek(static_cast<int32_t>(static_cast<uint32_t>(start)), SEEK_FROM_START);
    }
    // Entries beyond what was read stay zero and decode as opaque black.
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = raw + i * 4;
      palette.argb[i] = ToA8R8G8B8(e[0], e[1], e[2]);
      palette.a4r4g4b4[i] = ToA4R4G4B4(0xFF, e[2], e[1], e[0]);
    }
  } else {
    stream->Seek(static_cast<int32_t>(PixelDataOffset()), SEEK_FROM_START);
  }

  // The row buffer never needs more than what the stream still holds.
  const uint32_t position = stream->GetPosition();
  const uint32_t size = stream->GetSize();
  const uint64_t left = size > position ? size - position : 0;
  // bufferSize is 0 when no bytes remain, and every row is then filled with zeros.
  const auto bufferSize = static_cast<uint32_t>(std::min(rowSize, left));
  std::unique_ptr<uint8_t[]> row;
  if (bufferSize != 0) {
    row.reset(new (std::nothrow) uint8_t[bufferSize]);
    if (!row) return;
  }

  const size_t pixelBytes = format == IMAGE_FORMAT_A8R8G8B8 ? 4 : 2;
  auto* base = static_cast<uint8_t*>(destination);
  for (int32_t r = 0; r < height; ++r) {
    // Bottom-up files store the last image row first, so source row 0 lands on destination row
    // height - 1.
    uint8_t* out = base + static_cast<ptrdiff_t>(pitch) * (topDown ? r : height - 1 - r);
    uint64_t got = bufferSize != 0 ? std::min(stream->Read(row.get(), 1, bufferSize), bufferSize) : 0;
    // Only pixels whose bits were read in full are converted: 10 bytes of a 24-bit row give 80 /
    // 24 = 3 pixels, and the rest of the row is zeroed below.
    auto complete = static_cast<uint32_t>(std::min<uint64_t>(width, got * 8 / bits));
    if (complete != 0) ConvertRow(row.get(), out, complete, bits, format, palette);
    std::memset(out + complete * pixelBytes, 0, (width - complete) * pixelBytes);
  }
}

}  // namespace Qor
