// TARGET: one frame's transformation of the image of the window that plays an animation (the
// animation's target track). The window's image drawer applies the records of the current frame
// to every quad the window draws: scale and turn about anchor points of the image's bounding
// box, move, and colour it (or make the colour its flash overlay).
#pragma once

#include <cstdint>

struct TARGET {
  int32_t placePercent = 100;  // 100: x, y are an offset; 0: x, y are where the centre goes
  int32_t x = 0;
  int32_t y = 0;
  uint8_t scaleAnchor = 5;     // keypad position on the bounding box
  int32_t scaleX = 1000;       // thousandths
  int32_t scaleY = 1000;
  uint8_t rotationAnchor = 5;  // keypad position on the bounding box
  int32_t rotation = 0;        // degrees
  uint32_t color = 0xFFFFFFFFu;
  int32_t colorOp = 0;         // Qor::ColorOp requested for the image
  int32_t blendType = 0;       // Qor::BlendType requested for the image
  uint8_t hidePlainDraws = 0;  // non-zero: plain rectangle draws are dropped in this frame
  int32_t spare1 = 0;
  int32_t spare2 = 0;
};
