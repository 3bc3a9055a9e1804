// Qor::CArray2D: the map's two-dimensional grids (chip cells, floor data, event references).
// Cells are stored column by column: cell (x, y) is at index x * height + y. A grid of width or
// height 0 (or below) has no cells; At must only be given coordinates that Contains accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qor {

template <class T>
class CArray2D {
public:
  CArray2D() = default;
  CArray2D(int32_t width, int32_t height)
      : m_width(width > 0 && height > 0 ? width : 0), m_height(width > 0 && height > 0 ? height : 0) {
    m_cells.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
  }

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  T& At(int32_t x, int32_t y) { return m_cells[Index(x, y)]; }
  const T& At(int32_t x, int32_t y) const { return m_cells[Index(x, y)]; }

  // Every cell in storage order (column-major).
  std::vector<T>& Cells() { return m_cells; }
  const std::vector<T>& Cells() const { return m_cells; }

private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(x) * static_cast<size_t>(m_height) + static_cast<size_t>(y);
  }

  int32_t m_width = 0;
  int32_t m_height = 0;
  std::vector<T> m_cells;
};

}  // namespace Qor
