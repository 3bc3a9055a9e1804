// Data archives in the "Packages" folder. Mounting reads an archive's index; from then on
// every CFile::Open and CFile::Exists looks a name up among the mounted entries (by its
// lower-cased archive key) before the disk. A later archive's entry replaces an earlier one of
// the same name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Qor {

struct ArchiveEntry {
  uint32_t storedSize = 0;        // bytes in the data area
  uint32_t uncompressedSize = 0;  // bytes of the content
  uint32_t offset = 0;            // from the end of the index
  bool plain = true;              // stored as it is, else zlib-compressed
  uint32_t keySeed = 0;           // seed of the entry's scrambling key
  uint32_t indexSize = 0;         // the archive's index size (its data area begins there)
  std::string archivePath;        // absolute path of the archive file
};

// Mounts one archive (an absolute path, or one relative to the data root). False when the
// file is missing or its index is damaged; the archive then adds nothing.
bool MountArchive(const std::string& path);

// True once a mount was attempted (whether or not it succeeded).
bool AreArchivesEnabled();

// The entry of a lower-cased archive key, while archives are enabled.
std::optional<ArchiveEntry> FindArchiveEntry(const std::string& key);

// Forgets every mounted archive and disables archives (for tests).
void ResetArchives();

}  // namespace Qor
