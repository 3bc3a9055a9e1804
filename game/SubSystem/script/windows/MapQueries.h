// What script windows ask of the map without knowing it: a scrolling window follows the player.
// The map library installs the answers (InstallMapQueries); without them there is no map and no
// player.
#pragma once

struct MapQueries {
  // The player's position on the map (its character's place less the character's offset in its
  // tile); false when there is no player with a character.
  bool (*playerPosition)(float& x, float& y) = nullptr;
  // The current map's size in pixels; false without a map.
  bool (*mapPixelSize)(float& width, float& height) = nullptr;
};

void SetMapQueries(const MapQueries& queries);
