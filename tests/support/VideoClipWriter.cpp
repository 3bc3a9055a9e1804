/*
 * Encodes test clips through EncodeVideoClip. A ClipOptions becomes the encoder's parameters, and
 * a paint callback fills each frame's BGR buffer with colours computed from the frame number
 * alone, so decoded frames can be checked against FrameColour and LowerColour. MemoryMediaIo
 * serves encoded bytes back to decoders from memory, and PatchAviField overwrites a header field
 * in place.
 */
#include "tests/support/VideoClipWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/media/VideoEncoder.h"

namespace QorTest {

Bgr FrameColour(uint32_t frame) {
  // Each channel moves by its own step per frame and wraps modulo 256. Frame 3 gives b 0x4C, g
  // 0xA8, r 0x3C, and at frame 13 b wraps round to 0x14.
  return Bgr {static_cast<uint8_t>(0x10 + frame * 20), static_cast<uint8_t>(0xC0 - frame * 8),
              static_cast<uint8_t>(0x30 + frame * 4)};
}

Bgr LowerColour(uint32_t frame) {
  Bgr c = FrameColour(frame);
  // Every channel is complemented, so no channel ever equals its upper-half value. Frame 3 gives b
  // 0xB3, g 0x57, r 0xC3.
  return Bgr {static_cast<uint8_t>(0xFF - c.b), static_cast<uint8_t>(0xFF - c.g), static_cast<uint8_t>(0xFF - c.r)};
}

uint32_t ToArgb(Bgr c) { return 0xFF000000u | uint32_t {c.r} << 16 | uint32_t {c.g} << 8 | c.b; }

namespace {

Qor::Platform::VideoClipParams SpecOf(const ClipOptions& options) {
  Qor::Platform::VideoClipParams params;
  params.container = options.container;
  params.codec = options.codec;
  params.width = options.width;
  params.height = options.height;
  params.fps = options.fps;
  params.frames = options.frames;
  params.audio = options.audio;
  return params;
}

std::vector<uint8_t> Encode(const Qor::Platform::VideoClipParams& params) {
  std::vector<uint8_t> bytes;
  Qor::Platform::EncodeVideoClip(params, bytes);
  return bytes;
}

}  // namespace

std::vector<uint8_t> WriteVideoClip(const ClipOptions& options) {
  Qor::Platform::VideoClipParams params = SpecOf(options);
  const uint32_t width = options.width;
  const uint32_t height = options.height;
  const bool grain = options.grain;
  // The callback writes width*height*3 bytes, B, G, R per pixel, row by row, without checking the
  // buffer's size. Rows below height/2 take the upper colour: a height of 16 splits at row 8, and
  // an odd height gives its extra row to the lower half.
  params.paint = [width, height, grain](uint32_t frame, std::vector<uint8_t>& bgr) {
    // The seed depends on the frame and advances once per pixel, so the grain differs across
    // pixels and frames. The noise is five bits of the seed, 0 to 31, XORed into every channel.
    uint32_t seed = frame * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
      const Bgr c = y < height / 2 ? FrameColour(frame) : LowerColour(frame);
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
        uint8_t noise = 0;
        if (grain) {
          seed = seed * 1103515245u + 12345u;
          noise = static_cast<uint8_t>((seed >> 16) & 0x1F);
        }
        p[0] = static_cast<uint8_t>(c.b ^ noise);
        p[1] = static_cast<uint8_t>(c.g ^ noise);
        p[2] = static_cast<uint8_t>(c.r ^ noise);
      }
    }
  };
  return Encode(params);
}

std::vector<uint8_t> WriteAlphaClip(ClipOptions options, uint8_t (*maskLevel)(uint32_t x)) {
  const uint32_t width = options.width;
  const uint32_t height = options.height;
  // The encoder gets the doubled height, while the callback keeps the picture's own height to tell
  // picture rows from mask rows. Grain is not applied here.
  options.height = height * 2;
  Qor::Platform::VideoClipParams params = SpecOf(options);
  params.paint = [width, height, maskLevel](uint32_t frame, std::vector<uint8_t>& bgr) {
    for (uint32_t y = 0; y < 2 * height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
        if (y < height) {
          const Bgr c = FrameColour(frame);
          p[0] = c.b;
          p[1] = c.g;
          p[2] = c.r;
        } else {
          p[0] = p[1] = p[2] = maskLevel(x);
        }
      }
    }
  };
  return Encode(params);
}

Qor::Platform::MediaIo MemoryMediaIo(std::shared_ptr<const std::vector<uint8_t>> bytes, size_t failAfter) {
  // The position is shared by read and seek, and by every copy of the returned MediaIo.
  auto position = std::make_shared<size_t>(0);
  Qor::Platform::MediaIo io;
  io.read = [bytes, position, failAfter](uint8_t* buffer, int size) -> int {
    if (*position >= failAfter) return -1;
    // A read stops at the data's end, where it returns 0, and at failAfter. With 100 bytes,
    // failAfter 60 and reads of 50, the reads return 50, then 10, then -1.
    const size_t count = std::min({static_cast<size_t>(size), bytes->size() - *position, failAfter - *position});
    std::memcpy(buffer, bytes->data() + *position, count);
    *position += count;
    return static_cast<int>(count);
  };
  io.seek = [bytes, position](int64_t to) -> int64_t {
    if (to < 0 || static_cast<size_t>(to) > bytes->size()) return -1;
    *position = static_cast<size_t>(to);
    return to;
  };
  io.size = [bytes]() -> int64_t { return static_cast<int64_t>(bytes->size()); };
  return io;
}

bool PatchAviField(std::vector<uint8_t>& avi, const char* fourcc, size_t offset, uint32_t value) {
  // This takes the first match of the four bytes anywhere in the file, not a parsed chunk.
  const auto at = std::search(avi.begin(), avi.end(), fourcc, fourcc + 4);
  // For example, a chunk found at byte 100 with offset 4 puts the value's bytes, lowest first, at
  // 112 to 115.
  const size_t field = static_cast<size_t>(at - avi.begin()) + 8 + offset;  // after the name and size
  if (at == avi.end() || field + 4 > avi.size()) return false;
  for (int i = 0; i < 4; ++i) avi[field + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

}  // namespace QorTest
