/*
 * Checks and parses a data archive's index. The bytes are unscrambled with a generator seeded by
 * the index size, the first four are checked as a CRC-32/BZIP2 of the rest, and then the records
 * are walked in order. A record that overruns the index rejects the whole index, while an entry
 * whose data lies outside the archive or is implausibly large is only dropped.
 */
#include "game/Core/ArchiveIndex.h"

#include <array>

#include "game/Core/Random.h"

namespace Qor {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    // The polynomial is folded in whenever the top bit shifts out, which gives the
    // most-significant-bit-first form with no reflection.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Name, then stored size, uncompressed size, offset (4 bytes each), storage (1), key seed (4).
constexpr size_t kRecordTail = 17;

}  // namespace

uint32_t Crc32Bzip2(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFF];
  return ~crc;
}

ArchiveIndexResult ReadArchiveIndex(uint32_t indexSize, std::vector<uint8_t>& index, uint64_t archiveSize,
                                    std::vector<std::pair<std::string, ArchiveEntry>>& entries,
                                    std::vector<std::string>& dropped) {
  entries.clear();
  dropped.clear();
  if (indexSize < 8 || indexSize > archiveSize || index.size() != indexSize - 4u) return ArchiveIndexResult::BadSize;

  CRandom generator(indexSize);
  // Only the low byte of each word is used, taken in index order.
  for (auto& byte : index) byte ^= static_cast<uint8_t>(generator.NextWord());

  const size_t end = index.size();
  if (Crc32Bzip2(index.data() + 4, end - 4) != ReadU32(index.data())) return ArchiveIndexResult::BadCrc;

  size_t pos = 4;
  while (pos < end) {
    size_t nul = pos;
    while (nul < end && index[nul] != 0) ++nul;
    // A record needs its NUL and 17 bytes after it; on failure both lists are cleared, so the
    // caller never gets a partial list.
    if (nul >= end || end - nul - 1 < kRecordTail) {
      entries.clear();
      dropped.clear();
      return ArchiveIndexResult::BadRecord;
    }
    std::string name(reinterpret_cast<const char*>(index.data() + pos), nul - pos);
    const uint8_t* tail = index.data() + nul + 1;
    ArchiveEntry entry;
    entry.storedSize = ReadU32(tail);
    entry.uncompressedSize = ReadU32(tail + 4);
    entry.offset = ReadU32(tail + 8);
    entry.plain = tail[12] == 1;
    entry.keySeed = ReadU32(tail + 13);
    entry.indexSize = indexSize;
    pos = nul + 1 + kRecordTail;

    // 64-bit sum, so three large 32-bit values cannot wrap into a small end that passes the fit
    // check.
    uint64_t dataEnd = uint64_t {indexSize} + entry.offset + entry.storedSize;
    bool fits = dataEnd <= archiveSize;
    bool plausible = entry.plain || uint64_t {entry.uncompressedSize} <= uint64_t {entry.storedSize} * kMaxInflateRatio;
    if (fits && plausible) {
      entries.emplace_back(std::move(name), std::move(entry));
    } else {
      dropped.push_back(std::move(name));
    }
  }
  return ArchiveIndexResult::Ok;
}

}  // namespace Qor
