// Feeds the archive index reader. The first byte picks the form of the rest: an archive head as
// it lies on disk (size field, scrambled index), or a list of records that is given a correct
// CRC and scrambling first, so that the record reader itself is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/Core/ArchiveIndex.h"
#include "game/Core/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool records = (data[0] & 1) != 0;
  // How much data area the archive pretends to have after its index.
  const uint64_t area = uint64_t {data[1]} << (data[0] >> 3);
  data += 2;
  size -= 2;

  std::vector<uint8_t> index;
  uint32_t indexSize = 0;
  if (!records) {
    if (size < 4) return 0;
    indexSize = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    index.assign(data + 4, data + size);
  } else {
    uint32_t crc = Qor::Crc32Bzip2(data, size);
    for (int i = 0; i < 4; ++i) index.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    index.insert(index.end(), data, data + size);
    indexSize = static_cast<uint32_t>(index.size() + 4);
    Qor::CRandom generator(indexSize);
    for (auto& byte : index) byte ^= static_cast<uint8_t>(generator.NextWord());
  }
  std::vector<std::pair<std::string, Qor::ArchiveEntry>> entries;
  std::vector<std::string> dropped;
  Qor::ReadArchiveIndex(indexSize, index, uint64_t {indexSize} + area, entries, dropped);
  return 0;
}
