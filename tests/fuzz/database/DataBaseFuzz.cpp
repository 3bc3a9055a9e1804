// Arbitrary bytes as a database table: parsing stays inside the data, and every lookup (by row,
// by ID, with names taken from the data itself) gives a value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/Core/FileCache.h"
#include "game/SubSystem/script/DataBaseTable.h"
#include "platform/files/GameFiles.h"

namespace {

// The input as a file (written directly: the game's atomic writer syncs to disk, which only
// slows the fuzzer down).
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

struct Folder {
  Folder() {
    char folder[] = "/tmp/qor_fuzz_database_XXXXXX";
    if (mkdtemp(folder) != nullptr) Qor::Platform::SetGameRoot(std::string(folder) + "/");
    Qor::Platform::CreateDirectories("data/database/");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  WriteFile(Qor::Platform::GetGameRoot() + "data/database/t.csv", data, size);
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
