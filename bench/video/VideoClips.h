// The benchmark clips: two seconds of MPEG-1 at 30 fps with grain, 640x480, and an alpha clip
// of 640x960 (the picture above its mask).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/MediaInput.h"

namespace VideoBench {

constexpr uint32_t kFps = 30;
constexpr uint32_t kFrames = 60;

// The clip of height 480 or 960 (made once per process).
std::shared_ptr<const std::vector<uint8_t>> Clip(uint32_t height);

}  // namespace VideoBench
