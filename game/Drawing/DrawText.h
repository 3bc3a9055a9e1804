// The message-text task: one page of formatted text in a rectangle. Its owner (a script
// window, a choice item) sets the rectangle, the depth and a markup text; the task lays the
// text out into its canvas and command list, then each frame reveals it (typewriter waits,
// key waits) and draws the characters shown so far. The owner reads IsFinished to know when
// the message is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "game/Drawing/TextLayout.h"

namespace Qor {

class CDrawText : public CTask {
public:
  // Registers with the current system and starts with an empty page.
  explicit CDrawText(int priority);
  ~CDrawText() override;

  void Update() override;
  void Draw() override;
  void SetPriority(int priority) override;
  void End() override;

  // Lays out a new page (or continues the last one after its continuation escape); with
  // measure given it only measures the text into it.
  void SetText(const std::string& markup, SIZE* measure = nullptr);
  bool IsFinished() const { return m_finished; }

  void SetPosition(int x, int y) { m_position = POINT{x, y}; }
  const POINT& GetPosition() const { return m_position; }
  // The canvas size and the area the alignment uses.
  void SetSize(int width, int height) {
    m_page.width = width;
    m_page.height = height;
  }
  int GetWidth() const { return m_page.width; }
  int GetHeight() const { return m_page.height; }
  void SetLineGap(int gap) { m_page.lineGap = gap; }
  int GetLineGap() const { return m_page.lineGap; }
  void SetZ(uint32_t z) { m_page.z = z; }
  uint32_t GetZ() const { return m_page.z; }
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsVisible() const { return m_visible; }
  void SetAlpha(uint8_t alpha) { m_alpha = alpha; }
  uint8_t GetAlpha() const { return m_alpha; }
  // Horizontal: 0 left, 1 right, 2 justify, 5 centre. Vertical: 3 top, 4 bottom, 5 middle.
  void SetAlign(int horizontal, int vertical) {
    m_page.alignH = horizontal;
    m_page.alignV = vertical;
  }
  int GetAlignH() const { return m_page.alignH; }
  int GetAlignV() const { return m_page.alignV; }

  const TextPage& GetPage() const { return m_page; }
  // The number of commands Draw goes through now (all of them while the second button is held).
  size_t GetShownCount() const;

private:
  POINT m_position;
  bool m_visible = false;
  uint8_t m_alpha = 255;
  bool m_finished = false;
  TextPage m_page;
  std::unique_ptr<TextLayout> m_layout;  // kept only after a continuation escape
};

}  // namespace Qor
