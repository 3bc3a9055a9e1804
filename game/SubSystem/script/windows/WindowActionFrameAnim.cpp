/*
 * Plays a window image as a cell animation described by a CSV table. Each table is loaded once per
 * lower-cased name into a process-wide cache and shared, and each use sets the table's image on
 * the window. The action keeps a column and row into the image grid and counts frames up to a wait
 * before moving one cell. It moves either across the whole sheet, checked against record 0, or
 * along one row, checked against that row's record, then loops or holds. Save keeps only the
 * counter, the wait and the table name.
 */
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <map>

#include "game/Core/File.h"
#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "game/Core/SaveStream.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// Saves older than this hold the first record layout (no table name).
constexpr uint32_t kNamedRecordVersion = 5;

// The tables of the run, by lower-cased name (game thread only).
std::map<std::string, boost::shared_ptr<CWindowActionFrameAnim::CAnimData>>& AnimDataCache() {
  // Failed tables are cached too, so a file that is missing or broken is not read again until
  // ClearCache empties the map.
  static std::map<std::string, boost::shared_ptr<CWindowActionFrameAnim::CAnimData>> cache;
  return cache;
}

const Qor::ProcessStateEntry kAnimDataEntry{"frame-animation tables", &CWindowActionFrameAnim::ClearCache};

// The record of a table without records.
const CWindowActionFrameAnim::FrameRecord kNoRecord {};

// Cells across an image side: at least 1 (also for a cell size of 0, which cannot divide it).
int32_t CellsAcross(int32_t side, int32_t cell) { return std::max(1, ScriptTime::SafeDiv(side, cell)); }

}  // namespace

// --- the table ---------------------------------------------------------------------------------

CWindowActionFrameAnim::CAnimData::CAnimData(CTaskVelWindow* window, const std::string& key) : name(key) {
  // A cellWidth of -1 marks a table whose file could not be read or parsed; anything read before
  // the failure stays in it.
  if (!Load(window, key)) cellWidth = -1;
}

bool CWindowActionFrameAnim::CAnimData::Load(CTaskVelWindow* window, const std::string& key) {
  // The name is taken under the game folder; the file layer refuses a path that leaves it.
  Qor::CFile file;
  if (!file.Open(Qor::MakePath(Qor::FolderKind::Root, key))) return false;
  std::string line;
  // The first line holds the mode ("0" means one sequence over the whole sheet), the image name,
  // the cell width and the cell height. Each further line holds a cell count, a time in ms and a
  // stop flag that counts only when it parses to exactly 1. A short line or a bad number fails the
  // whole table.
  if (file.ReadLine(line) == 0) return false;
  std::vector<std::string> cells = Qor::SplitCsvLine(line);
  if (cells.size() < 4) return false;
  sheetMode = cells[0] == "0";
  image = cells[1];
  if (!Qor::ParseCsvInt(cells[2], cellWidth) || !Qor::ParseCsvInt(cells[3], cellHeight)) return false;
  while (file.ReadLine(line) != 0) {
    cells = Qor::SplitCsvLine(line);
    if (cells.size() < 3) return false;
    FrameRecord record;
    int32_t time = 0;
    if (!Qor::ParseCsvInt(cells[0], record.count) || !Qor::ParseCsvInt(cells[1], time)) return false;
    record.frames = ScriptTime::MsToFrames(time);
    // A negative frame count becomes 1; 0 is kept, and a wait of 0 leaves Update idle.
    if (record.frames < 0) record.frames = 1;
    int32_t stop = 0;
    record.stop = Qor::ParseCsvInt(cells[2], stop) && stop == 1 ? 1 : 0;
    records.push_back(record);
  }
  if (window != nullptr) {
    ApplyImage(*this, window);
    // Example: an image 256 wide with cells 64 wide gives 4 columns.
    columns = CellsAcross(window->GetImageWidth(), cellWidth);
    rows = CellsAcross(window->GetImageHeight(), cellHeight);
  }
  return true;
}

const CWindowActionFrameAnim::FrameRecord& CWindowActionFrameAnim::CAnimData::GetRecord(int32_t index) const {
  if (records.empty()) return kNoRecord;
  // An index outside the table falls back to the first record.
  if (index >= 0 && static_cast<size_t>(index) < records.size()) return records[static_cast<size_t>(index)];
  return records.front();
}

// --- the cache and the image -------------------------------------------------------------------

boost::shared_ptr<CWindowActionFrameAnim::CAnimData> CWindowActionFrameAnim::LoadData(CTaskVelWindow* window,
                                                                                     const std::string& name) {
  const std::string key = Qor::ToLower(name);
  auto& cache = AnimDataCache();
  auto found = cache.find(key);
  if (found != cache.end()) {
    // The texture is set on the window, so even a cached table puts its image on each window that
    // asks for it.
    if (window != nullptr) ApplyImage(*found->second, window);
    return found->second;
  }
  auto table = boost::make_shared<CAnimData>(window, key);
  cache.emplace(key, table);
  return table;
}

void CWindowActionFrameAnim::ApplyImage(const CAnimData& table, CTaskVelWindow* window) {
  Qor::QorPtr<Qor::ID3DTexture> texture;
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (loader != nullptr) {
    // A table that names no image asks for the game folder itself: the loader reports that it
    // cannot read it, like any other missing image.
    const std::string path = Qor::MakePath(Qor::FolderKind::Root, table.image);
    texture = loader->LoadTexture(path);
    // An image that could not be read is not cached: the window shows white instead.
    if (!loader->IsCached(path)) texture.Reset();
  }
  window->SetTexture(texture);
}

