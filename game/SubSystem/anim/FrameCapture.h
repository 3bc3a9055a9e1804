// The last composed frame (the 640x480 picture the player saw last) as 32-bit pixels, for the
// screen transitions: the map change and a window's show or hide freeze it into a texture, and
// the rule-image dissolve feeds on it every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace FrameCapture {

// Reads the settings' composed target into width x height ARGB words, row 0 first, each with
// alpha 0xFF. A 16-bit display's R5G6B5 pixels are widened (each channel's top bits repeated
// into its low bits). False, with nothing read, when there is no target or it cannot be locked.
bool ReadComposedFrame(std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height);

// A new render target (without a depth buffer) of the source target's size holding its picture, copied on the device
// over the clear colour; empty when it cannot be made or drawn. Between frames only: it leaves
// the back buffer as the device's target.
Qor::QorPtr<Qor::ID3DTexture> CopyTargetOnDevice(const Qor::QorPtr<Qor::ID3DTexture>& source, bool use16bit,
                                                 uint32_t clearArgb);

// A new texture holding the composed frame; empty when the frame cannot be read or the texture
// cannot be made. drawnOnly: the caller only draws it (never locks, reads or writes it), so where
// the display and texture depths allow it is a render target copied on the device; otherwise a
// texture in the texture depth made from the read pixels.
Qor::QorPtr<Qor::ID3DTexture> CaptureComposedFrame(bool drawnOnly);

// Held by a task that reads the last composed frame while the next frame is drawn: for as long
// as one is held, the frame keeps its scene out of the composed target.
class ComposedFrameReader {
public:
  ComposedFrameReader();
  ~ComposedFrameReader();
  ComposedFrameReader(const ComposedFrameReader&) = delete;
  ComposedFrameReader& operator=(const ComposedFrameReader&) = delete;
};

// One R5G6B5 pixel as an opaque ARGB word.
constexpr uint32_t From565(uint16_t p) {
  const uint32_t r = (p >> 11) & 0x1Fu;
  const uint32_t g = (p >> 5) & 0x3Fu;
  const uint32_t b = p & 0x1Fu;
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

}  // namespace FrameCapture
