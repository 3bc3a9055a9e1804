/*
 * Serves the content cache through one function-local static instance; every member takes the same
 * recursive lock, so a Find and an Insert from two openers never interleave. A process-state entry
 * empties it and restores the default limit.
 */
#include "game/Core/FileCache.h"

#include "game/Core/ProcessState.h"

namespace Qor {

namespace {
void ResetFileCache() { CFileCache::Get().Reset(); }
const ProcessStateEntry kFileCacheEntry{"file-content cache", &ResetFileCache};
}  // namespace

CFileCache& CFileCache::Get() {
  static CFileCache cache;
  return cache;
}

FileBuffer CFileCache::Find(const std::string& key) {
  QorAutoLock lock(m_lock);
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second;
}

FileBuffer CFileCache::Insert(const std::string& key, FileBuffer buffer) {
  QorAutoLock lock(m_lock);
  // The first opener's buffer wins and the total is not touched.
  if (auto it = m_entries.find(key); it != m_entries.end()) return it->second;
  m_total += buffer->size();
  // The new buffer is not yet in the map, so it is never evicted itself; with limit 100 and total
  // 90, adding 30 removes smallest-key entries until the total is at most 100.
  while (m_total > m_limit && !m_entries.empty()) {
    auto first = m_entries.begin();
    m_total -= first->second->size();
    m_entries.erase(first);
  }
  m_entries.emplace(key, buffer);
  return buffer;
}

void CFileCache::SetLimit(uint32_t limit) {
  QorAutoLock lock(m_lock);
  m_limit = limit;
}

uint32_t CFileCache::GetLimit() {
  QorAutoLock lock(m_lock);
  return m_limit;
}

uint64_t CFileCache::GetTotal() {
  QorAutoLock lock(m_lock);
  return m_total;
}

std::vector<std::string> CFileCache::GetKeys() {
  QorAutoLock lock(m_lock);
  std::vector<std::string> keys;
  for (const auto& entry : m_entries) keys.push_back(entry.first);
  return keys;
}

void CFileCache::Reset() {
  QorAutoLock lock(m_lock);
  m_entries.clear();
  m_total = 0;
  m_limit = kDefaultLimit;
}

}  // namespace Qor
