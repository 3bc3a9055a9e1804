// The map area's use of the texture loader and the sprite batch, in one place: pictures of chip
// sets and characters, the batches that draw them and the tone conversions of the colour
// effects.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
class ID3DTexture;
}  // namespace Qor

namespace MapGraphics {

// The picture of a game path (the program folder followed by a name from game data). A name
// that would leave the game folder is refused with a log line and gives no texture; a missing
// file gives what the texture loader gives for one.
Qor::QorPtr<Qor::ID3DTexture> LoadTexture(const std::string& gamePath);
// Drops every cached picture nobody else holds (before a map loads).
void PurgeTextureCache();
// The requested size of a texture (0 x 0 without one).
uint32_t GetWidth(Qor::ID3DTexture* texture);
uint32_t GetHeight(Qor::ID3DTexture* texture);

}  // namespace MapGraphics
