// Arbitrary sequences of the game's file operations on a few names that differ only by case (a
// folder made on Linux may hold A.sav and a.sav), in folders that do too, while writes are still
// to land: queued writes, awaited writes, reads, copies, moves, deletes, files made behind the
// program's back and waits for the queue. What must hold whatever the order:
// - a read right after a write of the same name meets the written bytes (the lookup waits for
//   the file the name resolves to, and the write landed there);
// - an awaited write that says it landed left its bytes in the file its name resolves to, and a
//   copy that says it landed left the source's bytes there;
// - nothing resolves outside the game folder, and once the queue is empty no temporary is left.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/GameFiles.h"

namespace {

using namespace Qor::Platform;

// Names of four files in two folders that differ only by case, and one more file: each case of
// a name resolves to one of them, or makes a new file.
constexpr const char* kNames[] = {"a.sav",      "A.sav",      "A.SAV",      "b.sav",          "sub\\a.sav",
                                  "SUB\\A.sav", "Sub\\a.SAV", "sub\\b.sav", "\x83\x41.sav",   "\x83\x41.SAV",
                                  "new.sav",    "NEW.sav"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// Files made behind the program's back (native names).
constexpr const char* kDiskNames[] = {"a.sav", "A.sav", "sub/A.sav", "SUB/a.sav", "sub/a.sav", "b.sav"};

struct Scratch {
  Scratch() {
    std::string pattern = "/tmp/qor_fuzz_writes_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) root = pattern + "/";
    SetGameRoot(root);
    SetSyncedWrites(false);
  }
  ~Scratch() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  // An empty game folder with the two folders "sub" and "SUB".
  void Clear() const {
    FinishPendingWrites();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    ::mkdir((root + "sub").c_str(), 0755);
    ::mkdir((root + "SUB").c_str(), 0755);
    FlushDirectoryCache();
  }
  std::string root;
};

std::string OnDisk(const std::string& native) {
  std::ifstream file(native, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckInside(const std::optional<std::string>& native, const std::string& root) {
  if (native) Check(native->compare(0, root.size(), root) == 0);
}

void CheckNoTemporaries(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    Check(entry.path().filename().string().front() != '.');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  scratch.Clear();
  const std::string& root = scratch.root;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  // The write just made, checked by a read of the same name that comes next.
  std::optional<std::pair<std::string, std::string>> justWritten;
  while (at < size) {
    const uint8_t op = next() % 8;
    const std::string name = kNames[next() % kNameCount];
    const std::string bytes(next() % 6, static_cast<char>('0' + at % 10));
    std::optional<std::pair<std::string, std::string>> written;
    switch (op) {
      case 0:
        if (WriteWholeFileAtomic(name, bytes.data(), bytes.size())) written.emplace(name, bytes);
        break;
      case 1:
        if (WriteWholeFileAndWait(name, bytes.data(), bytes.size())) {
          // Nothing else of this file is still to land: its bytes are on the disk now.
          const auto native = ResolveExisting(name);
          Check(native.has_value());
          Check(OnDisk(*native) == bytes);
          written.emplace(name, bytes);
        }
        break;
      case 2: {
        std::vector<uint8_t> read;
        const bool found = ReadWholeFile(name, read);
        if (justWritten && justWritten->first == name) {
          Check(found);
          Check(std::string(read.begin(), read.end()) == justWritten->second);
          written = justWritten;
        }
        break;
      }
      case 3: {
        const std::string to = kNames[next() % kNameCount];
        std::vector<uint8_t> source;
        const bool readable = ReadWholeFile(name, source);
        if (CopyGameFile(name, to, next() % 2 == 0)) {
          Check(readable);
          const auto native = ResolveExisting(to);
          Check(native.has_value());
          Check(OnDisk(*native) == std::string(source.begin(), source.end()));
        }
        break;
      }
      case 4:
        MoveGameFile(name, kNames[next() % kNameCount]);
        break;
      case 5:
        DeleteGameFile(name);
        break;
      case 6: {
        const std::string disk = root + kDiskNames[next() % (sizeof kDiskNames / sizeof kDiskNames[0])];
        std::ofstream(disk, std::ios::binary) << bytes;
        break;
      }
      default:
        FinishPendingWrites();
        CheckNoTemporaries(root);
        for (const char* each : kNames) {
          CheckInside(ResolveExisting(each), root);
          CheckInside(ResolveForWrite(each), root);
        }
        break;
    }
    justWritten = written;
  }
  FinishPendingWrites();
  CheckNoTemporaries(root);
  return 0;
}
