// Arbitrary bytes as a data archive on disk: it is mounted, and every entry its index names is
// opened through the file layer, read whole, read in pieces across the 64 KiB block window and
// sought back and forth. Unscrambling and inflating stay inside the bytes, and an entry never
// costs more memory than its stored bytes can give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/Core/Archive.h"
#include "game/Core/ArchiveIndex.h"
#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QorFuzz::Folder folder("archive");
  QorFuzz::WriteFile(folder.path + "Packages/a.dat", data, size);
  Qor::ResetArchives();
  Qor::CFileCache::Get().Reset();
  if (!Qor::MountArchive(Qor::MakePath(Qor::FolderKind::Packages, "a.dat")) || size < 4) return 0;

  // The names, from the index as the mount read it.
  const uint32_t indexSize = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                             static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  if (indexSize < 8 || indexSize > size) return 0;
  std::vector<uint8_t> index(data + 4, data + indexSize);
  std::vector<std::pair<std::string, Qor::ArchiveEntry>> entries;
  std::vector<std::string> dropped;
  Qor::ReadArchiveIndex(indexSize, index, size, entries, dropped);
  std::vector<uint8_t> buffer(Qor::CFile::kBlockSize + 7);
  for (const auto& [name, entry] : entries) {
    Qor::CFile file;
    if (!file.Open(name)) continue;
    const uint32_t length = file.GetSize();
    file.Read(buffer.data(), 3);
    file.Seek(length / 2);
    while (file.Read(buffer.data(), static_cast<unsigned>(buffer.size())) > 0) {
    }
    file.Seek(1);
    std::string line;
    file.ReadLine(line);
    file.GetData();
  }
  return 0;
}
