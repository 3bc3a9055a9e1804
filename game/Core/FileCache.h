// The process-wide file-content cache: small files of the cached types, keyed by their
// absolute path (byte for byte, not lower-cased), shared by every open CFile of the same
// content. The limit bounds the bytes held; when an admission would pass it, entries leave in
// the order of their keys (the smallest first), not by age. An evicted buffer stays alive
// while an open file still shares it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/CriticalSection.h"

namespace Qor {

using FileBuffer = std::shared_ptr<const std::vector<uint8_t>>;

class CFileCache {
public:
  static constexpr uint32_t kDefaultLimit = 64000000;

  static CFileCache& Get();

  // The cached buffer of a key, or null.
  FileBuffer Find(const std::string& key);

  // Admission and insertion in one locked step: when another opener inserted the key
  // meanwhile, its buffer is returned and nothing changes; otherwise the size is added to the
  // total, entries are evicted in key order while the total exceeds the limit, and the buffer
  // is inserted. The caller admits only sizes below the limit.
  FileBuffer Insert(const std::string& key, FileBuffer buffer);

  void SetLimit(uint32_t limit);
  uint32_t GetLimit();
  uint64_t GetTotal();
  std::vector<std::string> GetKeys();
  // Empties the cache and restores the default limit (for tests).
  void Reset();

private:
  CFileCache() = default;

  CCriticalSection m_lock;
  std::map<std::string, FileBuffer> m_entries;
  uint64_t m_total = 0;
  uint32_t m_limit = kDefaultLimit;
};

}  // namespace Qor