void CWindowActionFrameAnim::ClearCache() { AnimDataCache().clear(); }

// --- the action --------------------------------------------------------------------------------

CWindowActionFrameAnim::CWindowActionFrameAnim(CTaskVelWindow* owner, const std::string& name)
    : IWindowAction(owner), m_table(LoadData(owner, name)) {
  // Only a loaded table sizes the window to one cell and shows the top-left cell.
  if (!m_table->IsLoaded()) return;
  owner->SetSourceOffset(0, 0);
  owner->SetSourceSize(m_table->cellWidth, m_table->cellHeight);
  owner->SetSize(m_table->cellWidth, m_table->cellHeight);
}

const CWindowActionFrameAnim::FrameRecord& CWindowActionFrameAnim::CurrentRecord() const {
  return m_table->sheetMode ? m_table->GetRecord(0) : m_table->GetRecord(m_row);
}

void CWindowActionFrameAnim::Seek(int32_t column, int32_t row) {
  if (!m_table) return;
  // A negative column or row keeps the current one; any other value wraps into the grid.
  if (column >= 0) m_column = ScriptTime::SafeMod(column, m_table->columns);
  if (row >= 0) m_row = ScriptTime::SafeMod(row, m_table->rows);
  if (m_table->sheetMode) {
    const int64_t index = int64_t {m_table->columns} * m_row + m_column;
    const FrameRecord& record = m_table->GetRecord(0);
    // The wait is the record's frame count while the cell is within its count, and 0 otherwise,
    // which stops the animation. Example: with 4 columns, row 1 and column 2 give index 6, and a
    // count of 8 keeps the wait.
    m_wait = record.count >= index ? record.frames : 0;
  } else {
    const FrameRecord& record = m_table->GetRecord(m_row);
    m_wait = record.count >= m_column ? record.frames : 0;
  }
}

void CWindowActionFrameAnim::Advance() {
  if (m_table->sheetMode) {
    const int32_t oldColumn = m_column;
    const int32_t oldRow = m_row;
    m_column = ScriptTime::WrapAdd(m_column, 1);
    if (m_column >= m_table->columns) {
      m_column = 0;
      m_row = ScriptTime::WrapAdd(m_row, 1);
    }
    const int64_t index = int64_t {m_table->columns} * m_row + m_column;
    const FrameRecord& record = m_table->GetRecord(0);
    // Example: 4 columns and a count of 6 play indices 0 to 5. Stepping from (1,1) to (2,1) gives
    // index 6, so a stopping record holds at (1,1) with no wait, and a looping one goes back to
    // (0,0).
    if (record.count > index) return;
    if (record.stop == 1) {
      m_column = oldColumn;
      m_row = oldRow;
      m_wait = 0;
    } else {
      m_column = 0;
      m_row = 0;
    }
    return;
  }
  m_column = ScriptTime::WrapAdd(m_column, 1);
  const FrameRecord& record = m_table->GetRecord(m_row);
  // Here the count is the number of cells in the row: moving past the last one either holds on it
  // or returns to column 0.
  if (record.count > m_column) return;
  if (record.stop == 1) {
    m_column = ScriptTime::WrapSub(m_column, 1);
    m_wait = 0;
  } else {
    m_column = 0;
  }
}

bool CWindowActionFrameAnim::Update() {
  // With no table or no wait, the action stays idle but never finishes.
  if (!m_table || m_wait <= 0) return true;
  m_counter = ScriptTime::WrapAdd(m_counter, 1);
  // With a wait of 3, the cell changes on every third update.
  if (m_counter < m_wait) return true;
  m_counter = 0;
  Advance();
  m_owner->SetSourceOffset(ScriptTime::WrapMul(m_table->cellWidth, m_column),
                           ScriptTime::WrapMul(m_table->cellHeight, m_row));
  return true;
}

bool CWindowActionFrameAnim::IsEndless() const {
  if (!m_table) return true;
  // A stopping record keeps the window busy until the animation has stopped on its last cell; a
  // looping record never does.
  return CurrentRecord().stop == 1 ? m_wait <= 0 : true;
}

void CWindowActionFrameAnim::Load(Qor::CSaveStream& stream) {
  // The old layout names no table, so m_table is not set here.
  if (CScriptManager::LoadedSaveVersion() < kNamedRecordVersion) {
    int32_t ignored = 0;
    uint8_t ignoredByte = 0;
    stream.ReadInt(m_counter);
    stream.ReadInt(m_column);
    stream.ReadInt(m_row);
    stream.ReadInt(m_wait);
    stream.ReadInt(ignored);
    stream.ReadInt(ignored);
    stream.ReadByte(ignoredByte);
    return;
  }
  std::string name;
  stream.ReadInt(m_counter);
  stream.ReadInt(m_wait);
  stream.ReadString(name);
  // Column and row are not in the record: they restart at 0 while the window keeps its saved
  // placement.
  m_column = 0;
  m_row = 0;
  // Setting the table's image again would give the window the whole image's size: the
  // restored window keeps the placement it was saved with.
  const CTaskVelWindow::Placement placement = m_owner->GetPlacement();
  m_table = LoadData(m_owner, name);
  m_owner->SetPlacement(placement);
}

void CWindowActionFrameAnim::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_counter);
  stream.WriteInt(m_wait);
  stream.WriteString(m_table ? m_table->name : std::string());
}
