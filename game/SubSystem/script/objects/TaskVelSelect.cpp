/*
 * Shows a grid of labelled items through a window of visible columns and rows, with one text task
 * per item, and moves a cursor over the window with the pad. The cursor is a slot inside the
 * window. The scroll offsets map that slot to a grid cell modulo the grid size, so scroll may go
 * negative or past the end. SetGrid sizes and resets the item arrays, so it comes before SetItem.
 */
#include "game/SubSystem/script/objects/TaskVelSelect.h"

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <limits>

#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Drawing/DrawText.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/Core/TaskOwner.h"

namespace {

// A grid holds at most this many items.
constexpr int64_t kMaxItems = 65536;
constexpr uint32_t kPad = 1;

// std::abs of the int minimum cannot be represented, so it maps to the int maximum.
int32_t Magnitude(int32_t v) {
  if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return std::abs(v);
}

// The grid index of a visible position: the scroll (taken modulo the total) plus the position,
// brought into 0 .. total - 1.
int32_t GridIndex(int32_t scroll, int32_t visible, int32_t total) {
  if (total <= 0) return 0;
  // Scroll 7, visible 1 and total 5 give 3. Scroll -1 and visible 0 give -1 after the %, which
  // then becomes 4.
  int64_t index = int64_t {scroll} % total + visible;
  index %= total;
  if (index < 0) index += total;
  return static_cast<int32_t>(index);
}

int32_t CellPosition(int32_t origin, int32_t index, int32_t cell, int32_t gap) {
  return static_cast<int32_t>(int64_t {origin} + int64_t {index} * (int64_t {cell} + gap));
}

}  // namespace

CTaskVelSelect::CTaskVelSelect() : Qor::CTask(kPriority) {
  Qor::QorPtr<Qor::ID3DTexture> texture;
  if (Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton()) {
    // The cursor is a one-colour texture; without a loader the drawer is still made, with a null
    // texture.
    texture = loader->CreateColorTexture(kCursorColor);
  }
  m_cursor = boost::make_shared<Qor::CGDraw>(1, texture);
  m_cursor->SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
}

CTaskVelSelect::~CTaskVelSelect() {
  // Item texts are separate tasks, so they are ended here.
  for (auto& text : m_texts) {
    if (text) text->End();
  }
}

// --- parameters ---------------------------------------------------------------------------------

void CTaskVelSelect::SetGrid(int32_t columns, int32_t rows) {
  // The old texts are ended before the arrays are rebuilt; the cursor and scroll are left
  // unchanged.
  for (auto& text : m_texts) {
    if (text) text->End();
  }
  // A grid with a nonpositive side or more than 65536 items becomes 0 x 0; only the too-large case
  // prints a message.
  if (columns <= 0 || rows <= 0 || int64_t {columns} * rows > kMaxItems) {
    if (columns > 0 && rows > 0) Qor::DebugPrintf("A choice grid of %d x %d items is too large\n", columns, rows);
    columns = 0;
    rows = 0;
  }
  m_totalColumns = columns;
  m_totalRows = rows;
  const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  m_texts.assign(count, {});
  m_labels.assign(count, {});
  m_enabled.assign(count, 1);
}

void CTaskVelSelect::SetWindow(int32_t visibleColumns, int32_t visibleRows) {
  m_visibleColumns = visibleColumns;
  m_visibleRows = visibleRows;
}

void CTaskVelSelect::SetGeometry(int32_t originX, int32_t originY, int32_t cellWidth, int32_t cellHeight,
                                 int32_t columnGap, int32_t rowGap) {
  m_originX = originX;
  m_originY = originY;
  m_cellWidth = cellWidth;
  m_cellHeight = cellHeight;
  m_columnGap = columnGap;
  m_rowGap = rowGap;
}

void CTaskVelSelect::SetItem(int32_t column, int32_t row, const std::string& label, bool enabled) {
  if (column < 0 || row < 0 || column >= m_totalColumns || row >= m_totalRows) return;
  const size_t i = CellIndex(column, row);
  // A text that has already been made keeps its old markup; only texts made afterwards show the
  // change.
  m_labels[i] = label;
  m_enabled[i] = enabled ? 1 : 0;
}

void CTaskVelSelect::SetColors(const std::string& enabled, const std::string& disabled) {
  m_enabledColor = enabled;
  m_disabledColor = disabled;
}

void CTaskVelSelect::SetCursor(int32_t column, int32_t row, int32_t scrollColumn, int32_t scrollRow) {
  m_cursorColumn = column;
  m_cursorRow = row;
  m_scrollColumn = scrollColumn;
  m_scrollRow = scrollRow;
}

// --- grid ---------------------------------------------------------------------------------------

size_t CTaskVelSelect::CellIndex(int32_t column, int32_t row) const {
  // Cells are stored by row: row 2, column 3 in a 5-column grid is index 13.
  return static_cast<size_t>(row) * static_cast<size_t>(m_totalColumns) + static_cast<size_t>(column);
}

