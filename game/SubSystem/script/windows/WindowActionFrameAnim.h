// CWindowActionFrameAnim (kind 10): a cell animation in a script window. One image is cut into
// a grid of equal cells and shown one cell at a time by moving the window's source rectangle.
// A frame-animation table (a ".csv" name given as the window's image) describes it:
//   line 1:     mode ("0" sheet mode, any other text row mode), image file, cell width, height
//   line 2 on:  count of cells, time per cell in ms, stop (1 stops on the last cell, else loops)
// Sheet mode plays the cells of the whole image in reading order by the first record; row mode
// plays one row, record r describing row r, and the script picks the row by seeking.
//
// Tables are parsed once per lower-cased name and kept for the whole run (a table that failed
// stays failed); later animations share them and only set the table's image on their window.
// The action never leaves its slot by itself; a one-shot animation keeps its window busy until
// it stops on its last cell, a looping one never does.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionFrameAnim : public IWindowAction {
public:
  struct FrameRecord {
    int32_t count = 0;
    int32_t frames = 0;  // frames per cell
    int32_t stop = 0;    // 1: stops on the last cell
  };

  class CAnimData {
  public:
    // Loads the table under the game root (setting its image on the window); a failed load
    // leaves cell width -1.
    CAnimData(CTaskVelWindow* window, const std::string& key);
    // The record at index, or the first one for an index outside the records (a table without
    // records gives an empty record).
    const FrameRecord& GetRecord(int32_t index) const;
    bool IsLoaded() const { return cellWidth >= 0; }

    std::string name;
    std::string image;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    bool sheetMode = false;
    std::vector<FrameRecord> records;

  private:
    bool Load(CTaskVelWindow* window, const std::string& key);
  };

  explicit CWindowActionFrameAnim(CTaskVelWindow* owner) : IWindowAction(owner) {}
  // Takes the table (setting its image on the window) and shows the first cell: the source
  // rectangle at (0, 0) with the cell's size, the window at the cell's size. A table that
  // failed leaves the window's placement as it was.
  CWindowActionFrameAnim(CTaskVelWindow* owner, const std::string& name);

  // The cached table of the name, or a newly loaded one (cached too); its image is set on the
  // window either way.
  static boost::shared_ptr<CAnimData> LoadData(CTaskVelWindow* window, const std::string& name);
  // The table's image (under the game root) as the window's texture; a missing one gives the
  // white 16x16 image.
  static void ApplyImage(const CAnimData& table, CTaskVelWindow* window);
  // Forgets every cached table (the cache otherwise lives for the whole run).
  static void ClearCache();

  // A column or row of 0 or more is taken modulo the grid, a negative one keeps the current;
  // the wait comes from the record of the cell sought. The cell shown stays until the next
  // advance, which shows the cell after the one sought.
  void Seek(int32_t column, int32_t row);

  bool Update() override;
  bool IsEndless() const override;
  int GetType() const override { return ACTION_FRAME_ANIM; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  bool IsLoaded() const { return m_table && m_table->IsLoaded(); }
  const boost::shared_ptr<CAnimData>& GetTable() const { return m_table; }
  int32_t GetColumn() const { return m_column; }
  int32_t GetRow() const { return m_row; }
  int32_t GetWait() const { return m_wait; }
  void SetWait(int32_t frames) { m_wait = frames; }
  int32_t GetCounter() const { return m_counter; }

private:
  // The record that governs the current cell.
  const FrameRecord& CurrentRecord() const;
  void Advance();

  int32_t m_counter = 0;
  int32_t m_column = 0;
  int32_t m_row = 0;
  int32_t m_wait = 0;
  boost::shared_ptr<CAnimData> m_table;
};
