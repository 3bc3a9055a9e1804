/*
 * Packs entries into an archive. Add records each entry with a seed derived from its position, and
 * Build assembles the file: a 4-byte little-endian index size, then the index (CRC of the records,
 * then the records) scrambled by a generator seeded with that size, then the data area of
 * scrambled entry bytes. Override fields replace computed values as they are written.
 */
#include "tests/support/ArchivePacker.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace QorTest {
namespace {

// Little-endian: v = 0x01020304 gives the bytes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::vector<uint8_t> out(size);
  // Writes into a worst-case sized buffer, then shrinks it to the compressed length; failure
  // throws.
  if (compress2(out.data(), &size, content.data(), static_cast<uLong>(content.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}

}  // namespace

uint32_t Crc32Bzip2Reference(const uint8_t* data, size_t size) {
  // Processes each byte most significant bit first, starting from all ones and inverting the
  // result.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
  }
  return ~crc;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  std::minstd_rand generator(seed);
  // Shifting by 7 keeps bits 7 to 14 of each output rather than its lowest eight.
  for (auto& b : out) b = static_cast<uint8_t>(generator() >> 7);
  return out;
}

PackedEntry& ArchivePacker::Add(const std::string& name, const std::vector<uint8_t>& content, bool compressed) {
  PackedEntry entry;
  entry.name = name;
  entry.content = content;
  entry.compressed = compressed;
  // Entry n, counting from 1, gets the constant times n, wrapping modulo 2^32. The returned
  // reference lasts only until a later Add reallocates the vector.
  entry.keySeed = 0x9E3779B9u * static_cast<uint32_t>(entries.size() + 1);
  entries.push_back(std::move(entry));
  return entries.back();
}

PackedEntry& ArchivePacker::Add(const std::string& name, const std::string& content, bool compressed) {
  return Add(name, std::vector<uint8_t>(content.begin(), content.end()), compressed);
}

std::vector<uint8_t> ArchivePacker::Build() const {
  // The data area: each entry's stored bytes, scrambled with its key.
  std::vector<uint8_t> area;
  std::vector<uint8_t> records;
  for (const auto& entry : entries) {
    std::vector<uint8_t> stored = entry.storedBytes ? *entry.storedBytes
                                  : entry.compressed ? Deflate(entry.content)
                                                     : entry.content;
    std::mt19937 keyGenerator(entry.keySeed);
    uint32_t key[16];
    for (auto& word : key) word = static_cast<uint32_t>(keyGenerator());
    // Byte k is XORed with byte k % 4 of key word (k / 4) % 16, so the key repeats every 64 bytes;
    // for example, byte 5 uses bits 8 to 15 of word 1.
    for (size_t k = 0; k < stored.size(); ++k) stored[k] ^= static_cast<uint8_t>(key[(k / 4) % 16] >> (8 * (k % 4)));
    auto offset = static_cast<uint32_t>(area.size());
    area.insert(area.end(), stored.begin(), stored.end());

    records.insert(records.end(), entry.name.begin(), entry.name.end());
    records.push_back(0);
    PutU32(records, entry.storedSize.value_or(static_cast<uint32_t>(stored.size())));
    PutU32(records, entry.uncompressedSize.value_or(static_cast<uint32_t>(entry.content.size())));
    // Offsets count from the start of the data area, not from the start of the file.
    PutU32(records, entry.offset.value_or(offset));
    records.push_back(entry.storage.value_or(entry.compressed ? 0 : 1));
    PutU32(records, entry.keySeed);
  }
  records.insert(records.end(), trailingRecordBytes.begin(), trailingRecordBytes.end());

  std::vector<uint8_t> index;
  // The CRC covers the records, trailing damage bytes included, and is taken before scrambling.
  uint32_t crc = Crc32Bzip2Reference(records.data(), records.size());
  PutU32(index, badCrc ? ~crc : crc);
  index.insert(index.end(), records.begin(), records.end());

  // The size includes the 4-byte prefix and seeds the index scramble, so indexSizeOverride changes
  // only the written prefix, not the scrambling.
  auto indexSize = static_cast<uint32_t>(index.size() + 4);
  std::mt19937 indexGenerator(indexSize);
  for (auto& b : index) b ^= static_cast<uint8_t>(indexGenerator());

  uint32_t written = indexSizeOverride.value_or(indexSize);
  std::vector<uint8_t> out(4 + index.size() + area.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(written >> (8 * i));
  std::copy(index.begin(), index.end(), out.begin() + 4);
  std::copy(area.begin(), area.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(index.size()));
  return out;
}

}  // namespace QorTest
