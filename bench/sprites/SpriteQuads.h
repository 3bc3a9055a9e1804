// The quads both sprite benchmarks draw: 8 x 8 pixel sprites from a 256 x 256 texture, spread
// over the 640 x 480 picture by a fixed pseudo-random sequence, half of them translucent.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "interfaces/IQorD3D.h"

namespace SpriteBench {

constexpr uint32_t kTextureSide = 256;

// The loads both benchmarks run: quads per frame, flash overlay off/on, and whether each frame
// ends with a finish (all drawing done) after its swap.
inline const std::vector<std::vector<int64_t>> kLoads = {{2000, 32768}, {0, 1}, {0, 1}};
constexpr int kSprite = 8;

// count quads of side x side pixels (8 by default).
inline std::vector<Qor::SpriteQuad> MakeQuads(uint32_t count, int side = kSprite) {
  std::vector<Qor::SpriteQuad> quads(count);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (Qor::SpriteQuad& q : quads) {
    const int u = static_cast<int>(next() % (kTextureSide / side)) * side;
    const int v = static_cast<int>(next() % (kTextureSide / side)) * side;
    const int x = static_cast<int>(next() % (640 - side));
    const int y = static_cast<int>(next() % (480 - side));
    const uint32_t z = next() % 65536;
    const uint32_t color = (next() & 1) != 0 ? 0xFFFFFFFFu : 0x80FFFFFFu;
    q = Qor::SpriteQuad {{u, u + side, u, u + side},
                         {v, v, v + side, v + side},
                         {x, x + side, x, x + side},
                         {y, y, y + side, y + side},
                         {z, z, z, z},
                         {1.0f, 1.0f, 1.0f, 1.0f},
                         {color, color, color, color}};
  }
  return quads;
}

// The two halves of quads under a flash of the given strength, as the sprite batch splits them:
// an opaque quad stays opaque and its copy takes the strength as alpha; a translucent one gives
// the copy (strength x alpha / 255) of its alpha. The copies are white.
inline void SplitFlash(const std::vector<Qor::SpriteQuad>& quads, uint32_t strength, std::vector<Qor::SpriteQuad>& base,
                       std::vector<Qor::SpriteQuad>& flash) {
  base = quads;
  flash = quads;
  for (size_t k = 0; k < quads.size(); ++k) {
    const uint32_t alpha = quads[k].color[0] >> 24;
    const uint32_t flashAlpha = alpha == 255 ? strength : strength * alpha / 255;
    const uint32_t baseAlpha = alpha == 255 ? 255 : alpha - flashAlpha;
    for (int i = 0; i < 4; ++i) {
      base[k].color[i] = (quads[k].color[i] & 0xFFFFFFu) | baseAlpha << 24;
      flash[k].color[i] = flashAlpha << 24 | 0xFFFFFFu;
    }
  }
}

// A texture pattern with opaque, translucent and clear texels.
inline std::vector<uint32_t> MakeTexels() {
  std::vector<uint32_t> texels(kTextureSide * kTextureSide);
  for (uint32_t y = 0; y < kTextureSide; ++y) {
    for (uint32_t x = 0; x < kTextureSide; ++x) {
      const uint32_t alpha = ((x ^ y) & 3) == 0 ? 0x00u : ((x + y) & 1) != 0 ? 0xFFu : 0x90u;
      texels[y * kTextureSide + x] = alpha << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * y) & 0xFF);
    }
  }
  return texels;
}

// Pages the process has faulted in so far (each one a page the kernel had to find and clear):
// memory given back to the system after every frame and taken again by the next shows here.
inline long MinorFaults() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace SpriteBench
