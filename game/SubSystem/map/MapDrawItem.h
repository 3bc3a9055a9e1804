// MapDrawItem: one entry of the map's draw list. The layer task gathers every visible chip and
// every event's character (with their after-image copies) into one list each frame, sorts it by
// depth and draws it through one sprite batch.
#pragma once

#include <cstdint>
#include <vector>

#include "game/Drawing/Geometry.h"

namespace Qor {
class CGDraw;
class ID3DTexture;
}  // namespace Qor

struct MapDrawItem {
  // Larger values are drawn earlier (further back).
  int32_t depth = 0;
  // Second sort key, larger first: -100 for chips; for characters the event's key.
  int32_t orderKey = 0;
  // The picture drawn with the layer's own batch (borrowed: its owner outlives the draw).
  Qor::ID3DTexture* texture = nullptr;
  // When set, the item is drawn by this drawer instead of the layer's batch (characters with a
  // colour effect, after-images in flash mode). Borrowed as the texture is.
  Qor::CGDraw* drawer = nullptr;
  int32_t blendType = 0;
  // ARGB modulation colour.
  uint32_t color = 0xFFFFFFFFu;
  // Texels of the texture and pixels of the 640 x 480 screen.
  Qor::RECT source;
  Qor::RECT destination;
  // The item's place in the list as it was gathered; the layer's sort sets it and uses it as its
  // last key, so that items equal in every other key keep that order.
  uint32_t gatherOrder = 0;
};

using MapDrawList = std::vector<MapDrawItem>;

// The order key of chips.
inline constexpr int32_t kChipOrderKey = -100;
