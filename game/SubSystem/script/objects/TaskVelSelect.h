// CTaskVelSelect: the task behind a Select script object: a grid of choice items drawn as
// message-markup texts, a window onto that grid that can scroll, a highlighted cursor moved with
// the arrow keys, and a decide and a cancel result. It starts hidden and idle; its owner sets
// the grid, the geometry, the labels and the flags, shows it and starts input.
//
// Edge modes: 0 stop at the edges (the refused move sets the edge-hit flags), 1 wrap to the
// other end, 2 scroll on for ever (an endless list).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Core/Task.h"

namespace Qor {
class CDrawText;
class CGDraw;
}  // namespace Qor

class CTaskVelSelect : public Qor::CTask {
public:
  static constexpr int kPriority = 99999999;
  enum EdgeMode : int32_t { EDGE_STOP = 0, EDGE_WRAP = 1, EDGE_SCROLL = 2 };
  enum Direction : int { MOVE_UP, MOVE_DOWN, MOVE_LEFT, MOVE_RIGHT };
  // The cursor's colour texture (the loader makes colour textures opaque).
  static constexpr uint32_t kCursorColor = 0x80FFFFFFu;

  CTaskVelSelect();
  // Ends every item text.
  ~CTaskVelSelect() override;

  void Update() override;
  void Draw() override;

  // --- parameters ---
  // The grid (columns x rows of items; 0 or less leaves an empty grid) and the visible window.
  void SetGrid(int32_t columns, int32_t rows);
  void SetWindow(int32_t visibleColumns, int32_t visibleRows);
  void SetGeometry(int32_t originX, int32_t originY, int32_t cellWidth, int32_t cellHeight, int32_t columnGap,
                   int32_t rowGap);
  void SetItem(int32_t column, int32_t row, const std::string& label, bool enabled);
  void SetColors(const std::string& enabled, const std::string& disabled);
  void SetEdgeMode(int32_t mode) { m_edgeMode = mode; }
  void SetSkipDisabled(bool on) { m_skipDisabled = on; }
  void SetShown(bool on) { m_shown = on; }
  void SetStartInput(bool on) { m_startInput = on; }
  void SetTextPriority(int32_t priority) { m_textPriority = priority; }
  void SetCursor(int32_t column, int32_t row, int32_t scrollColumn, int32_t scrollRow);

  // --- results ---
  bool IsDecided() const { return m_decided; }
  bool IsCancelled() const { return m_cancelled; }
  bool IsInputActive() const { return m_inputActive; }
  bool IsShown() const { return m_shown; }
  int32_t GetCursorColumn() const { return m_cursorColumn; }
  int32_t GetCursorRow() const { return m_cursorRow; }
  int32_t GetScrollColumn() const { return m_scrollColumn; }
  int32_t GetScrollRow() const { return m_scrollRow; }
  bool IsEdgeHit() const { return m_edgeHit; }
  bool IsEdgeHitLeft() const { return m_edgeHitLeft; }
  bool IsEdgeHitRight() const { return m_edgeHitRight; }
  bool IsEdgeHitTop() const { return m_edgeHitTop; }
  bool IsEdgeHitBottom() const { return m_edgeHitBottom; }
  // The grid cell shown at a visible position.
  int32_t GridColumn(int32_t visibleColumn) const;
  int32_t GridRow(int32_t visibleRow) const;
  // The item text of a grid cell (empty until made).
  const boost::shared_ptr<Qor::CDrawText>& GetItemText(int32_t column, int32_t row) const;
  // The markup an item is given: "\f[" colour "]\>" label "\<".
  std::string ItemMarkup(int32_t column, int32_t row) const;
  Qor::CGDraw* GetCursorDrawer() const { return m_cursor.get(); }

  // One move of the cursor as the arrow keys make it (false when refused; the cursor and the
  // scroll are then put back).
  bool Move(Direction direction);

private:
  size_t CellIndex(int32_t column, int32_t row) const;
  bool IsItemEnabled(int32_t column, int32_t row) const;
  bool IsCursorItemEnabled() const;
  // One step of a move; false when the edge refuses it.
  bool Step(Direction direction);
  boost::shared_ptr<Qor::CDrawText> MakeItemText(int32_t column, int32_t row);
  void KeyPass();

  int32_t m_textPriority = kPriority;
  int32_t m_originX = 0;
  int32_t m_originY = 0;
  int32_t m_visibleColumns = 0;
  int32_t m_visibleRows = 0;
  int32_t m_cellWidth = 0;
  int32_t m_cellHeight = 0;
  int32_t m_columnGap = 0;
  int32_t m_rowGap = 0;
  int32_t m_totalColumns = 0;
  int32_t m_totalRows = 0;
  std::vector<boost::shared_ptr<Qor::CDrawText>> m_texts;
  std::vector<std::string> m_labels;
  std::vector<uint8_t> m_enabled;
  std::string m_enabledColor;
  std::string m_disabledColor;
  int32_t m_edgeMode = EDGE_STOP;
  bool m_startInput = false;
  bool m_inputActive = false;
  bool m_decided = false;
  bool m_cancelled = false;
  int32_t m_cursorColumn = 0;
  int32_t m_cursorRow = 0;
  bool m_edgeHitLeft = false;
  bool m_edgeHitRight = false;
  bool m_edgeHitTop = false;
  bool m_edgeHitBottom = false;
  bool m_edgeHit = false;
  int32_t m_scrollColumn = 0;
  int32_t m_scrollRow = 0;
  boost::shared_ptr<Qor::CGDraw> m_cursor;
  bool m_skipDisabled = false;
  bool m_shown = false;
};
