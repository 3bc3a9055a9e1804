// The game's picture: 640 x 480 pixels, drawn at that size whatever the window's size, and scaled
// into the window only by the final copy.
#pragma once

#include <cstdint>

namespace Qor {

inline constexpr int32_t kScreenWidth = 640;
inline constexpr int32_t kScreenHeight = 480;

}  // namespace Qor
