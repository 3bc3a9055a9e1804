// The graphics loader and its built-in BMP decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modules/std/BMPLoader.h"
#include "modules/std/StdFileStream.h"
#include "modules/std/StdGraphicsLoader.h"
#include "tests/support/BmpWriter.h"

namespace {

using Qor::CBMPLoader;
using Qor::CStdFileStream;
using Qor::CStdGraphicsLoader;
using QorTest::BmpWriter;

// Every destination byte starts as this value, so any byte still equal to it was never written by
// Decode; SlackUntouched and Untouched rely on this.
constexpr uint8_t kSentinel = 0xEE;

// Keeps the top nibble of each of the four bytes, e.g. 0x80FF4020 becomes 0x8F42: alpha 0x8, red
// 0xF, green 0x4, blue 0x2.
uint16_t ToA4(uint32_t argb) {
  return static_cast<uint16_t>(((argb >> 28) & 0xF) << 12 | ((argb >> 20) & 0xF) << 8 | ((argb >> 12) & 0xF) << 4 |
                               ((argb >> 4) & 0xF));
}

// A decoded picture in a destination buffer whose pitch leaves `slack` bytes after each row.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t format = 0;
  // Bytes per row including the slack: 4 bytes a pixel for A8R8G8B8 and 2 for any other format
  // value.
  int32_t pitch = 0;
  std::vector<uint8_t> bytes;

  // For example, width 3 in A8R8G8B8 with the default slack of 8 gives a pitch of 3*4+8 = 20, and
  // 60 bytes for a height of 3, all set to kSentinel.
  Picture(uint32_t w, uint32_t h, int32_t fmt, uint32_t slack = 8)
      : width(w), height(h), format(fmt),
        pitch(static_cast<int32_t>(w * (fmt == Qor::IMAGE_FORMAT_A8R8G8B8 ? 4 : 2) + slack)),
        bytes(static_cast<size_t>(pitch) * h, kSentinel) {}

  // memcpy reads the pixel in host byte order without needing the row to be aligned; a pitch such
  // as 3*2+8 = 14 leaves rows on odd boundaries.
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = bytes.data() + static_cast<size_t>(y) * pitch;
    if (format == Qor::IMAGE_FORMAT_A8R8G8B8) {
      uint32_t v;
      std::memcpy(&v, p + x * 4, 4);
      return v;
    }
    uint16_t v;
    std::memcpy(&v, p + x * 2, 2);
    return v;
  }
  // Checks only the bytes past width pixels in each row, which catches a decoder that writes whole
  // padded BMP rows or runs past the width.
  bool SlackUntouched() const {
    size_t used = width * (format == Qor::IMAGE_FORMAT_A8R8G8B8 ? 4 : 2);
    for (uint32_t y = 0; y < height; ++y)
      for (size_t i = used; i < static_cast<size_t>(pitch); ++i)
        if (bytes[y * pitch + i] != kSentinel) return false;
    return true;
  }
  // Used where Decode must write nothing at all.
  bool Untouched() const {
    for (uint8_t b : bytes)
      if (b != kSentinel) return false;
    return true;
  }
};

// What a pixel of the writer's picture decodes to.
uint32_t ExpectedPixel(const BmpWriter& w, uint16_t bits, const std::vector<uint32_t>& palette, uint32_t x,
                       uint32_t y, int32_t format) {
  uint32_t v = w.PixelAt(x, y);
  // 32-bit values pass through with their own alpha; 24-bit and paletted pixels get alpha 0xFF,
  // since palette entries from MakePalette have a zero top byte. palette.at throws on a bad index
  // instead of reading past the end.
  uint32_t argb = bits == 32 ? v : bits == 24 ? (0xFF000000u | v) : (0xFF000000u | palette.at(v));
  return format == Qor::IMAGE_FORMAT_A8R8G8B8 ? argb : ToA4(argb);
}

