#include "bench/video/VideoClips.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tests/support/VideoClipWriter.h"

namespace VideoBench {

const std::vector<uint8_t>& Clip(uint32_t height) {
  static std::map<uint32_t, std::vector<uint8_t>> clips;
  std::vector<uint8_t>& clip = clips[height];
  if (clip.empty()) {
    QorTest::ClipOptions options;
    options.container = "mpeg";
    options.codec = "mpeg1video";
    options.width = 640;
    options.height = height;
    options.fps = kFps;
    options.frames = kFrames;
    options.grain = true;
    clip = QorTest::WriteVideoClip(options);
  }
  return clip;
}

Qor::Platform::MediaIo MemoryIo(const std::vector<uint8_t>& bytes) {
  auto position = std::make_shared<size_t>(0);
  const std::vector<uint8_t>* data = &bytes;
  Qor::Platform::MediaIo io;
  io.read = [data, position](uint8_t* buffer, int size) {
    const size_t n = std::min(static_cast<size_t>(size), data->size() - *position);
    std::memcpy(buffer, data->data() + *position, n);
    *position += n;
    return static_cast<int>(n);
  };
  io.seek = [data, position](int64_t to) -> int64_t {
    if (to < 0 || static_cast<size_t>(to) > data->size()) return -1;
    *position = static_cast<size_t>(to);
    return to;
  };
  io.size = [data] { return static_cast<int64_t>(data->size()); };
  return io;
}

}  // namespace VideoBench
