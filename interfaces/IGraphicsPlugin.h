// Image decoders: the standard module's built-in BMP decoder and the graphics plug-ins share
// this interface. The program hands a decoder and a data stream to the standard module's
// graphics loader (interfaces/IQorStd.h), which asks for the size and has the whole image
// decoded into a locked texture.
#pragma once

#include <cstdint>

#include "interfaces/IDataStream.h"
#include "interfaces/QorModule.h"

namespace Qor {

// Destination pixel formats of Decode.
enum ImageFormat : int32_t {
  IMAGE_FORMAT_A8R8G8B8 = 0,  // one little-endian 32-bit word per pixel: alpha, red, green, blue
  IMAGE_FORMAT_A4R4G4B4 = 2,  // one 16-bit word per pixel: alpha, red, green, blue nibbles
};

class IGraphicsPlugin : public IQorInterface {
public:
  // The source image's width, height and bits per pixel; 0 when not open.
  virtual uint32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual uint32_t GetBitCount() = 0;
  // Reads the headers of an image from the stream (a reference is kept until Close).
  virtual bool Open(IDataStream* stream) = 0;
  // Writes the whole image, top row first, each row at destination + row x pitch, in one of
  // the ImageFormat values.
  virtual void Decode(void* destination, int32_t pitch, int32_t format) = 0;
  virtual void Close() = 0;

protected:
  ~IGraphicsPlugin() = default;
};

}  // namespace Qor
