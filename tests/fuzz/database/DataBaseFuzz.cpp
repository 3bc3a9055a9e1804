// Arbitrary bytes as a database table: parsing stays inside the data, and every lookup (by row,
// by ID, with names taken from the data itself) gives a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/Core/FileCache.h"
#include "game/SubSystem/script/objects/DataBaseTable.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("database");
  QorFuzz::WriteFile(folder.path + "Data/database/t.csv", data, size);
  Qor::CFileCache::Get().Reset();
  CDataBaseTable table("t");

  // Names from the first line's cells, and a few fixed ones.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto cells = CDataBaseTable::SplitLine(text.substr(0, text.find('\r')));
  std::string names[4] = {"id", "name", "", "x"};
  for (size_t i = 0; i < cells.size() && i < 3; ++i) names[i] = cells[i];
  const int32_t rows = static_cast<int32_t>(table.GetRowCount());
  for (const std::string& column : names) {
    for (const std::string& key : names) {
      for (int32_t row : {-1, 0, 1, rows - 1, rows, 0x7FFFFFFF}) {
        table.GetIntByRow(column, row);
        table.GetBoolByRow(column, row);
        table.GetStringByRow(column, row);
        table.GetIntById(column, key, row);
        table.GetBoolById(column, key, row);
        table.GetStringById(column, key, row);
      }
    }
  }
  CDataBaseTable::ParseIntCell(text);
  return 0;
}