// Opens bytes through the graphics loader with its built-in decoder and decodes them.
class Decoder {
public:
  // m_bytes is declared before the pointers, so it already holds the data when OpenMemory is given
  // a pointer into it; the stream reads that storage for the Decoder's whole life.
  explicit Decoder(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
    m_stream = new CStdFileStream();
    m_stream->OpenMemory(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    m_loader = new CStdGraphicsLoader();
  }
  // Each object made with new is released once here; the loader goes first because after Open it
  // holds its own reference on the stream, as the GraphicsLoader tests show.
  ~Decoder() {
    m_loader->Release();
    m_stream->Release();
  }
  // Passing no decoder is what selects the built-in one; the GraphicsLoader test passes a
  // FakeDecoder instead.
  bool Open() { return m_loader->Open(m_stream, nullptr); }
  CStdGraphicsLoader& Loader() { return *m_loader; }
  CStdFileStream& Stream() { return *m_stream; }
  // Only the buffer, pitch and format are passed; width and height come from the file header, so
  // the Picture must be at least as large as the header says.
  void Decode(Picture& picture) { m_loader->Decode(picture.bytes.data(), picture.pitch, picture.format); }

private:
  std::vector<uint8_t> m_bytes;
  CStdFileStream* m_stream;
  CStdGraphicsLoader* m_loader;
};

// Builds 1 << bits entries, e.g. 256 for 8 bits, each masked to 24 bits so the top byte is 0.
std::vector<uint32_t> MakePalette(uint16_t bits) {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < (1u << bits); ++i) palette.push_back((i * 0x3B1F27u + 0x102030u) & 0xFFFFFF);
  return palette;
}

// A fixed seed gives the same pixels on every run; values are masked to a palette index for depths
// up to 8 and to 24 bits for 24, while 32-bit pixels keep all bits, alpha included.
void FillRandom(BmpWriter& w, uint32_t width, uint32_t height, uint16_t bits, uint32_t seed) {
  std::mt19937 random(seed);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = random();
      if (bits <= 8) v &= (1u << bits) - 1;
      if (bits == 24) v &= 0xFFFFFF;
      w.Pixel(x, y, v);
    }
}

TEST(BmpDecode, EveryDepthAndWidthIntoBothFormats) {
  for (uint16_t bits : {1, 2, 4, 8, 24, 32}) {
    // Widths 3, 10 and 321 give different row paddings and, for sub-byte depths, partly used last
    // bytes; e.g. width 3 at 4 bits fills 2 bytes of a 4-byte row.
    for (uint32_t width : {3u, 10u, 321u}) {
      for (int32_t format : {Qor::IMAGE_FORMAT_A8R8G8B8, Qor::IMAGE_FORMAT_A4R4G4B4}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << ", format " << format);
        const uint32_t height = 3;
        BmpWriter w(width, height, bits);
        std::vector<uint32_t> palette = bits <= 8 ? MakePalette(bits) : std::vector<uint32_t>{};
        w.Palette(palette);
        // The seed mixes width and depth so that each combination gets its own pixels.
        FillRandom(w, width, height, bits, width * 100 + bits);
        Decoder d(w.Bytes());
        ASSERT_TRUE(d.Open());
        EXPECT_EQ(d.Loader().GetWidth(), width);
        EXPECT_EQ(d.Loader().GetHeight(), static_cast<int32_t>(height));
        EXPECT_EQ(d.Loader().GetBitCount(), bits);
        Picture picture(width, height, format);
        d.Decode(picture);
        int mismatches = 0;
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x)
            if (picture.At(x, y) != ExpectedPixel(w, bits, palette, x, y, format) && ++mismatches < 4)
              ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << picture.At(x, y) << " expected "
                            << ExpectedPixel(w, bits, palette, x, y, format);
        EXPECT_TRUE(picture.SlackUntouched());
      }
    }
  }
}

