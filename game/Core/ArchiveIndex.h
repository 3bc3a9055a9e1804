// The index of a data archive. The file begins with N, the index size in bytes (these four
// included); the N - 4 bytes after it are scrambled with the low bytes of a Mersenne Twister
// seeded with N. Unscrambled, the index holds a CRC-32/BZIP2 of its records and then the
// records, each a NUL-terminated name followed by the stored size, the uncompressed size, the
// offset from the end of the index, the storage byte (1 plain, else zlib) and the key seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/Core/Archive.h"

namespace Qor {

// CRC-32/BZIP2: polynomial 0x04C11DB7 most significant bit first, initial value 0xFFFFFFFF,
// no reflection, final complement.
uint32_t Crc32Bzip2(const uint8_t* data, size_t size);

enum class ArchiveIndexResult {
  Ok,
  BadSize,    // N below 8 or past the end of the archive
  BadCrc,     // the records do not match their CRC
  BadRecord,  // a record runs past the end of the index
};

// Zlib cannot expand data by more than this factor: a larger uncompressed size is damage.
inline constexpr uint64_t kMaxInflateRatio = 1032;

// Unscrambles index (the N - 4 bytes that follow the size field) in place and reads its
// records. Entries whose stored bytes lie past the archive's end, or whose uncompressed size
// is more than zlib can make of their stored size, are left out and counted in dropped.
// Names are returned as stored; the caller keys them.
ArchiveIndexResult ReadArchiveIndex(uint32_t indexSize, std::vector<uint8_t>& index, uint64_t archiveSize,
                                    std::vector<std::pair<std::string, ArchiveEntry>>& entries,
                                    std::vector<std::string>& dropped);

}  // namespace Qor
