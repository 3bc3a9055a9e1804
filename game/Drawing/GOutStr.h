// The text canvas: a 32-bit ARGB picture in memory into which Shift-JIS text is rendered glyph
// by glyph at a pen position, with the current font; once a page is laid out it becomes a
// 16-bit texture that sprites draw from. Every live canvas is registered, so that the page
// textures can be written again after the drawing device was reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Drawing/Font.h"
#include "game/Drawing/Geometry.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CGOutStr {
public:
  // The largest canvas side; larger sizes are clamped (a page is one texture).
  static constexpr int32_t kMaxSide = 4096;

  CGOutStr(int width, int height);
  virtual ~CGOutStr();
  CGOutStr(const CGOutStr&) = delete;
  CGOutStr& operator=(const CGOutStr&) = delete;

  // The size becomes the absolute values (clamped to kMaxSide) and the pixels are freed; the
  // pen and the bottom go to 0. The size is where text wraps and stops: pixels are only held
  // for the part the text drawn so far reaches (the used extent), so that a large page with
  // little text costs little memory.
  void Resize(int width, int height);
  // Pen at 0, 0, bottom 0, every pixel transparent.
  void Clear();

  // The font description; ApplyFont realises it again after changes and reads the metrics.
  CFont& GetFont() { return *m_font; }
  void ApplyFont();
  bool HasFont() const { return m_handle && m_handle->HasFont(); }

  // Draws text at the pen; appends one cell rectangle per drawn character when cells is given.
  // Returns the number of characters other than line feeds taken up.
  int DrawText(const std::string& text, std::vector<RECT>* cells);
  // Advance of one glyph code (single byte, or lead x 256 + trail) in the current font.
  int GetAdvance(unsigned code);
  // The size the text would take, without drawing and without wrapping.
  SIZE Measure(const std::string& text);
  // Pen to the start of the next line: pen x 0, pen y = bottom, bottom grows by a line.
  void NewLine();

  // Replaces the page texture with a new 16-bit texture holding the pixels and returns it.
  QorPtr<ID3DTexture> MakeTexture();
  QorPtr<ID3DTexture> GetPageTexture() const { return m_page; }
  // Writes every registered canvas's pixels into its page texture again (after a reset).
  static void RestoreAll();
  static size_t GetRegisteredCount();

  int GetPenX() const { return m_penX; }
  int GetPenY() const { return m_penY; }
  void SetPen(int x, int y) {
    m_penX = x;
    m_penY = y;
  }
  int GetBottom() const { return m_bottom; }
  void SetBottom(int bottom) { m_bottom = bottom; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const Platform::TextMetric& GetTextMetric() const { return m_metric; }
  int GetLineHeight() const { return m_metric.height; }
  // The used extent: the pixels cover GetUsedWidth() x GetUsedHeight() from the top left,
  // rows of GetUsedWidth() pixels; the page texture has that size.
  int GetUsedWidth() const { return m_usedWidth; }
  int GetUsedHeight() const { return m_usedHeight; }
  const std::vector<uint32_t>& GetPixels() const { return m_pixels; }
  // Any pixel of the canvas; those outside the used extent are transparent.
  uint32_t GetPixel(int x, int y) const;

private:
  void Blit(const Platform::Glyph& glyph, Platform::GlyphFormat format);
  // Grows the used extent to reach right x bottom (within the size), keeping the pixels.
  void Reach(int64_t right, int64_t bottom);

  int m_penX = 0;
  int m_penY = 0;
  int m_width = 0;
  int m_height = 0;
  int m_bottom = 0;
  int m_usedWidth = 0;
  int m_usedHeight = 0;
  std::unique_ptr<CFont> m_font;
  std::unique_ptr<CFontHandle> m_handle;
  std::vector<uint32_t> m_pixels;
  QorPtr<ID3DTexture> m_page;
  Platform::TextMetric m_metric;
};

}  // namespace Qor
