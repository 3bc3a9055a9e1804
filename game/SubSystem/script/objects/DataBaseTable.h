// CDataBaseTable: one CSV table of the game's database ("data\database\<name>.csv"), read
// once on first use. Line 1 names the columns, line 2 gives their types ("int", "string",
// anything else bool, compared lower-cased), every further line is a row; an empty line ends
// the table. Lines end with CR LF; cells are split at commas or tabs outside double quotes.
//
// Column names are compared lower-cased. Rows are numbered from 0. Every column has one entry
// per row: cells a row lacks read as -1, "" or false; an int cell that does not begin with a
// number (after leading white space) reads as -1; a bool cell is true only for "true" in any
// letter case.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataBaseTable {
public:
  // Builds the path from the table name and parses the file; a missing file is logged and
  // gives an empty table.
  explicit CDataBaseTable(const std::string& name);
  // Parses text lines handed out one by one (0 = no more lines), as read from the file.
  template <class ReadLine>
  void Parse(ReadLine readLine);

  int32_t GetIntByRow(const std::string& column, int32_t row) const;
  bool GetBoolByRow(const std::string& column, int32_t row) const;
  std::string GetStringByRow(const std::string& column, int32_t row) const;

  // The first row whose int in the id column equals id; -1 when none or the column is missing.
  int32_t FindRowById(const std::string& idColumn, int32_t id) const;
  int32_t GetIntById(const std::string& column, const std::string& idColumn, int32_t id) const;
  bool GetBoolById(const std::string& column, const std::string& idColumn, int32_t id) const;
  // The failures give texts of their own: no row with the id, no such string column, or a
  // row beyond the column.
  std::string GetStringById(const std::string& column, const std::string& idColumn, int32_t id) const;

  size_t GetRowCount() const { return m_rows; }

  // An int cell: leading white space skipped, an optional sign and the digits up to the first
  // other character; -1 when the cell does not begin so or the number does not fit in 32 bits.
  static int32_t ParseIntCell(const std::string& cell);
  // The cells of a line: none for an empty line; a separator at the very end adds no cell.
  static std::vector<std::string> SplitLine(const std::string& line);

private:
  enum class ColumnType { Int, String, Bool, Repeated };
  void ParseHeader(const std::string& names, const std::string& types);
  void AddRow(const std::string& line);

  std::map<std::string, std::vector<int32_t>> m_ints;
  std::map<std::string, std::vector<std::string>> m_strings;
  std::map<std::string, std::vector<bool>> m_bools;
  // The columns in header order (a name met again is left out: its cells are dropped).
  std::vector<std::pair<ColumnType, std::string>> m_order;
  size_t m_rows = 0;
};

template <class ReadLine>
void CDataBaseTable::Parse(ReadLine readLine) {
  std::string names;
  std::string types;
  if (readLine(names) == 0 || readLine(types) == 0) return;
  ParseHeader(names, types);
  std::string line;
  while (readLine(line) != 0) AddRow(line);
}
