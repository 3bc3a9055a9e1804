/*
 * Keeps a picture as a row-major vector of 0xAARRGGBB pixels. Every drawing method writes through
 * Set and reads through Get, which ignore or report transparent for cells off the canvas, so
 * shapes may hang over the edges. Blend mixes a colour over a pixel by its alpha, and Outline
 * reads the finished shapes to ring them. ToBmp hands the pixel vector unchanged to the BMP
 * writer. Shade, WithAlpha and Noise are free colour helpers.
 */
#include "tools/demo/Canvas.h"

#include <algorithm>

#include "tests/support/BmpWriter.h"

namespace Demo {

namespace {

// Shift 24 gives alpha, 16 red, 8 green and 0 blue.
uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

}  // namespace

Canvas::Canvas(int width, int height, uint32_t fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

void Canvas::Set(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  // The index is y * width + x, computed in size_t so large canvases do not overflow int.
  m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = argb;
}

uint32_t Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kClear;
  return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void Canvas::Blend(int x, int y, uint32_t argb) {
  const uint32_t under = Get(x, y);
  const uint32_t a = Channel(argb, 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // With alpha 128, a new red of 255 over a red of 0 gives (255 * 128 + 0 * 127) / 255 = 128.
    const uint32_t mixed = (Channel(argb, shift) * a + Channel(under, shift) * (255 - a)) / 255;
    out |= mixed << shift;
  }
  // The result keeps the larger alpha, so blending never makes a pixel more transparent.
  const uint32_t alpha = std::max(a, Channel(under, 24));
  Set(x, y, out | alpha << 24);
}

void Canvas::Rect(int x, int y, int width, int height, uint32_t argb) {
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) Set(i, j, argb);
  }
}

namespace {

// Whether the pixel (i, j) lies inside the ellipse of the box.
bool InEllipse(int x, int y, int width, int height, int i, int j) {
  const double rx = width / 2.0;
  const double ry = height / 2.0;
  // This measures from the pixel's centre in radii. For a 4-wide box at x 0, pixel 0 gives (0.5 -
  // 2) / 2 = -0.75.
  const double dx = (i + 0.5 - x - rx) / rx;
  const double dy = (j + 0.5 - y - ry) / ry;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace

void Canvas::Ellipse(int x, int y, int width, int height, uint32_t argb) {
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      if (InEllipse(x, y, width, height, i, j)) Set(i, j, argb);
    }
  }
}

void Canvas::BlendEllipse(int x, int y, int width, int height, uint32_t argb) {
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      if (InEllipse(x, y, width, height, i, j)) Blend(i, j, argb);
    }
  }
}

void Canvas::Outline(int x, int y, int width, int height, uint32_t argb) {
  std::vector<std::pair<int, int>> edge;
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      // Only pixels that are not fully opaque can become outline. Neighbours outside the box are
      // not looked at.
      if (Channel(Get(i, j), 24) == 255) continue;
      for (auto [dx, dy] : {std::pair {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int ni = i + dx;
        const int nj = j + dy;
        if (ni < x || nj < y || ni >= x + width || nj >= y + height) continue;
        if (Channel(Get(ni, nj), 24) == 255) {
          edge.emplace_back(i, j);
          break;
        }
      }
    }
  }
  // Painting happens only after the scan, so outline pixels set here do not count as opaque for
  // their neighbours in the same pass.
  for (auto [i, j] : edge) Set(i, j, argb);
}

void Canvas::Paste(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.m_height; ++j) {
    for (int i = 0; i < other.m_width; ++i) {
      const uint32_t p = other.Get(i, j);
      // Pixels with alpha 0 are skipped. Other pixels replace the pixel below rather than blending
      // with it.
      if (Channel(p, 24) != 0) Set(x + i, y + j, p);
    }
  }
}

std::vector<uint8_t> Canvas::ToBmp() const {
  QorTest::BmpWriter bmp(static_cast<uint32_t>(m_width), m_height, 32);
  bmp.Pixels(m_pixels);
  return bmp.Bytes();
}

uint32_t Shade(uint32_t argb, int amount) {
  uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // Channel 250 with amount 20 clamps to 255.
    const int value = std::clamp(static_cast<int>(Channel(argb, shift)) + amount, 0, 255);
    out |= static_cast<uint32_t>(value) << shift;
  }
  return out;
}

uint32_t WithAlpha(uint32_t argb, uint8_t alpha) { return (argb & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24; }

uint32_t Noise(int x, int y, uint32_t seed) {
  // This mixes position and seed, so the same inputs always give the same byte.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return (h ^ (h >> 16)) & 0xFFu;
}

}  // namespace Demo
