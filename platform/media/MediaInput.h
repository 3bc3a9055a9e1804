// FFmpeg's demuxers over the game's own data: an AVIOContext over read, seek and size callbacks
// (design sections 4 and 5). The container is forced by name ("mp3", "avi", "mpeg", "mov"...):
// no other format is probed, no protocol is opened (no file, no network) and a container cannot
// open further files (nested opens are refused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace Qor::Platform {

// The largest picture a game of its time could ship (4096 x 4096 pixels in all): neither the
// stream-information pass nor a video decoder makes frames larger than this.
constexpr int64_t kMaxPicturePixels = 4096 * 4096;

// Where the bytes come from. Every callback is called on the thread that uses the MediaInput.
struct MediaIo {
  // Copies up to size bytes into buffer; returns the count (0 at the end, negative on error).
  std::function<int(uint8_t* buffer, int size)> read;
  // Moves to an absolute byte position; returns it, or negative when it cannot.
  std::function<int64_t(int64_t position)> seek;
  // The whole size in bytes, or negative when unknown.
  std::function<int64_t()> size;
};

class MediaInput {
public:
  // Opens the container `formatName` (FFmpeg's demuxer name) over io and reads its stream
  // information. Null, with a reason in *error when given, when the demuxer is unknown or
  // refuses the data.
  static std::unique_ptr<MediaInput> Open(MediaIo io, const std::string& formatName, std::string* error = nullptr);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // The opened demuxer: streams, packets (av_read_frame), seeking (av_seek_frame).
  AVFormatContext* Context() const { return m_context; }
  // The whole duration in milliseconds (0 when the container does not tell it).
  uint32_t DurationMs() const;

private:
  MediaInput() = default;
  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  MediaIo m_io;
  int64_t m_position = 0;
  AVIOContext* m_avio = nullptr;
  AVFormatContext* m_context = nullptr;
};

// FFmpeg's text for an error code.
std::string MediaErrorText(int code);

}  // namespace Qor::Platform
