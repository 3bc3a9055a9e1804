// Video decoding: the pictures of one video file, read through MediaInput (only the caller's
// byte source: no files, no network, no probing of other formats, no nested opens), each
// converted to a bottom-up RGB24 frame (blue, green, red; rows padded to 4 bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/MediaInput.h"

namespace Qor::Platform {

// The byte source of a video (the demuxer reads nothing else).
using MediaByteSource = MediaIo;

// The container a file type stands for ("avi" -> "avi", "mpg"/"mpeg" -> "mpeg", "mov" ->
// "mov"); empty for any other type. The type must be lower case already.
std::string ContainerForType(const std::string& type);

// Row stride of a bottom-up RGB24 frame of this width: (3 x width + 3) rounded down to 4.
constexpr uint32_t Rgb24Stride(uint32_t width) { return (3u * width + 3u) & ~3u; }

class VideoDecoder {
public:
  enum class Result { Frame, End, Error };

  // Opens the container over the source and its first video stream's decoder. Null with a
  // reason on failure (unknown container, no video stream, no decoder, a picture side of 0 or
  // above 8192, a picture of more than kMaxPicturePixels pixels).
  static std::unique_ptr<VideoDecoder> Open(MediaByteSource source, const std::string& container,
                                            std::string* error = nullptr);
  virtual ~VideoDecoder() = default;

  virtual uint32_t GetWidth() const = 0;
  virtual uint32_t GetHeight() const = 0;
  // The container's figure, which may claim more or less than the stream holds.
  virtual uint32_t GetDurationMs() const = 0;
  // Frames a second (0 when the file does not say).
  virtual double GetFrameRate() const = 0;
  virtual bool HasAudio() const = 0;

  // Decodes the next picture into pixels (resized to Rgb24Stride(width) x height) and its
  // presentation time in ms from the start of the video. End once the stream is used up; Error
  // when the data or the decoder fails (the video cannot go on).
  virtual Result NextFrame(std::vector<uint8_t>& pixels, int64_t& ptsMs) = 0;
  // Moves to the key frame at or before ms; the next frames are decoded from there. False when
  // the container cannot seek.
  virtual bool Seek(uint32_t ms) = 0;
};

}  // namespace Qor::Platform
