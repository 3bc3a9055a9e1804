// The sprite renderer's quad geometry: rotation about the quad's centre with a simple
// perspective, depth and texture coordinates, as four pre-transformed vertices.
#pragma once

#include <cstdint>

#include "interfaces/IQorD3D.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

struct SineCosine {
  float sine;
  float cosine;
};
// Sine and cosine of an angle in degrees from the sine table, with a linear correction
// between entries. Angles that are not finite count as 0.
SineCosine TableSineCosine(float degrees);

// The four vertices of a quad, corner i to out[i]. textureScaleU and textureScaleV are the
// reciprocals of the texture's allocated size.
void BuildSpriteVertices(const SpriteQuad& quad, float angleX, float angleY, float angleZ, uint32_t depth,
                         float textureScaleU, float textureScaleV, Platform::GLVertex out[4]);

}  // namespace Qor
