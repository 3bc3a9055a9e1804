/*
 * Keeps one process-wide table of mounted archive entries behind a shared mutex. MountArchive
 * resolves the file, reads its size field and index, hands them to ReadArchiveIndex, and only on
 * success writes the entries under an exclusive lock. FindArchiveEntry reads under a shared lock
 * and returns a copy. The atomic enabled flag lets a lookup return early without locking while
 * archives are off.
 */
#include "game/Core/Archive.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "game/Core/ArchiveIndex.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/ProcessState.h"
#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"

namespace Qor {
namespace {

struct MountedArchives {
  std::shared_mutex mutex;
  std::atomic<bool> enabled {false};
  // Lower-cased entry name -> entry; a later archive replaces an earlier entry.
  std::unordered_map<std::string, ArchiveEntry> entries;
};

MountedArchives& GetMounted() {
  static MountedArchives mounted;
  return mounted;
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool MountArchive(const std::string& path) {
  // Without a data root, the game root becomes it on the first mount, so a relative path has a
  // base.
  if (GetDataRoot().empty()) SetDataRoot(Platform::GetGameRoot());
  MountedArchives& mounted = GetMounted();
  // Set before any check, so a missing or damaged archive still turns archive lookups on.
  mounted.enabled = true;

  std::string absolute = path;
  MakeAbsolutePath(absolute);
  Platform::EntryKind kind = Platform::EntryKind::Missing;
  auto native = Platform::ResolveExisting(absolute, &kind);
  Platform::CDiskFile file;
  if (!native || kind != Platform::EntryKind::File || !file.Open(*native)) return false;

  // The index size is checked against the archive's size before anything is allocated.
  uint64_t archiveSize = file.GetSize();
  uint8_t head[4];
  if (file.Read(head, 4) != 4) {
    DebugPrintf("Damaged data archive: %s\n", absolute.c_str());
    return false;
  }
  uint32_t indexSize = ReadU32(head);
  std::vector<uint8_t> index;
  std::vector<std::pair<std::string, ArchiveEntry>> entries;
  std::vector<std::string> dropped;
  ArchiveIndexResult result = ArchiveIndexResult::BadSize;
  // At least 8 leaves room for the size field and the CRC, and the upper bound stops a damaged
  // header from making resize ask for more than the file holds; an indexSize of 20 reads 16 more
  // bytes.
  if (indexSize >= 8 && indexSize <= archiveSize) {
    index.resize(indexSize - 4u);
    if (file.Read(index.data(), index.size()) == index.size()) {
      result = ReadArchiveIndex(indexSize, index, archiveSize, entries, dropped);
    }
  }
  file.Close();
  if (result != ArchiveIndexResult::Ok) {
    DebugPrintf("Damaged data archive: %s\n", absolute.c_str());
    return false;
  }
  for (const auto& name : dropped) DebugPrintf("Damaged archive entry skipped: %s\n", name.c_str());

  std::unique_lock lock(mounted.mutex);
  for (auto& [name, entry] : entries) {
    // Each entry records its own archive, so a name replaced by a later mount is read from that
    // later file.
    entry.archivePath = absolute;
    mounted.entries.insert_or_assign(ToLower(name), std::move(entry));
  }
  return true;
}

bool AreArchivesEnabled() { return GetMounted().enabled; }

std::optional<ArchiveEntry> FindArchiveEntry(const std::string& key) {
  MountedArchives& mounted = GetMounted();
  if (!mounted.enabled) return std::nullopt;
  std::shared_lock lock(mounted.mutex);
  auto it = mounted.entries.find(key);
  if (it == mounted.entries.end()) return std::nullopt;
  return it->second;
}

namespace {
const ProcessStateEntry kArchivesEntry{"mounted archives", &ResetArchives};
}  // namespace

void ResetArchives() {
  MountedArchives& mounted = GetMounted();
  std::unique_lock lock(mounted.mutex);
  mounted.entries.clear();
  mounted.enabled = false;
}

}  // namespace Qor
