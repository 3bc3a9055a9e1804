/*
 * Reads one CSV table of the database and answers lookups by row and by id. The constructor opens
 * the file under the program folder and hands its lines to Parse. ParseHeader turns the first two
 * lines into typed columns listed in m_order, and AddRow appends one entry to each column per row,
 * so every column's length equals m_rows. Lookups lower-case the column name, search the map of
 * that kind and give -1, false or "" for a missing column or row. The id lookups first find the
 * row through an int column.
 */
#include "game/SubSystem/script/objects/DataBaseTable.h"

#include <limits>

#include "game/Core/File.h"
#include "game/Core/Path.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/script/objects/FileOperations.h"
#include "game/SubSystem/script/ScriptLog.h"

namespace {

// Rows are looked up as unsigned numbers, so negative rows never match.
template <class T>
const T* Cell(const std::vector<T>& column, int32_t row) {
  // A negative row wraps to a large number, for example -1 becomes 4294967295, which is beyond any
  // column, so null is returned.
  const uint32_t index = static_cast<uint32_t>(row);
  return index < column.size() ? &column[index] : nullptr;
}

}  // namespace

CDataBaseTable::CDataBaseTable(const std::string& name) {
  const std::string path = ProgramFolder() + "data\\database\\" + name + ".csv";
  Qor::CFile file;
  if (!file.Open(path)) {
    // The table stays empty: every lookup gives its default and the row count is 0.
    ScriptLogWrite(std::string(Qor::Texts::kDatabaseErrorOpen) + path + Qor::Texts::kDatabaseErrorClose);
    return;
  }
  Parse([&file](std::string& line) { return file.ReadLine(line); });
}

int32_t CDataBaseTable::ParseIntCell(const std::string& cell) {
  int32_t value = -1;
  // A cell that holds -1 and a cell that does not parse both give -1.
  return Qor::ParseCsvInt(cell, value) ? value : -1;
}

std::vector<std::string> CDataBaseTable::SplitLine(const std::string& line) { return Qor::SplitCsvLine(line); }

void CDataBaseTable::ParseHeader(const std::string& names, const std::string& types) {
  const std::vector<std::string> nameCells = SplitLine(names);
  const std::vector<std::string> typeCells = SplitLine(types);
  // Only as many columns as the shorter of the two lines: 5 names with 4 types give 4 columns.
  for (size_t i = 0; i < nameCells.size() && i < typeCells.size(); ++i) {
    const std::string key = Qor::ToLower(nameCells[i]);
    const std::string type = Qor::ToLower(typeCells[i]);
    ColumnType kind = ColumnType::Bool;
    bool added = false;
    if (type == "int") {
      kind = ColumnType::Int;
      added = m_ints.emplace(key, std::vector<int32_t>()).second;
    } else if (type == "string") {
      kind = ColumnType::String;
      added = m_strings.emplace(key, std::vector<std::string>()).second;
    } else {
      added = m_bools.emplace(key, std::vector<bool>()).second;
    }
    // A name repeated in the header (in any letter case) keeps its first column; the later
    // position still takes its cell, so that every column after it reads its own cell.
    m_order.emplace_back(added ? kind : ColumnType::Repeated, key);
  }
}

void CDataBaseTable::AddRow(const std::string& line) {
  const std::vector<std::string> cells = SplitLine(line);
  for (size_t i = 0; i < m_order.size(); ++i) {
    const auto& [kind, key] = m_order[i];
    // A short row fills its missing cells with defaults; cells past the last header column are
    // ignored.
    const std::string* cell = i < cells.size() ? &cells[i] : nullptr;
    switch (kind) {
      case ColumnType::Int:
        // operator[] always finds the key here, because ParseHeader added it for this column kind.
        m_ints[key].push_back(cell != nullptr ? ParseIntCell(*cell) : -1);
        break;
      case ColumnType::String:
        m_strings[key].push_back(cell != nullptr ? *cell : std::string());
        break;
      case ColumnType::Bool:
        m_bools[key].push_back(cell != nullptr && Qor::ToLower(*cell) == "true");
        break;
      case ColumnType::Repeated:
        // A repeated name only uses up its position; nothing is stored.
        break;
    }
  }
  ++m_rows;
}

int32_t CDataBaseTable::GetIntByRow(const std::string& column, int32_t row) const {
  auto it = m_ints.find(Qor::ToLower(column));
  if (it == m_ints.end()) return -1;
  const int32_t* value = Cell(it->second, row);
  return value != nullptr ? *value : -1;
}

bool CDataBaseTable::GetBoolByRow(const std::string& column, int32_t row) const {
  auto it = m_bools.find(Qor::ToLower(column));
  if (it == m_bools.end()) return false;
  // std::vector<bool> hands out proxies rather than elements, so Cell cannot return a pointer
  // here; the same unsigned bound test is done inline.
  const uint32_t index = static_cast<uint32_t>(row);
  return index < it->second.size() && it->second[index];
}

std::string CDataBaseTable::GetStringByRow(const std::string& column, int32_t row) const {
  auto it = m_strings.find(Qor::ToLower(column));
  if (it == m_strings.end()) return std::string();
  const std::string* value = Cell(it->second, row);
  return value != nullptr ? *value : std::string();
}

int32_t CDataBaseTable::FindRowById(const std::string& idColumn, int32_t id) const {
  auto it = m_ints.find(Qor::ToLower(idColumn));
  if (it == m_ints.end()) return -1;
  // A linear scan that stops at the first match, so a later row with the same id is never found.
  for (size_t row = 0; row < it->second.size(); ++row) {
    if (it->second[row] == id) return static_cast<int32_t>(row);
  }
  return -1;
}

int32_t CDataBaseTable::GetIntById(const std::string& column, const std::string& idColumn, int32_t id) const {
  const int32_t row = FindRowById(idColumn, id);
  if (row == -1) return -1;
  return GetIntByRow(column, row);
}

bool CDataBaseTable::GetBoolById(const std::string& column, const std::string& idColumn, int32_t id) const {
  const int32_t row = FindRowById(idColumn, id);
  if (row == -1) return false;
  return GetBoolByRow(column, row);
}

std::string CDataBaseTable::GetStringById(const std::string& column, const std::string& idColumn, int32_t id) const {
  const int32_t row = FindRowById(idColumn, id);
  // The row is checked before the column, so an unknown id reports that the id was not found even
  // when the column is missing too.
  if (row == -1) return Qor::Texts::kDatabaseIdNotFound;
  auto it = m_strings.find(Qor::ToLower(column));
  if (it == m_strings.end()) {
    return Qor::Texts::kDatabaseDataNotFound;
  }
  const std::string* value = Cell(it->second, row);
  // The row came from the id column, but this column may still be shorter than it; only this case
  // gives the out-of-range text.
  if (value == nullptr) return Qor::Texts::kDatabaseIdOutOfRange;
  return *value;
}