TEST(BmpDecode, RowsAreStoredBottomUpWithPadding) {
  // 3x2 at 24 bits: rows of 12 bytes (9 of pixels, 3 of padding).
  BmpWriter w(3, 2, 24);
  std::vector<uint8_t> bytes = w.Bytes();
  // 54 bytes of file and info header, then two rows of 12 bytes.
  ASSERT_EQ(bytes.size(), 54u + 24u);
  const uint8_t stored[24] = {
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xAA, 0xAA, 0xAA,  // bottom row
      0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0xBB, 0xBB, 0xBB,  // top row
  };
  // The padding bytes 0xAA and 0xBB must never show up in the decoded picture.
  std::memcpy(bytes.data() + 54, stored, sizeof stored);
  Decoder d(bytes);
  ASSERT_TRUE(d.Open());
  Picture picture(3, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
  d.Decode(picture);
  // Bytes are stored blue, green, red, and the first stored row is the bottom one, so the top-left
  // pixel comes from 0x11, 0x12, 0x13 and reads as 0xFF131211.
  EXPECT_EQ(picture.At(0, 0), 0xFF131211u);
  EXPECT_EQ(picture.At(2, 0), 0xFF191817u);
  EXPECT_EQ(picture.At(0, 1), 0xFF030201u);
  EXPECT_EQ(picture.At(2, 1), 0xFF090807u);

  // The same bytes with a negative height are stored top row first: the picture turns over.
  const int32_t topDown = -2;
  // Offset 22 holds the signed height in the info header.
  std::memcpy(bytes.data() + 22, &topDown, 4);
  Decoder flipped(bytes);
  ASSERT_TRUE(flipped.Open());
  // The height is reported as positive even though the header holds -2.
  EXPECT_EQ(flipped.Loader().GetHeight(), 2);
  Picture turned(3, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
  flipped.Decode(turned);
  EXPECT_EQ(turned.At(0, 0), 0xFF030201u);
  EXPECT_EQ(turned.At(2, 0), 0xFF090807u);
  EXPECT_EQ(turned.At(0, 1), 0xFF131211u);
  EXPECT_EQ(turned.At(2, 1), 0xFF191817u);
  EXPECT_TRUE(turned.SlackUntouched());
}

TEST(BmpDecode, OneBitPixelsComeFromTheHighBitFirst) {
  BmpWriter w(10, 1, 1);
  w.Palette({0x000000, 0xFFFFFF});
  std::vector<uint8_t> bytes = w.Bytes();
  ASSERT_EQ(bytes.size(), 54u + 8u + 4u);  // palette of two, one row of 4 bytes
  // Offset 62 is 54 + 8 bytes of the two-entry palette. Bit 7 comes first, so 0xB2 gives pixels 0
  // to 7 as 1,0,1,1,0,0,1,0, and the top two bits of 0x40 give pixels 8 and 9 as 0,1.
  bytes[62] = 0xB2;                        // 1011 0010
  bytes[63] = 0x40;                        // 01
  Decoder d(bytes);
  ASSERT_TRUE(d.Open());
  Picture picture(10, 1, Qor::IMAGE_FORMAT_A8R8G8B8);
  d.Decode(picture);
  const int bitsExpected[10] = {1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
  for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(picture.At(x, 0), bitsExpected[x] ? 0xFFFFFFFFu : 0xFF000000u) << x;
}

TEST(BmpDecode, PalettedPixelsFollowThePaletteWhateverTheOffsetSays) {
  std::vector<uint32_t> palette = MakePalette(4);  // 16 entries in an 8-bit file
  BmpWriter w(5, 2, 8);
  // The header's pixel offset is set to 2000. The expected values are still the writer's pixels
  // looked up in the 16-entry palette, so for paletted depths the decoder must find the pixels
  // from the palette size, not from that field.
  w.Palette(palette).ColorsUsed(16).PixelDataOffset(2000);
  // Filling as if at 4 bits keeps every index below the 16 listed colours.
  FillRandom(w, 5, 2, 4, 7);
  Decoder d(w.Bytes());
  ASSERT_TRUE(d.Open());
  Picture picture(5, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
  d.Decode(picture);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(picture.At(x, y), 0xFF000000u | palette[w.PixelAt(x, y)]);
}

TEST(BmpDecode, TrueColourPixelsStartAtTheOffset) {
  BmpWriter w(4, 2, 32);
  // Gap(10) puts bytes between the header and the pixels, so only a decoder that follows the
  // offset field reads the writer's values.
  w.Gap(10);
  FillRandom(w, 4, 2, 32, 3);
  Decoder d(w.Bytes());
  ASSERT_TRUE(d.Open());
  Picture picture(4, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
  d.Decode(picture);
  // 32-bit pixels come through unchanged, alpha included.
  EXPECT_EQ(picture.At(0, 0), w.PixelAt(0, 0));
  EXPECT_EQ(picture.At(3, 1), w.PixelAt(3, 1));
}

TEST(BmpDecode, AlphaOfThirtyTwoBitsSurvivesInSixteen) {
  BmpWriter w(1, 1, 32);
  w.Pixel(0, 0, 0x80FF4020);
  Decoder d(w.Bytes());
  ASSERT_TRUE(d.Open());
  Picture picture(1, 1, Qor::IMAGE_FORMAT_A4R4G4B4);
  d.Decode(picture);
  // Alpha 0x80 keeps its top nibble 0x8 and is not forced to opaque.
  EXPECT_EQ(picture.At(0, 0), 0x8F42u);
}

TEST(BmpDecode, OtherFormatsAndDepthsLeaveTheDestinationAlone) {
  {
    BmpWriter w(2, 2, 24);
    Decoder d(w.Bytes());
    ASSERT_TRUE(d.Open());
    // A format value the decoder does not handle; Picture gives it 2 bytes a pixel, and every byte
    // must stay kSentinel.
    Picture picture(2, 2, 1);
    d.Decode(picture);
    EXPECT_TRUE(picture.Untouched());
    // With a null destination, Decode must return without writing.
    d.Loader().Decode(nullptr, 8, 0);  // no destination: nothing happens
  }
  {
    BmpWriter w(2, 2, 16);
    Decoder d(w.Bytes());
    ASSERT_TRUE(d.Open());
    // A 16-bit file opens and reports its depth, but decodes nothing.
    EXPECT_EQ(d.Loader().GetBitCount(), 16u);
    Picture picture(2, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
    d.Decode(picture);
    EXPECT_TRUE(picture.Untouched());
  }
}

TEST(BmpDecode, AnythingButBmIsRefused) {
  BmpWriter w(2, 2, 24);
  // Replaces the two-byte signature with a different one.
  w.Type(0x4D43);
  Decoder d(w.Bytes());
  EXPECT_FALSE(d.Open());
  // A refused Open leaves the width at 0.
  EXPECT_EQ(d.Loader().GetWidth(), 0u);
  // A one-byte file is too short to hold even the signature.
  Decoder empty(std::vector<uint8_t>{'B'});
  EXPECT_FALSE(empty.Open());
}

TEST(BmpDecode, HostileHeadersAreRefused) {
  struct Case {
    const char* what;
    uint32_t width;
    int32_t height;
    uint16_t bits;
  };
  // Each case overwrites width (offset 18) and height (offset 22) of a valid 1x1 header. For
  // example, 0x40000000 pixels at 4 bytes is 2^32 bytes, too many for 32 bits. At even 2 bytes a
  // pixel, a 50000 x 50000 picture needs 5e9 bytes, even though its 1-bit file rows are small.
  const Case cases[] = {
      {"zero height", 4, 0, 24},
      {"most negative height", 4, INT32_MIN, 8},
      {"zero width", 0, 4, 24},
      {"row overflows", 0x40000000u, 1, 32},
      {"24-bit row overflows", 0xFFFFFFFFu, 1, 24},
      {"picture above 2 GiB", 50000, 50000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpWriter w(1, 1, c.bits);
    std::vector<uint8_t> bytes = w.Bytes();
    std::memcpy(bytes.data() + 18, &c.width, 4);
    std::memcpy(bytes.data() + 22, &c.height, 4);
    Decoder d(bytes);
    EXPECT_FALSE(d.Open());
    // Whatever the reason for refusal, no height is left behind.
    EXPECT_EQ(d.Loader().GetHeight(), 0);
  }
}

TEST(BmpDecode, AShortFileDecodesWhatIsThereAndZeroesTheRest) {
  for (uint16_t bits : {4, 24, 32}) {
    const uint32_t width = 7, height = 4;
    BmpWriter w(width, height, bits);
    std::vector<uint32_t> palette = bits <= 8 ? MakePalette(bits) : std::vector<uint32_t>{};
    w.Palette(palette);
    FillRandom(w, width, height, bits, 11);
    const std::vector<uint8_t> full = w.Bytes();
    const uint32_t rowSize = BmpWriter::RowSize(width, bits);
    const uint32_t start = w.DataStart();
    // Cut before the height, after the bit count, at the start of the pixels, inside a pixel
    // of row 1, after two rows.
    for (uint32_t cut : {22u, 30u, start, start + rowSize + 5, start + 2 * rowSize}) {
      SCOPED_TRACE(testing::Message() << bits << " bits cut at " << cut);
      Decoder d(std::vector<uint8_t>(full.begin(), full.begin() + cut));
      if (cut == 22) {
        // Missing header bytes read as 0: a zero height is refused.
        EXPECT_FALSE(d.Open());
        continue;
      }
      ASSERT_TRUE(d.Open());
      Picture picture(width, height, Qor::IMAGE_FORMAT_A8R8G8B8);
      d.Decode(picture);
      for (uint32_t r = 0; r < height; ++r) {
        uint64_t from = start + static_cast<uint64_t>(r) * rowSize;
        // got is the number of bytes of stored row r inside the cut, and complete is the number of
        // whole pixels in them. For example, at 24 bits with cut start + rowSize + 5, row 1 has 5
        // bytes, and 40/24 gives 1 pixel.
        uint64_t got = cut > from ? std::min<uint64_t>(cut - from, rowSize) : 0;
        uint32_t complete = static_cast<uint32_t>(std::min<uint64_t>(width, got * 8 / bits));
        // Stored rows run bottom-up, so stored row r is picture row height-1-r.
        uint32_t y = height - 1 - r;
        for (uint32_t x = 0; x < width; ++x) {
          // Missing pixels are written as 0, alpha included, not left as kSentinel.
          uint32_t expected = x < complete ? ExpectedPixel(w, bits, palette, x, y, picture.format) : 0u;
          EXPECT_EQ(picture.At(x, y), expected) << "pixel " << x << "," << y;
        }
      }
      EXPECT_TRUE(picture.SlackUntouched());
    }
  }
}

TEST(BmpDecode, APaletteCountAboveTheDepthIsClipped) {
  // 300 entries listed in an 8-bit file: 256 are used, and the pixels follow all 300.
  std::vector<uint32_t> palette = MakePalette(8);
  std::vector<uint32_t> listed = palette;
  // 44 extra entries make 300 listed. FillRandom keeps indices below 256, so the extra entries
  // never name a pixel, but the pixels still start after all 300.
  for (int i = 0; i < 44; ++i) listed.push_back(0xABCDEF);
  BmpWriter w(6, 2, 8);
  w.Palette(listed);
  FillRandom(w, 6, 2, 8, 5);
  Decoder d(w.Bytes());
  ASSERT_TRUE(d.Open());
  Picture picture(6, 2, Qor::IMAGE_FORMAT_A4R4G4B4);
  d.Decode(picture);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(picture.At(x, y), ToA4(0xFF000000u | palette[w.PixelAt(x, y)]));

  // A count no file can hold: the pixels would start past the end, so the picture is zero.
  BmpWriter huge(3, 1, 1);
  // A count of 0xFFFFFFFF entries puts the pixels beyond the file. Open still succeeds, and Decode
  // writes zeros in place of every pixel.
  huge.Palette({0xFFFFFF, 0xFFFFFF}).ColorsUsed(0xFFFFFFFFu).Pixel(0, 0, 1);
  Decoder d2(huge.Bytes());
  ASSERT_TRUE(d2.Open());
  Picture zero(3, 1, Qor::IMAGE_FORMAT_A8R8G8B8);
  d2.Decode(zero);
  // Zero and not kSentinel: the decoder clears pixels it has no data for.
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(zero.At(x, 0), 0u);
}

TEST(BmpDecode, AWideHeaderOnAShortFileAllocatesNothingHuge) {
  BmpWriter w(1, 1, 32);
  std::vector<uint8_t> bytes = w.Bytes();
  uint32_t width = 100000;
  // The header now claims 100000 pixels, but the file holds the bytes of only one.
  std::memcpy(bytes.data() + 18, &width, 4);
  Decoder d(bytes);
  ASSERT_TRUE(d.Open());
  // Slack 0 makes the pitch exactly 400000 bytes, one row of the claimed width.
  Picture picture(width, 1, Qor::IMAGE_FORMAT_A8R8G8B8, 0);
  d.Decode(picture);
  EXPECT_EQ(picture.At(0, 0), w.PixelAt(0, 0));
  EXPECT_EQ(picture.At(1, 0), 0u);
  EXPECT_EQ(picture.At(width - 1, 0), 0u);
}

// A decoder that records what the graphics loader asks of it.
class FakeDecoder : public Qor::CQorObject<Qor::IGraphicsPlugin> {
public:
  // Fixed, distinct values that the loader must pass through unchanged.
  uint32_t GetWidth() override { return 12; }
  int32_t GetHeight() override { return 34; }
  uint32_t GetBitCount() override { return 56; }
  // Records the stream it was given and returns accept, so a test can make Open fail.
  bool Open(Qor::IDataStream* stream) override {
    opened = stream;
    return accept;
  }
  void Decode(void*, int32_t pitch, int32_t format) override {
    decodedPitch = pitch;
    decodedFormat = format;
  }
  // Counts calls so the test can see the loader closes the decoder exactly once.
  void Close() override { ++closes; }

  bool accept = true;
  Qor::IDataStream* opened = nullptr;
  int32_t decodedPitch = 0;
  int32_t decodedFormat = -1;
  int closes = 0;
};

TEST(GraphicsLoader, ForwardsToAGivenDecoderAndCountsItsReferences) {
  auto* stream = new CStdFileStream();
  auto* decoder = new FakeDecoder();
  decoder->AddRef();  // the test's own reference, to look at it after the loader is done
  auto* loader = new CStdGraphicsLoader();
  EXPECT_EQ(loader->GetWidth(), 0u);
  ASSERT_TRUE(loader->Open(stream, decoder));
  EXPECT_EQ(decoder->opened, stream);
  // Two references: the test's from new and the loader's own.
  EXPECT_EQ(stream->GetRefCount(), 2);
  // Three references: new, the test's AddRef and the loader's.
  EXPECT_EQ(decoder->GetRefCount(), 3);
  // A second Open on an open loader is refused and leaves the first decoder in place.
  EXPECT_FALSE(loader->Open(stream, decoder));  // already open
  EXPECT_EQ(loader->GetWidth(), 12u);
  EXPECT_EQ(loader->GetHeight(), 34);
  EXPECT_EQ(loader->GetBitCount(), 56u);
  uint32_t pixel = 0;
  loader->Decode(&pixel, 64, 2);
  EXPECT_EQ(decoder->decodedPitch, 64);
  EXPECT_EQ(decoder->decodedFormat, 2);

  loader->Close();
  EXPECT_EQ(decoder->closes, 1);
  EXPECT_EQ(decoder->GetRefCount(), 2);  // the decoder is let go at Close
  EXPECT_EQ(stream->GetRefCount(), 2);   // the stream until the next Open or the end
  EXPECT_EQ(loader->GetHeight(), 0);
  // After Close, Decode no longer reaches the decoder, so decodedPitch stays at 64.
  loader->Decode(&pixel, 1, 0);
  EXPECT_EQ(decoder->decodedPitch, 64);

  decoder->accept = false;
  // The decoder's Open returns false, so the loader refuses and reports width 0.
  EXPECT_FALSE(loader->Open(stream, decoder));
  EXPECT_EQ(loader->GetWidth(), 0u);
  // Release returning 0 means the loader is destroyed, which drops its stream reference. The
  // failed Open kept none on the decoder and did not call Close.
  EXPECT_EQ(loader->Release(), 0);
  EXPECT_EQ(stream->GetRefCount(), 1);
  EXPECT_EQ(decoder->GetRefCount(), 2);
  EXPECT_EQ(decoder->closes, 1);
  // These two releases balance new and the test's AddRef.
  decoder->Release();
  decoder->Release();
  stream->Release();
}

TEST(GraphicsLoader, BuiltInDecoderRewindsAndLetsGoOfTheStreamAtClose) {
  BmpWriter w(2, 2, 24);
  std::vector<uint8_t> bytes = w.Bytes();
  auto* stream = new CStdFileStream();
  ASSERT_TRUE(stream->OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())));
  auto* bmp = new CBMPLoader();
  // A null stream is refused.
  EXPECT_FALSE(bmp->Open(nullptr));
  ASSERT_TRUE(bmp->Open(stream));
  EXPECT_FALSE(bmp->Open(stream));
  // The BMP decoder holds its own reference on the stream while open.
  EXPECT_EQ(stream->GetRefCount(), 2);
  Picture picture(2, 2, Qor::IMAGE_FORMAT_A8R8G8B8);
  bmp->Decode(picture.bytes.data(), picture.pitch, picture.format);
  // Decode has moved the stream forward.
  EXPECT_NE(stream->GetPosition(), 0u);
  bmp->Close();
  // Close rewinds the stream to 0 before dropping the decoder's reference on it.
  EXPECT_EQ(stream->GetPosition(), 0u);
  EXPECT_EQ(stream->GetRefCount(), 1);
  EXPECT_EQ(bmp->GetWidth(), 0u);
  bmp->Release();
  stream->Release();
}

}  // namespace
