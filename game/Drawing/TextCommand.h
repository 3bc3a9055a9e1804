// The steps of a laid-out message: one command per character cell, waits between characters
// (the typewriter effect), key waits and inline images. The text task updates them in order
// each frame and draws those revealed so far.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Drawing/Geometry.h"
#include "game/Drawing/TextStyle.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CGDraw;

class CCommand {
public:
  CCommand() = default;
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;
  virtual ~CCommand();

  virtual void Draw(CGDraw* batch, const POINT& position, uint8_t alpha) = 0;
  virtual void Update() = 0;
  // The cell's right and bottom edges; -1 for commands without a cell.
  virtual int GetRight() const { return -1; }
  virtual int GetBottom() const { return -1; }
  virtual void SetOffset(int dx, int dy) {
    (void)dx;
    (void)dy;
  }

  // True while a wait is still running.
  bool IsActive() const { return m_active; }

protected:
  bool m_active = false;
};

// Holds the text until the first button goes down, or while the second is down (pad 1).
class CCommandKeyWait final : public CCommand {
public:
  CCommandKeyWait() { m_active = true; }
  void Draw(CGDraw*, const POINT&, uint8_t) override {}
  void Update() override;
};

// Holds the text for a number of frames.
class CCommandTimeWait final : public CCommand {
public:
  // Frames for a time: ms x 0.06 rounded half up, at least 1 (also for a negative time).
  static int32_t FramesFor(int64_t milliseconds);

  explicit CCommandTimeWait(int64_t milliseconds) : m_frames(FramesFor(milliseconds)) { m_active = true; }
  void Draw(CGDraw*, const POINT&, uint8_t) override {}
  void Update() override;
  int32_t GetFrames() const { return m_frames; }

private:
  int32_t m_frames;
};

// A command placed on a line: its bottom edge sits on the line bottom.
class CCommandBottomLineBase : public CCommand {
public:
  int32_t GetLineBottom() const { return m_lineBottom; }
  void SetLineBottom(int32_t bottom) { m_lineBottom = bottom; }

protected:
  int32_t m_lineBottom = 0;
};

// What a character cell is drawn with: the colours, shadow and outline of its style.
struct TextPaint {
  CornerColors fontColors{0, 0, 0, 0};
  bool hasShadow = false;
  CornerColors shadowColors{0, 0, 0, 0};
  int32_t shadowX = 0;
  int32_t shadowY = 0;
  bool hasOutline = false;
  CornerColors outlineColors{0, 0, 0, 0};
  int32_t outlineX = 0;
  int32_t outlineY = 0;

  static TextPaint From(const TextStyle& style);
  // Quads one cell draws: the glyph, one shadow, and the outline's ring.
  uint32_t QuadCount() const;
};

// One character cell of the page.
class CCommandOutText final : public CCommandBottomLineBase {
public:
  CCommandOutText(const RECT& cell, const TextPaint& paint, uint32_t z);

  void Draw(CGDraw* batch, const POINT& position, uint8_t alpha) override;
  void Update() override {}
  int GetRight() const override { return m_cell.right; }
  int GetBottom() const override { return m_cell.bottom; }
  void SetOffset(int dx, int dy) override {
    m_offsetX = dx;
    m_offsetY = dy;
  }

  // The quads of the cell in drawing order: shadow, outline ring, glyph.
  template <class Sink>
  void ForEachQuad(const POINT& position, uint8_t alpha, Sink&& sink) const;

  const RECT& GetCell() const { return m_cell; }
  const TextPaint& GetPaint() const { return m_paint; }
  int GetOffsetX() const { return m_offsetX; }
  int GetOffsetY() const { return m_offsetY; }
  uint32_t GetZ() const { return m_z; }

private:
  void MakeQuad(SpriteQuad& quad, const POINT& position, int dx, int dy, const CornerColors& colors,
                uint32_t mask) const;

  RECT m_cell;
  TextPaint m_paint;
  int m_offsetX = 0;
  int m_offsetY = 0;
  uint32_t m_z;
};

// An inline image drawn through its own sprite batch.
class CCommandOutImage final : public CCommandBottomLineBase {
public:
  CCommandOutImage(int x, int y, QorPtr<ID3DTexture> texture, uint32_t width, uint32_t height);
  ~CCommandOutImage() override;

  void Draw(CGDraw* batch, const POINT& position, uint8_t alpha) override;
  void Update() override {}

  void SetZ(uint32_t z) { m_z = z; }
  uint32_t GetZ() const { return m_z; }
  int GetX() const { return m_x; }
  uint32_t GetWidth() const { return m_width; }
  uint32_t GetHeight() const { return m_height; }
  const QorPtr<ID3DTexture>& GetTexture() const { return m_texture; }
  // The image's quad (source the whole image, colours white with the alpha).
  SpriteQuad MakeQuad(const POINT& position, uint8_t alpha) const;

private:
  int m_x;
  uint32_t m_z = 32767;
  uint32_t m_width;
  uint32_t m_height;
  QorPtr<ID3DTexture> m_texture;
  boost::shared_ptr<CGDraw> m_batch;
};

// --- inline definitions ---

template <class Sink>
void CCommandOutText::ForEachQuad(const POINT& position, uint8_t alpha, Sink&& sink) const {
  const uint32_t mask = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
  SpriteQuad quad;
  if (m_paint.hasShadow) {
    MakeQuad(quad, position, m_paint.shadowX, m_paint.shadowY, m_paint.shadowColors, mask);
    sink(quad);
  }
  if (m_paint.hasOutline) {
    for (int dy = -m_paint.outlineY; dy <= m_paint.outlineY; ++dy) {
      for (int dx = -m_paint.outlineX; dx <= m_paint.outlineX; ++dx) {
        if (dx == 0 && dy == 0) continue;
        MakeQuad(quad, position, dx, dy, m_paint.outlineColors, mask);
        sink(quad);
      }
    }
  }
  MakeQuad(quad, position, 0, 0, m_paint.fontColors, mask);
  sink(quad);
}

}  // namespace Qor
