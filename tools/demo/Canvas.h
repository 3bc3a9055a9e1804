// A small ARGB drawing surface for the demo game's pictures: filled rectangles and ellipses, a
// dark outline around opaque shapes, copies, and the picture as a 32-bit BMP (whose alpha the
// game keeps, so that transparent pixels are not drawn).
#pragma once

#include <cstdint>
#include <vector>

namespace Demo {

// Colours are 0xAARRGGBB.
constexpr uint32_t kClear = 0x00000000u;

class Canvas {
public:
  Canvas(int width, int height, uint32_t fill = kClear);

  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // Pixels outside the canvas are ignored (reads give transparent).
  void Set(int x, int y, uint32_t argb);
  uint32_t Get(int x, int y) const;
  // Mixes a colour over a pixel by the colour's alpha.
  void Blend(int x, int y, uint32_t argb);

  void Rect(int x, int y, int width, int height, uint32_t argb);
  // A filled ellipse in the box (x, y, width, height).
  void Ellipse(int x, int y, int width, int height, uint32_t argb);
  // The same mixed over what is there (shadows, glows).
  void BlendEllipse(int x, int y, int width, int height, uint32_t argb);
  // Transparent pixels next to opaque ones, in the box, become the colour.
  void Outline(int x, int y, int width, int height, uint32_t argb);
  // Copies the opaque and half-transparent pixels of another canvas to (x, y).
  void Paste(const Canvas& other, int x, int y);

  // A 32-bit bottom-up BMP file of the picture.
  std::vector<uint8_t> ToBmp() const;

private:
  int m_width;
  int m_height;
  std::vector<uint32_t> m_pixels;
};

// A colour made lighter (positive) or darker (negative) by an amount on every channel.
uint32_t Shade(uint32_t argb, int amount);
// The same colour with another alpha.
uint32_t WithAlpha(uint32_t argb, uint8_t alpha);
// A repeatable value 0..255 for a position: texture without randomness from run to run.
uint32_t Noise(int x, int y, uint32_t seed);

}  // namespace Demo
