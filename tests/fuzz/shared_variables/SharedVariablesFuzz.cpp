// Arbitrary bytes as a shared variable file: the first byte picks the ranges that are shared,
// the rest is the file. Reading stays inside the bytes and makes no huge allocation; the values
// are swapped into the global block and back, and the file is written back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/SubSystem/script/variables/SharedVariableFile.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("shared");
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  QorFuzz::WriteFile(folder.path + "shared.dat", data + 1, size - 1);
  CVelVariable globals({8, 8, 8, 0, 4, 4, 4}, {});
  std::array<int32_t, SharedVariableFile::KIND_COUNT> starts {};
  for (int kind = 0; kind < SharedVariableFile::KIND_COUNT; ++kind) {
    starts[static_cast<size_t>(kind)] = (pick >> kind & 1) ? kind % 3 : -1;
  }
  const int32_t count = 1 + (pick >> 6);
  SharedVariableFile file("shared.dat", starts, count, true, &globals);
  file.Close(&globals);
  return 0;
}
