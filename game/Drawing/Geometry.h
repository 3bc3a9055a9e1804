// The small plain records that drawing code passes around, with the field names the game's
// authors know: a rectangle with exclusive right and bottom edges, a size and a point, all in
// pixels (or texels for a source rectangle).
#pragma once

#include <cstdint>

namespace Qor {

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

}  // namespace Qor