int32_t CTaskVelSelect::GridColumn(int32_t visibleColumn) const {
  return GridIndex(m_scrollColumn, visibleColumn, m_totalColumns);
}

int32_t CTaskVelSelect::GridRow(int32_t visibleRow) const { return GridIndex(m_scrollRow, visibleRow, m_totalRows); }

const boost::shared_ptr<Qor::CDrawText>& CTaskVelSelect::GetItemText(int32_t column, int32_t row) const {
  // Out-of-range cells return a static empty pointer, so the returned reference stays valid.
  static const boost::shared_ptr<Qor::CDrawText> kNone;
  if (column < 0 || row < 0 || column >= m_totalColumns || row >= m_totalRows) return kNone;
  return m_texts[CellIndex(column, row)];
}

bool CTaskVelSelect::IsItemEnabled(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= m_totalColumns || row >= m_totalRows) return false;
  return m_enabled[CellIndex(column, row)] != 0;
}

bool CTaskVelSelect::IsCursorItemEnabled() const {
  return IsItemEnabled(GridColumn(m_cursorColumn), GridRow(m_cursorRow));
}

std::string CTaskVelSelect::ItemMarkup(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= m_totalColumns || row >= m_totalRows) return {};
  const size_t i = CellIndex(column, row);
  // The label is wrapped in the markup for the enabled or the disabled colour.
  return "\\f[" + (m_enabled[i] != 0 ? m_enabledColor : m_disabledColor) + "]\\>" + m_labels[i] + "\\<";
}

boost::shared_ptr<Qor::CDrawText> CTaskVelSelect::MakeItemText(int32_t column, int32_t row) {
  // Texts sit one priority below m_textPriority and take the cell size without its sign.
  auto text = NewTask<Qor::CDrawText>(ScriptTime::WrapSub(m_textPriority, 1));
  text->SetSize(Magnitude(m_cellWidth), Magnitude(m_cellHeight));
  text->SetText(ItemMarkup(column, row));
  m_texts[CellIndex(column, row)] = text;
  return text;
}

// --- update -------------------------------------------------------------------------------------

void CTaskVelSelect::Update() {
  if (!m_shown) return;
  // Layout: every existing item text is hidden; at most one missing text is made per frame.
  bool made = false;
  for (int32_t row = 0; row < m_totalRows; ++row) {
    for (int32_t column = 0; column < m_totalColumns; ++column) {
      const boost::shared_ptr<Qor::CDrawText>& text = m_texts[CellIndex(column, row)];
      if (text) {
        text->SetVisible(false);
      } else if (!made) {
        MakeItemText(column, row);
        made = true;
      }
    }
  }
  if (!m_shown) return;
  // Placing the visible items (their texts are made at once when missing).
  if (m_totalColumns > 0 && m_totalRows > 0) {
    for (int32_t r = 0; r < m_visibleRows; ++r) {
      for (int32_t c = 0; c < m_visibleColumns; ++c) {
        const int32_t column = GridColumn(c);
        const int32_t row = GridRow(r);
        boost::shared_ptr<Qor::CDrawText> text = m_texts[CellIndex(column, row)];
        if (!text) text = MakeItemText(column, row);
        text->SetVisible(true);
        // The position comes from the visible slot (c, r), not from the grid cell, so scrolling
        // changes which item sits in each slot.
        text->SetPosition(CellPosition(m_originX, c, m_cellWidth, m_columnGap),
                          CellPosition(m_originY, r, m_cellHeight, m_rowGap));
      }
    }
  }
  // m_startInput latches input on; Update never clears m_inputActive.
  if (m_startInput) m_inputActive = true;
  if (m_shown && m_inputActive) KeyPass();
}

void CTaskVelSelect::KeyPass() {
  // Decided and cancelled each last for one pass. Decide wins over cancel, both win over moving,
  // and at most one direction is taken per frame.
  m_decided = false;
  m_cancelled = false;
  Qor::CInput* input = Qor::CInput::GetSingleton();
  if (input == nullptr) return;
  if (input->IsRepeated(Qor::BUTTON_1, kPad)) {
    m_decided = true;
    return;
  }
  if (input->IsRepeated(Qor::BUTTON_1 + 1, kPad)) {
    m_cancelled = true;
    return;
  }
  if (input->IsRepeated(Qor::BUTTON_UP, kPad)) {
    Move(MOVE_UP);
  } else if (input->IsRepeated(Qor::BUTTON_DOWN, kPad)) {
    Move(MOVE_DOWN);
  } else if (input->IsRepeated(Qor::BUTTON_LEFT, kPad)) {
    Move(MOVE_LEFT);
  } else if (input->IsRepeated(Qor::BUTTON_RIGHT, kPad)) {
    Move(MOVE_RIGHT);
  }
}

