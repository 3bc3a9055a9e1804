// Arbitrary sequences of the game's file operations on a few names that differ only by case (a
// folder made on Linux may hold A.sav and a.sav, or their Japanese kin in UTF-8 or Shift-JIS
// bytes), in folders that do too, while writes are still to land: queued writes, awaited writes,
// reads, copies, moves, deletes, files made behind the program's back and waits for the queue.
// What must hold whatever the order:
// - a read right after a write of the same name meets the written bytes (the lookup waits for
//   the file the name resolves to, and the write landed there);
// - an awaited write that says it landed left its bytes in the file its name resolves to, and a
//   copy that says it landed left the source's bytes there;
// - once the queue is empty, a name that the disk holds spelt exactly (its Shift-JIS bytes or
//   their UTF-8) resolves to that spelling;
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
#include "platform/text/Cp932.h"

namespace {

using namespace Qor::Platform;

// Names of four files in two folders that differ only by case, one more file, two Japanese pairs
// that differ only by case ("\x82\xA0" a hiragana, "\x83\x5C" a katakana whose second byte is a
// backslash) and a sign whose UTF-8 converts back to another Shift-JIS form ("\x87\x90"): each
// case of a name resolves to one of them, or makes a new file ("\x41" is "A", "\x61" is "a"). The
// Japanese ones come last, so that the seeds keep naming the names they were written for.
constexpr const char* kNames[] = {"a.sav",
                                  "A.sav",
                                  "A.SAV",
                                  "b.sav",
                                  "sub\\a.sav",
                                  "SUB\\A.sav",
                                  "Sub\\a.SAV",
                                  "sub\\b.sav",
                                  "\x83\x41.sav",
                                  "\x83\x41.SAV",
                                  "new.sav",
                                  "NEW.sav",
                                  "\x82\xA0\x41.sav",
                                  "\x82\xA0\x61.sav",
                                  "\x83\x5C\x41.sav",
                                  "\x83\x5C\x61.sav",
                                  "\x87\x90.sav"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// Files made behind the program's back (native names): the Japanese ones in UTF-8, and one in
// Shift-JIS bytes.
constexpr const char* kDiskNames[] = {"a.sav",
                                      "A.sav",
                                      "sub/A.sav",
                                      "SUB/a.sav",
                                      "sub/a.sav",
                                      "b.sav",
                                      "\xE3\x81\x82\x41.sav",
                                      "\xE3\x81\x82\x61.sav",
                                      "\x82\xA0\x61.sav",
                                      "\xE3\x82\xBD\x41.sav",
                                      "\xE3\x82\xBD\x61.sav"};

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

// The native paths that spell a name exactly: its Shift-JIS bytes and their UTF-8, component by
// component (a backslash that is the second byte of a character separates nothing).
std::vector<std::string> ExactSpellings(const std::string& root, const std::string& name) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsCp932LeadByte(name[i]) && i + 1 < name.size()) {
      parts.back() += name.substr(i++, 2);
    } else if (name[i] == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += name[i];
    }
  }
  std::string raw = root;
  std::string utf8 = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    raw += (i == 0 ? "" : "/") + parts[i];
    utf8 += (i == 0 ? "" : "/") + Cp932ToUtf8(parts[i]);
  }
  return {raw, utf8};
}

void CheckExactSpellingWins(const std::string& root, const char* name) {
  const auto native = ResolveExisting(name);
  bool spelt = false;
  bool resolvedToOne = false;
  for (const std::string& spelling : ExactSpellings(root, name)) {
    struct stat st {};
    if (::lstat(spelling.c_str(), &st) != 0) continue;
    spelt = true;
    resolvedToOne = resolvedToOne || (native && *native == spelling);
  }
  Check(!spelt || resolvedToOne);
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
          CheckExactSpellingWins(root, each);
        }
        break;
    }
    justWritten = written;
  }
  FinishPendingWrites();
  CheckNoTemporaries(root);
  return 0;
}
