// The built-in decoder of Windows bitmaps (uncompressed, 1, 2, 4, 8, 24 and 32 bits per pixel)
// into A8R8G8B8 or A4R4G4B4 pixels.
#pragma once

#include <cstdint>

#include "interfaces/IGraphicsPlugin.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CBMPLoader : public CQorObject<IGraphicsPlugin> {
public:
  CBMPLoader() = default;

  uint32_t GetWidth() override;
  int32_t GetHeight() override;
  uint32_t GetBitCount() override;
  // Reads the 14-byte file header and the 40-byte information header. Refuses a stream that is
  // not a bitmap, and headers whose width or height is 0, or whose picture would not fit in
  // 2 GiB of 32-bit pixels. A negative height (rows stored top first) is taken as its size:
  // GetHeight gives the number of rows and Decode puts the first stored row at the top.
  bool Open(IDataStream* stream) override;
  // Writes every row; pixels the file is too short to hold become 0.
  void Decode(void* destination, int32_t pitch, int32_t format) override;
  void Close() override;

  ~CBMPLoader() override;

  // Bytes of one stored row for a bit depth (rows are padded to 4 bytes); 0 for depths that
  // are not decoded.
  static uint64_t SourceRowSize(uint32_t width, uint32_t bitCount);

private:
  bool m_open = false;
  QorPtr<IDataStream> m_stream;
  // The headers as read from the file (little-endian).
  uint8_t m_fileHeader[14] = {};
  uint8_t m_infoHeader[40] = {};

  uint32_t PixelDataOffset() const;
  uint32_t Width() const;
  int32_t Height() const;
  int32_t Rows() const;
  uint32_t BitCount() const;
  uint32_t ColorsUsed() const;
};

}  // namespace Qor
