// Writes data archives for tests and tools: an index of named entries, scrambled and guarded
// by a CRC-32/BZIP2, then each entry's bytes scrambled with its own key, stored plain or
// zlib-compressed. Built from the archive layout alone (the reference Mersenne Twister of the
// standard library, a bitwise CRC, zlib's compress), so it checks the program's reader
// independently. Every field can be overridden to make damaged archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QorTest {

struct PackedEntry {
  std::string name;               // as stored (any case, backslash separators)
  std::vector<uint8_t> content;   // what a reader gets back
  bool compressed = false;
  uint32_t keySeed = 0;
  // Overrides for damaged archives (the written record then lies about the entry).
  std::optional<uint32_t> storedSize;
  std::optional<uint32_t> uncompressedSize;
  std::optional<uint32_t> offset;
  std::optional<std::vector<uint8_t>> storedBytes;  // replaces the (compressed) content before scrambling
  std::optional<uint8_t> storage;
};

class ArchivePacker {
public:
  // Adds an entry; the key seed defaults to a value derived from the entry number.
  PackedEntry& Add(const std::string& name, const std::vector<uint8_t>& content, bool compressed = false);
  PackedEntry& Add(const std::string& name, const std::string& content, bool compressed = false);

  // The archive's bytes.
  std::vector<uint8_t> Build() const;

  // Damage: a wrong CRC; a different index size written at offset 0; bytes added to the
  // records after the last one (which then run past the index's end as a partial record).
  bool badCrc = false;
  std::optional<uint32_t> indexSizeOverride;
  std::vector<uint8_t> trailingRecordBytes;

  std::vector<PackedEntry> entries;
};

// CRC-32/BZIP2, bit by bit.
uint32_t Crc32Bzip2Reference(const uint8_t* data, size_t size);

// Deterministic content of a given length (a byte pattern that never repeats with a short period).
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);

}  // namespace QorTest
