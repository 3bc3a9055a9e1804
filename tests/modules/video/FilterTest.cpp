// The module's own frame filter and the alpha video filter, called as plain functions on small
// frames: layouts, the bottom-up flip, odd widths and stride padding, both texture formats, and
// buffers too small for the picture (nothing is read or written past them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "interfaces/FilterPixels.h"
#include "modules/d3d/NormalFilter.h"
#include "plugins/alphavideo/LumvidFilter.h"

namespace {

using Qor::FilterSourceType;
using Qor::ImageFormat;

// A bottom-up RGB24 frame whose pixel (x, row-from-top y) is (B x, G y, R 0x80); padding 0xEE.
std::vector<uint8_t> Rgb24Frame(uint32_t width, uint32_t height) {
  const uint32_t stride = Qor::FilterPixels::SourceStride(Qor::FILTER_SOURCE_RGB24, width);
  std::vector<uint8_t> frame(static_cast<size_t>(stride) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = frame.data() + static_cast<size_t>(height - 1 - y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(x);
      row[x * 3 + 1] = static_cast<uint8_t>(y);
      row[x * 3 + 2] = 0x80;
    }
  }
  return frame;
}

template <class T>
T PixelAt(const std::vector<uint8_t>& out, uint32_t pitch, uint32_t x, uint32_t y) {
  T value;
  std::memcpy(&value, out.data() + static_cast<size_t>(y) * pitch + x * sizeof(T), sizeof(T));
  return value;
}

struct NormalCase {
  uint32_t width;
  uint32_t height;
  ImageFormat format;
};

class NormalFilterRgb24 : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalFilterRgb24, EveryPixelIsConvertedAndTheFrameTurnsUpright) {
  const NormalCase c = GetParam();
  Qor::CNormalFilter filter;
  ASSERT_TRUE(filter.Initialize(c.width, c.height, Qor::FILTER_SOURCE_RGB24, c.format));
  EXPECT_EQ(filter.GetWidth(), c.width);
  EXPECT_EQ(filter.GetHeight(), c.height);
  const std::vector<uint8_t> frame = Rgb24Frame(c.width, c.height);
  const uint32_t bpp = Qor::FilterPixels::BytesPerPixel(c.format);
  const uint32_t pitch = c.width * bpp + 8;
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * c.height, 0);
  filter.Convert(out.data(), static_cast<int32_t>(pitch), static_cast<uint32_t>(out.size()), frame.data(),
                 static_cast<uint32_t>(frame.size()), nullptr);
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) {
      if (c.format == Qor::IMAGE_FORMAT_A8R8G8B8) {
        ASSERT_EQ(PixelAt<uint32_t>(out, pitch, x, y), 0xFF800000u | (y & 0xFF) << 8 | (x & 0xFF)) << x << "," << y;
      } else {
        ASSERT_EQ(PixelAt<uint16_t>(out, pitch, x, y), 0xF800u | ((y & 0xFF) >> 4) << 4 | ((x & 0xFF) >> 4))
            << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NormalFilterRgb24,
                         ::testing::Values(NormalCase {4, 2, Qor::IMAGE_FORMAT_A8R8G8B8},
                                           NormalCase {5, 3, Qor::IMAGE_FORMAT_A8R8G8B8},
                                           NormalCase {7, 1, Qor::IMAGE_FORMAT_A4R4G4B4},
                                           NormalCase {321, 3, Qor::IMAGE_FORMAT_A4R4G4B4}));

TEST(NormalFilter, Rgb8UsesThePaletteForEveryPixelOfAnOddWidth) {
  Qor::CNormalFilter filter;
  const uint32_t width = 321;
  ASSERT_TRUE(filter.Initialize(width, 2, Qor::FILTER_SOURCE_RGB8, Qor::IMAGE_FORMAT_A4R4G4B4));
  uint8_t palette[1024] = {};
  palette[7 * 4 + 0] = 0x10;  // B
  palette[7 * 4 + 1] = 0x20;  // G
  palette[7 * 4 + 2] = 0x30;  // R
  palette[9 * 4 + 2] = 0xFF;
  const uint32_t stride = 324;
  std::vector<uint8_t> frame(stride * 2, 0xAB);
  std::memset(frame.data(), 7, width);           // bottom row
  std::memset(frame.data() + stride, 9, width);  // top row
  std::vector<uint8_t> out(width * 2 * 2, 0);
  filter.Convert(out.data(), width * 2, static_cast<uint32_t>(out.size()), frame.data(),
                 static_cast<uint32_t>(frame.size()), palette);
  EXPECT_EQ(PixelAt<uint16_t>(out, width * 2, 0, 0), 0xFF00);
  EXPECT_EQ(PixelAt<uint16_t>(out, width * 2, width - 1, 0), 0xFF00);
  EXPECT_EQ(PixelAt<uint16_t>(out, width * 2, width - 1, 1), 0xF321);
}

TEST(NormalFilter, Argb32IsCopiedOrPacked) {
  Qor::CNormalFilter filter;
  ASSERT_TRUE(filter.Initialize(1, 1, Qor::FILTER_SOURCE_ARGB32, Qor::IMAGE_FORMAT_A8R8G8B8));
  const uint8_t pixel[4] = {0x44, 0x33, 0x22, 0x11};  // B G R A
  uint32_t out = 0;
  filter.Convert(&out, 4, 4, pixel, 4, nullptr);
  EXPECT_EQ(out, 0x11223344u);
  ASSERT_TRUE(filter.Initialize(1, 1, Qor::FILTER_SOURCE_ARGB32, Qor::IMAGE_FORMAT_A4R4G4B4));
  uint16_t packed = 0;
  filter.Convert(&packed, 2, 2, pixel, 4, nullptr);
  EXPECT_EQ(packed, 0x1234);
}

// Buffers smaller than the picture: only the rows that fit are written, and the bytes around
// the buffers stay as they were (the sanitizer would report a read or write past them).
TEST(FrameFilters, ConvertStaysInsideTheBuffersItIsGiven) {
  const std::vector<uint8_t> frame = Rgb24Frame(6, 8);
  {
    Qor::CNormalFilter filter;
    ASSERT_TRUE(filter.Initialize(6, 8, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
    std::vector<uint8_t> out(24 * 3 + 16, 0x5A);  // three rows and a guard
    filter.Convert(out.data(), 24, 24 * 3, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
    for (size_t i = 24 * 3; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A);
    EXPECT_EQ(PixelAt<uint32_t>(out, 24, 1, 2), 0xFF800201u);
    // A source of only two rows: the two bottom rows of the picture, nothing else.
    std::vector<uint8_t> full(24 * 8, 0);
    filter.Convert(full.data(), 24, static_cast<uint32_t>(full.size()), frame.data(), 20 * 2, nullptr);
    EXPECT_EQ(PixelAt<uint32_t>(full, 24, 0, 7), 0xFF800700u);
    EXPECT_EQ(PixelAt<uint32_t>(full, 24, 0, 5), 0u);
    // A pitch narrower than a row writes nothing.
    std::vector<uint8_t> narrow(24 * 8, 0);
    filter.Convert(narrow.data(), 8, static_cast<uint32_t>(narrow.size()), frame.data(),
                   static_cast<uint32_t>(frame.size()), nullptr);
    EXPECT_EQ(std::count(narrow.begin(), narrow.end(), 0), static_cast<long>(narrow.size()));
  }
  {
    Qor::CLumvidPlugin filter;
    ASSERT_TRUE(filter.Initialize(6, 8, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A4R4G4B4));
    std::vector<uint8_t> out(12 * 2 + 8, 0x5A);
    filter.Convert(out.data(), 12, 12 * 2, frame.data(), static_cast<uint32_t>(frame.size()) - 30, nullptr);
    for (size_t i = 12 * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A);
  }
}

TEST(NormalFilter, ConvertsNothingBeforeInitialize) {
  Qor::CNormalFilter filter;
  const std::vector<uint8_t> frame = Rgb24Frame(2, 2);
  uint32_t out[4] = {};
  filter.Convert(out, 8, sizeof out, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0u);
}

// --- the alpha filter ---

// A bottom-up double-height RGB24 frame: mask rows first in memory, then the colour rows.
std::vector<uint8_t> AlphaFrame(uint32_t width, uint32_t pictureHeight, uint8_t maskB, uint8_t maskG, uint8_t maskR,
                                uint32_t extraRows = 0) {
  const uint32_t stride = Qor::FilterPixels::SourceStride(Qor::FILTER_SOURCE_RGB24, width);
  const uint32_t rows = pictureHeight * 2 + extraRows;
  std::vector<uint8_t> frame(static_cast<size_t>(stride) * rows, 0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = frame.data() + static_cast<size_t>(r) * stride + x * 3;
      if (r < pictureHeight) {
        p[0] = maskB;
        p[1] = maskG;
        p[2] = maskR;
      } else {
        p[0] = 0x20;
        p[1] = 0x40;
        p[2] = static_cast<uint8_t>(0x80 + (r - pictureHeight));  // red tells the colour row
      }
    }
  }
  return frame;
}

TEST(AlphaFilter, HalvesTheHeightAndAcceptsOnlyRgb24) {
  Qor::CLumvidPlugin filter;
  EXPECT_TRUE(filter.Initialize(320, 480, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
  EXPECT_EQ(filter.GetWidth(), 320u);
  EXPECT_EQ(filter.GetHeight(), 240u);
  Qor::CLumvidPlugin argb;
  EXPECT_FALSE(argb.Initialize(320, 480, Qor::FILTER_SOURCE_ARGB32, Qor::IMAGE_FORMAT_A8R8G8B8));
  // Not ready: nothing is converted.
  const std::vector<uint8_t> frame = AlphaFrame(2, 1, 0xFF, 0, 0);
  uint32_t out[2] = {};
  argb.Convert(out, 8, sizeof out, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
  EXPECT_EQ(out[0] | out[1], 0u);
}

struct AlphaCase {
  uint8_t maskB, maskG, maskR;
  uint32_t argb;
  uint16_t argb4444;
};

class AlphaFilterPixels : public ::testing::TestWithParam<AlphaCase> {};

// Colour (R 0x80, G 0x40, B 0x20) over the mask: only the mask's blue byte is the alpha.
TEST_P(AlphaFilterPixels, MaskBlueIsTheAlpha) {
  const AlphaCase c = GetParam();
  const std::vector<uint8_t> frame = AlphaFrame(5, 1, c.maskB, c.maskG, c.maskR);
  {
    Qor::CLumvidPlugin filter;
    ASSERT_TRUE(filter.Initialize(5, 2, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
    uint32_t out[5] = {};
    filter.Convert(out, sizeof out, sizeof out, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
    for (uint32_t v : out) EXPECT_EQ(v, c.argb);
  }
  {
    Qor::CLumvidPlugin filter;
    ASSERT_TRUE(filter.Initialize(5, 2, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A4R4G4B4));
    uint16_t out[5] = {};
    filter.Convert(out, sizeof out, sizeof out, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
    for (uint16_t v : out) EXPECT_EQ(v, c.argb4444);
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, AlphaFilterPixels,
                         ::testing::Values(AlphaCase {0xFF, 0, 0, 0xFF804020u, 0xF842},
                                           AlphaCase {0x00, 0xFF, 0xFF, 0x00804020u, 0x0842},
                                           AlphaCase {0x7F, 0x00, 0x10, 0x7F804020u, 0x7842}));

TEST(AlphaFilter, OddHeightDropsTheLastRowAndTheOutputIsUpright) {
  Qor::CLumvidPlugin filter;
  ASSERT_TRUE(filter.Initialize(3, 5, Qor::FILTER_SOURCE_RGB24, Qor::IMAGE_FORMAT_A8R8G8B8));
  ASSERT_EQ(filter.GetHeight(), 2u);
  const std::vector<uint8_t> frame = AlphaFrame(3, 2, 0xFF, 0, 0, 1);
  uint32_t out[6] = {};
  filter.Convert(out, 12, sizeof out, frame.data(), static_cast<uint32_t>(frame.size()), nullptr);
  // Colour row 0 (red 0x80) is the picture's bottom row.
  EXPECT_EQ(out[3 + 2], 0xFF804020u);
  EXPECT_EQ(out[0], 0xFF814020u);
}

}  // namespace
