// Qor::COperator: a 2x3 affine transform with a colour, applied to the destination corners and
// the corner colours of a sprite quad (the animation cells and the window image drawer use it).
// A point (x, y) maps to (a x + b y + tx, c x + d y + ty); every corner colour is multiplied by
// the operator's colour.
#pragma once

#include <cstdint>

#include "game/Drawing/Geometry.h"
#include "interfaces/IQorD3D.h"

namespace Qor {

// Each 8-bit channel is p x q >> 8: white times white gives 254 in every channel.
uint32_t MulColor(uint32_t p, uint32_t q);

// A quad from two rectangles in the animation corner order: 0 (right, top), 1 (left, top),
// 2 (right, bottom), 3 (left, bottom), for source and destination alike; one z and colour, w 1.
void MakeSpriteQuad(SpriteQuad& out, const RECT& src, const RECT& dst, uint32_t z, uint32_t color);

// The point of a rectangle a keypad code names: 7 8 9 along the top, 4 5 6 through the middle,
// 1 2 3 along the bottom (halves truncated toward zero); any other code gives the centre.
POINT KeypadPoint(const RECT& rect, int code);

class COperator {
public:
  // The identity with a white colour.
  COperator();
  virtual ~COperator();

  // Turns by angle degrees about (cx, cy): a = cos, b = sin, c = -sin, d = cos, so that (cx, cy)
  // stays; on the screen (y down) a positive angle turns counter-clockwise. The colour becomes
  // white. Sine and cosine come from the standard module's tables when it is loaded.
  void SetRotation(float angle, int32_t cx, int32_t cy);
  // out := in with each destination corner mapped (coordinates truncated toward zero) and each
  // corner colour multiplied by the colour; source corners, z and w are copied.
  SpriteQuad& Transform(SpriteQuad& out, const SpriteQuad& in) const;

  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;
  uint32_t color = 0xFFFFFFFFu;
};

}  // namespace Qor
