// Video frame converters: the Direct3D module's own filter and the video plug-ins share this
// interface. The module's video texture decodes each frame of a video and hands it to a filter,
// which writes the picture into the locked frame texture. A filter may change the picture's
// size (a double-height frame can become a picture with alpha of half the height).
#pragma once

#include <cstdint>

#include "interfaces/IGraphicsPlugin.h"
#include "interfaces/QorModule.h"

namespace Qor {

// Pixel layout of the decoded frames a filter receives. Rows are bottom-up (the first row in
// memory is the bottom of the picture).
enum FilterSourceType : int32_t {
  FILTER_SOURCE_ARGB32 = 0,  // 4 bytes a pixel: blue, green, red, alpha
  FILTER_SOURCE_RGB24 = 1,   // 3 bytes a pixel: blue, green, red; rows padded to 4 bytes
  FILTER_SOURCE_RGB8 = 3,    // 1 byte a pixel, an index into the palette; rows padded to 4 bytes
  FILTER_SOURCE_NONE = 4,    // not connected yet
};

class IFilterPlugin : public IQorInterface {
public:
  // Size of the pictures Convert writes.
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // Tells the filter the decoded frame's size (height positive), its layout and the format of
  // the texture it will write (IMAGE_FORMAT_A8R8G8B8 or IMAGE_FORMAT_A4R4G4B4). False when the
  // filter does not accept the source.
  virtual bool Initialize(uint32_t width, uint32_t height, FilterSourceType type, ImageFormat format) = 0;
  // Writes one picture at dst (rows dstPitch bytes apart, top row first, dstBytes in all) from
  // one decoded frame of srcBytes. palette is 256 entries of 4 bytes (blue, green, red, unused),
  // used by FILTER_SOURCE_RGB8. Rows that do not fit in either buffer are left out: a filter
  // never reads or writes past the sizes it is given.
  virtual void Convert(void* dst, int32_t dstPitch, uint32_t dstBytes, const void* src, uint32_t srcBytes,
                       const uint8_t* palette) = 0;

protected:
  ~IFilterPlugin() = default;
};

}  // namespace Qor
