// Short video clips for tests, benchmarks and the demo game, encoded at run time. Frame n of a
// clip is flat: its upper half FrameColour(n), its lower half LowerColour(n), so that a
// decoded picture shows which frame it is and which way up it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/MediaInput.h"

namespace QorTest {

struct Bgr {
  uint8_t b, g, r;
};

Bgr FrameColour(uint32_t frame);
Bgr LowerColour(uint32_t frame);
// As 0xAARRGGBB with alpha 0xFF.
uint32_t ToArgb(Bgr c);

struct ClipOptions {
  std::string container = "avi";   // "avi", "mpeg", "mov"
  std::string codec = "rawvideo";  // "rawvideo", "ffv1", "mpeg1video"
  uint32_t width = 32;
  uint32_t height = 16;
  uint32_t fps = 10;
  uint32_t frames = 10;
  bool audio = false;
  // Grain over the picture, changing every frame (so that compressed frames have a realistic
  // size); the colours are then only roughly FrameColour and LowerColour.
  bool grain = false;
};

// The clip's bytes (empty when the encoder is missing).
std::vector<uint8_t> WriteVideoClip(const ClipOptions& options);

// An alpha clip: every frame twice the picture's height, the picture (FrameColour(n) all
// over) above and the mask below, a grey whose level is maskLevel(x) of the column.
std::vector<uint8_t> WriteAlphaClip(ClipOptions options, uint8_t (*maskLevel)(uint32_t x));

// Overwrites the 32-bit little-endian field at offset bytes into the data of the first AVI chunk
// named fourcc (a damaged or lying header); false when there is no such chunk.
bool PatchAviField(std::vector<uint8_t>& avi, const char* fourcc, size_t offset, uint32_t value);

// A byte source over a clip in memory, as the decoders read it; reads at or past failAfter
// fail (a stream that breaks part-way).
Qor::Platform::MediaIo MemoryMediaIo(std::shared_ptr<const std::vector<uint8_t>> bytes, size_t failAfter = SIZE_MAX);

}  // namespace QorTest