bool CTaskVelSelect::Move(Direction direction) {
  // The cursor and scroll are saved so that a refused move leaves them exactly as they were.
  const int32_t cursorColumn = m_cursorColumn;
  const int32_t cursorRow = m_cursorRow;
  const int32_t scrollColumn = m_scrollColumn;
  const int32_t scrollRow = m_scrollRow;
  auto refuse = [&] {
    m_cursorColumn = cursorColumn;
    m_cursorRow = cursorRow;
    m_scrollColumn = scrollColumn;
    m_scrollRow = scrollRow;
    return false;
  };
  // With skipping on, a move that starts on a disabled item is refused outright.
  if (m_skipDisabled && !IsCursorItemEnabled()) return refuse();
  // Passing over disabled items comes back to the start after at most two rounds of the grid.
  const int64_t limit = 2 * (int64_t {m_totalColumns} * m_totalRows + m_totalColumns + m_totalRows) + 4;
  for (int64_t steps = 0; steps < limit; ++steps) {
    // A stop at an edge refuses the whole move, even after earlier steps have passed disabled
    // items.
    if (!Step(direction)) return refuse();
    if (!m_skipDisabled || IsCursorItemEnabled()) return true;
  }
  return refuse();
}

bool CTaskVelSelect::Step(Direction direction) {
  const bool vertical = direction == MOVE_UP || direction == MOVE_DOWN;
  int32_t& cursor = vertical ? m_cursorRow : m_cursorColumn;
  int32_t& scroll = vertical ? m_scrollRow : m_scrollColumn;
  const int32_t visible = vertical ? m_visibleRows : m_visibleColumns;
  const int32_t total = vertical ? m_totalRows : m_totalColumns;
  if (direction == MOVE_UP || direction == MOVE_LEFT) {
    // Moving backward, the cursor stays in the window's first slot and the window scrolls back
    // instead.
    cursor = ScriptTime::WrapSub(cursor, 1);
    if (cursor < 0) {
      cursor = 0;
      scroll = ScriptTime::WrapSub(scroll, 1);
    }
    if (scroll < 0) {
      switch (m_edgeMode) {
        case EDGE_STOP:
          (vertical ? m_edgeHitTop : m_edgeHitLeft) = true;
          m_edgeHit = true;
          return false;
        case EDGE_WRAP:
          // Wrap jumps to the last window: total 5 and visible 3 give cursor 2 and scroll 2.
          cursor = ScriptTime::WrapSub(visible, 1);
          scroll = ScriptTime::WrapSub(total, visible);
          break;
        default:
          // Other modes let scroll go negative, with GridIndex wrapping the index, until scroll
          // reaches -total (-5 for 5 items); then cursor and scroll return to 0.
          if (scroll <= ScriptTime::WrapSub(0, total)) {
            cursor = 0;
            scroll = 0;
          }
          break;
      }
    }
    return true;
  }
  cursor = ScriptTime::WrapAdd(cursor, 1);
  // Moving forward past the last visible slot, the cursor stays put and the window scrolls on.
  if (cursor >= visible) {
    cursor = ScriptTime::WrapSub(visible, 1);
    scroll = ScriptTime::WrapAdd(scroll, 1);
  }
  // The end is passed when the window would reach beyond the last item: total 5, visible 3 and
  // scroll 3 give 6 > 5.
  if (int64_t {visible} + scroll > total) {
    switch (m_edgeMode) {
      case EDGE_STOP:
        (vertical ? m_edgeHitBottom : m_edgeHitRight) = true;
        m_edgeHit = true;
        return false;
      case EDGE_WRAP:
        cursor = 0;
        scroll = 0;
        break;
      default:
        // Other modes keep scrolling until visible + scroll reaches twice the total, which is
        // scroll 7 here, and then jump to the last window.
        if (int64_t {visible} + scroll >= 2 * int64_t {total}) {
          cursor = ScriptTime::WrapSub(visible, 1);
          scroll = ScriptTime::WrapSub(total, visible);
        }
        break;
    }
  }
  return true;
}

// --- draw ---------------------------------------------------------------------------------------

void CTaskVelSelect::Draw() {
  if (!m_shown || !m_inputActive || !m_cursor) return;
  Qor::ID3DTexture* texture = m_cursor->GetTexture().Get();
  const int32_t tw = texture != nullptr ? static_cast<int32_t>(texture->GetWidth()) : 0;
  const int32_t th = texture != nullptr ? static_cast<int32_t>(texture->GetHeight()) : 0;
  // The whole cursor texture is stretched over the cursor's visible cell.
  const Qor::RECT src {0, 0, tw, th};
  Qor::RECT dst;
  dst.left = CellPosition(m_originX, m_cursorColumn, m_cellWidth, m_columnGap);
  dst.top = CellPosition(m_originY, m_cursorRow, m_cellHeight, m_rowGap);
  dst.right = ScriptTime::WrapAdd(dst.left, m_cellWidth);
  dst.bottom = ScriptTime::WrapAdd(dst.top, m_cellHeight);
  m_cursor->Draw(&src, &dst, 0, 0xFFFFFFFFu);
  m_cursor->Flush();
}
