/*
 * Writes a benchmark clip the first time a height is asked for and keeps it for the rest of the
 * process, so every benchmark and repetition reads the same bytes.
 */
#include "bench/video/VideoClips.h"

#include <map>

#include "tests/support/VideoClipWriter.h"

namespace VideoBench {

std::shared_ptr<const std::vector<uint8_t>> Clip(uint32_t height) {
  static std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> clips;
  // A new height gets an empty pointer here, which marks its clip as not yet written.
  std::shared_ptr<const std::vector<uint8_t>>& clip = clips[height];
  if (!clip) {
    QorTest::ClipOptions options;
    options.container = "mpeg";
    options.codec = "mpeg1video";
    options.width = 640;
    options.height = height;
    options.fps = kFps;
    options.frames = kFrames;
    options.grain = true;
    clip = std::make_shared<const std::vector<uint8_t>>(QorTest::WriteVideoClip(options));
  }
  return clip;
}

}  // namespace VideoBench
