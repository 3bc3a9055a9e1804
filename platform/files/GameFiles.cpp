#include "platform/files/GameFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/files/DiskFile.h"
#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

struct Listing {
  struct timespec mtime {};
  struct timespec ctime {};
  // Folded key -> names on disk with that key.
  std::multimap<std::string, std::string> names;
};

// What became of a write whose writer waits for it.
struct WriteOutcome {
  bool done = false;
  bool landed = false;  // the file holds the bytes under its name
};

// A whole-file write still to land: its bytes, the file they go to, and, for a writer that waits
// for it, where its outcome goes.
struct PendingWrite {
  std::string native;
  std::vector<uint8_t> data;
  bool synced = true;
  std::shared_ptr<WriteOutcome> outcome;
};

// A file that has whole-file writes still to land: its folder and its name on disk (with the keys
// a lookup finds that name by, for a file the writes are still to make), how many writes are still
// to come, and the one not yet started that a newer write of the file may replace (none when the
// last one is waited for: its bytes must land as they are).
struct PendingName {
  std::string folder;
  std::string diskName;
  std::vector<std::string> keys;
  size_t count = 0;
  PendingWrite* queued = nullptr;
};

struct State {
  std::mutex mutex;
  // Told whenever a pending write leaves the queue or lands.
  std::condition_variable settled;
  std::string root = "./";
  std::string realRoot;
  std::vector<std::string> protectedFolders;  // real paths, each with a trailing "/"
  std::function<void(const std::string&)> reporter;
  std::map<std::string, Listing> listings;  // native folder -> its listing
  // The native path of a file -> the whole-file writes of that file still to land. Keyed by the
  // file a name resolves to, never by the name as asked: two names that differ only by case may
  // be two files.
  std::map<std::string, PendingName> pendingNames;
  // The writes not yet started, in the order they land.
  std::deque<std::unique_ptr<PendingWrite>> writeQueue;
  size_t readersWaiting = 0;  // lookups waiting for a name's writes to land
  std::atomic<bool> syncedWrites {true};
};

State& GetState() {
  static State state;
  return state;
}

void Report(const std::string& what, const std::string& path) {
  std::function<void(const std::string&)> reporter;
  {
    std::lock_guard lock(GetState().mutex);
    reporter = GetState().reporter;
  }
  if (reporter) reporter(what + ": " + path);
}

std::string RealPath(const std::string& native) {
  char buffer[PATH_MAX];
  if (::realpath(native.c_str(), buffer) == nullptr) return {};
  return buffer;
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The keys a name on disk is compared by: its Shift-JIS form, case-folded. A name that reads
// as UTF-8 may just as well be Shift-JIS bytes that happen to form UTF-8 (half-width katakana
// pairs such as 0xCE 0xBC do), so such a name also answers to its bytes as they are.
std::vector<std::string> DiskNameKeys(const std::string& name) {
  std::vector<std::string> keys;
  std::string raw = FoldCaseCp932(name);
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  if (!ascii && IsValidUtf8(name)) {
    std::string sjis;
    if (Utf8ToCp932(name, sjis)) {
      keys.push_back(FoldCaseCp932(sjis));
      if (keys.back() == raw) return keys;
    }
  }
  keys.push_back(std::move(raw));
  return keys;
}

void AddDiskName(Listing& listing, const std::string& name) {
  for (std::string& key : DiskNameKeys(name)) listing.names.emplace(std::move(key), name);
}

// A native path as a log line names it: the program's logs are Shift-JIS, names on disk UTF-8
// (or Shift-JIS bytes already, which stay as they are).
std::string LoggedName(const std::string& native) {
  bool ascii = std::all_of(native.begin(), native.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  std::string sjis;
  if (!ascii && IsValidUtf8(native) && Utf8ToCp932(native, sjis)) return sjis;
  return native;
}

// The name a new entry gets on disk: UTF-8 of the Shift-JIS text.
std::string NewDiskName(const std::string& component) {
  bool ascii = std::all_of(component.begin(), component.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  return ascii ? component : Cp932ToUtf8(component);
}

// Splits a game path into its components below the game root. False when the path leaves
// the game folder or is absolute elsewhere.
bool SplitGamePath(const std::string& gamePath, const std::string& root, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  // The game root itself, with either separator.
  size_t rootLen = root.size();
  bool underRoot = gamePath.size() + 1 >= rootLen;
  for (size_t i = 0; underRoot && i < rootLen; ++i) {
    if (i == rootLen - 1 && i == gamePath.size()) break;  // the root without its trailing slash
    if (i >= gamePath.size()) {
      underRoot = false;
      break;
    }
    char p = gamePath[i];
    char r = root[i];
    if (!(p == r || (r == '/' && p == '\\'))) underRoot = false;
  }
  if (underRoot) {
    start = std::min(rootLen, gamePath.size());
  } else if (!gamePath.empty() && (IsSeparator(gamePath[0]) || (gamePath.size() >= 2 && gamePath[1] == ':'))) {
    return false;  // absolute elsewhere, or a drive letter
  }
  std::string current;
  auto flush = [&]() -> bool {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
    return true;
  };
  for (size_t i = start; i < gamePath.size(); ++i) {
    char c = gamePath[i];
    if (IsCp932LeadByte(c) && i + 1 < gamePath.size()) {
      current += c;
      current += gamePath[++i];
      continue;
    }
    if (IsSeparator(c)) {
      if (!flush()) return false;
      continue;
    }
    if (c == '\0') break;
    current += c;
  }
  return flush();
}

// True on the thread that lands whole-file writes, which never waits for one.
thread_local bool t_landingWrites = false;

// Which components of a path wait for the whole-file writes still to land on them before they
// are looked up: every one (whatever is asked of a file meets its newest bytes), all but the last
// (a whole-file write, which queues behind its file's earlier writes), or none (a log, which is
// written under its lock and must never wait for the thread that may report into it).
enum class Settle { Every, AllButLast, None };

// Waits until every whole-file write of one file (its native path) has landed, the state's lock
// held (it is let go while waiting). The file's writes go ahead of the other files' writes still
// queued, in their own order, so that only this file is waited for.
void WaitForPendingName(State& state, std::unique_lock<std::mutex>& lock, const std::string& native) {
  if (t_landingWrites) return;
  std::stable_partition(state.writeQueue.begin(), state.writeQueue.end(),
                        [&](const std::unique_ptr<PendingWrite>& write) { return write->native == native; });
  ++state.readersWaiting;
  state.settled.wait(lock, [&] { return state.pendingNames.count(native) == 0; });
  --state.readersWaiting;
}

// Looks one name up in a folder (state mutex held). Returns the name on disk or "". The name is
// matched as the disk will hold it once the writes still to land have landed: a file those writes
// are still to make counts as there. An exact match wins over a case-folded one; otherwise the
// first in byte order (among exact matches too). Every lookup of the program's files passes here:
// a file that whole-file writes have not finished with is looked up once they have (settle), so
// that whatever is asked of a file just written (its bytes, whether it exists, its size, a copy, a
// rename) meets the newest bytes.
std::string FindInFolder(State& state, std::unique_lock<std::mutex>& lock, const std::string& folder,
                         const std::string& component, bool settle = true) {
  // The name the game asks for is always Shift-JIS; a name on disk is either its UTF-8 (the name
  // the program gives a new file) or its bytes as they are. Names are only ever compared in one
  // encoding: an exact name is one of those two spellings byte for byte, never the disk's bytes
  // against the Shift-JIS ones. The keys are the Shift-JIS text's and those the program's own
  // name for it is listed under: a character with two Shift-JIS forms (an NEC and an IBM one)
  // converts back to the other, and the file made under the name must still be found by it.
  const std::string named = NewDiskName(component);
  std::vector<std::string> keys = DiskNameKeys(named);
  if (std::string asked = FoldCaseCp932(component); std::find(keys.begin(), keys.end(), asked) == keys.end()) {
    keys.push_back(std::move(asked));
  }
  auto isKey = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  for (;;) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    Listing& listing = state.listings[folder];
    if (listing.names.empty() || listing.mtime.tv_sec != st.st_mtim.tv_sec ||
        listing.mtime.tv_nsec != st.st_mtim.tv_nsec || listing.ctime.tv_sec != st.st_ctim.tv_sec ||
        listing.ctime.tv_nsec != st.st_ctim.tv_nsec) {
      listing.names.clear();
      listing.mtime = st.st_mtim;
      listing.ctime = st.st_ctim;
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
          std::string name = entry->d_name;
          if (name == "." || name == "..") continue;
          AddDiskName(listing, name);
        }
        ::closedir(dir);
      }
    }
    std::string best;
    bool exact = false;
    auto consider = [&](const std::string& name) {
      const bool same = name == component || name == named;
      if (best.empty() || (same && !exact) || (same == exact && name < best)) {
        best = name;
        exact = same;
      }
    };
    for (const std::string& key : keys) {
      auto [first, last] = listing.names.equal_range(key);
      for (auto it = first; it != last; ++it) consider(it->second);
    }
    for (const auto& [native, pending] : state.pendingNames) {
      if (pending.folder == folder && std::any_of(pending.keys.begin(), pending.keys.end(), isKey)) {
        consider(pending.diskName);
      }
    }
    if (best.empty() || !settle || t_landingWrites || state.pendingNames.count(folder + best) == 0) return best;
    WaitForPendingName(state, lock, folder + best);
  }
}

void ForgetFolder(State& state, const std::string& folder) { state.listings.erase(folder); }

bool IsInsideReal(const std::string& real, const std::string& folderWithSlash) {
  return WithSlash(real).compare(0, folderWithSlash.size(), folderWithSlash) == 0;
}

// Resolves as far as the disk has the path. Returns the index of the first missing component
// (parts.size() when all exist) and the native path of what exists.
size_t ResolvePrefix(State& state, std::unique_lock<std::mutex>& lock, const std::vector<std::string>& parts,
                     std::string& native, Settle settle = Settle::Every) {
  native = state.root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool waits = settle == Settle::Every || (settle == Settle::AllButLast && i + 1 < parts.size());
    std::string name = FindInFolder(state, lock, native, parts[i], waits);
    if (name.empty()) return i;
    native += name;
    if (i + 1 < parts.size()) native += '/';
  }
  return parts.size();
}

EntryKind KindOf(const std::string& native) {
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

}  // namespace

std::string FoldCaseCp932(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if (IsCp932LeadByte(b)) {
      ++i;
      continue;
    }
    if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + ('a' - 'A'));
  }
  return out;
}

void SetGameRoot(const std::string& nativeDir) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.root = WithSlash(nativeDir.empty() ? std::string(".") : nativeDir);
  std::string real = RealPath(state.root);
  state.realRoot = real.empty() ? state.root : WithSlash(real);
  state.listings.clear();
}

const std::string& GetGameRoot() { return GetState().root; }

void ResetGameFiles() {
  FinishPendingWrites();
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.root = "./";
  state.realRoot.clear();
  state.protectedFolders.clear();
  state.reporter = nullptr;
  state.listings.clear();
}

void SetProtectedFolders(const std::vector<std::string>& nativeDirs) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.protectedFolders.clear();
  for (const auto& dir : nativeDirs) {
    std::string real = RealPath(dir);
    state.protectedFolders.push_back(WithSlash(real.empty() ? dir : real));
  }
}

void SetRefusalReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(GetState().mutex);
  GetState().reporter = std::move(reporter);
}

bool IsInsideGameRoot(const std::string& gamePath) {
  std::vector<std::string> parts;
  return SplitGamePath(gamePath, GetState().root, parts);
}

std::optional<std::string> ResolveExisting(const std::string& gamePath, EntryKind* kind) {
  State& state = GetState();
  std::vector<std::string> parts;
  std::string native;
  {
    std::unique_lock lock(state.mutex);
    if (SplitGamePath(gamePath, state.root, parts)) {
      if (ResolvePrefix(state, lock, parts, native) != parts.size()) {
        if (kind) *kind = EntryKind::Missing;
        return std::nullopt;
      }
      EntryKind k = KindOf(native);
      if (kind) *kind = k;
      if (k == EntryKind::Missing) return std::nullopt;
      // A symbolic link may lead anywhere: what is read is what the links lead to, and that
      // must lie inside the game folder too.
      std::string real = RealPath(native);
      if (!real.empty() && IsInsideReal(real, state.realRoot)) {
        // A final link is handed on as its target, so that opening never follows a link.
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return real;
        return native;
      }
    }
  }
  if (kind) *kind = EntryKind::Missing;
  Report("Path outside the game folder refused", gamePath);
  return std::nullopt;
}

EntryKind GetEntryKind(const std::string& gamePath) {
  EntryKind kind = EntryKind::Missing;
  ResolveExisting(gamePath, &kind);
  return kind;
}

namespace {

// ResolveForWrite, waiting for the writes still to land as settle says.
std::optional<std::string> ResolveTarget(const std::string& gamePath, Settle settle) {
  State& state = GetState();
  std::vector<std::string> parts;
  std::string native;
  std::string refusal;
  {
    std::unique_lock lock(state.mutex);
    if (!SplitGamePath(gamePath, state.root, parts) || parts.empty()) {
      refusal = "Path outside the game folder refused";
    } else {
      size_t found = ResolvePrefix(state, lock, parts, native, settle);
      // The folder that will hold the file must exist, lie inside the game folder once
      // links are followed, and not be a protected folder.
      std::string folder = native;
      if (found == parts.size()) {
        auto slash = native.rfind('/');
        folder = native.substr(0, slash + 1);
      }
      std::string realFolder = RealPath(folder);
      if (found + 1 < parts.size()) {
        refusal = "Folder missing for writing";
      } else if (realFolder.empty() || !IsInsideReal(realFolder, state.realRoot)) {
        refusal = "Path outside the game folder refused";
      } else {
        for (const auto& prot : state.protectedFolders) {
          if (IsInsideReal(realFolder, prot)) refusal = "Writing into a program folder refused";
        }
      }
      if (refusal.empty()) {
        if (found == parts.size()) {
          struct stat st {};
          if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) refusal = "Not a file";
        } else {
          native = WithSlash(folder) + NewDiskName(parts.back());
        }
      }
    }
  }
  if (!refusal.empty()) {
    if (refusal != "Folder missing for writing") Report(refusal, gamePath);
    return std::nullopt;
  }
  return native;
}

}  // namespace

std::optional<std::string> ResolveForWrite(const std::string& gamePath) {
  return ResolveTarget(gamePath, Settle::Every);
}

bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& data) {
  data.clear();
  auto native = ResolveExisting(gamePath);
  if (!native) return false;
  CDiskFile file;
  if (!file.Open(*native)) return false;
  try {
    data.resize(static_cast<size_t>(file.GetSize()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  data.resize(file.Read(data.data(), data.size()));
  return true;
}

namespace {

void ForgetFolderOf(const std::string& native) {
  auto slash = native.rfind('/');
  std::lock_guard lock(GetState().mutex);
  ForgetFolder(GetState(), native.substr(0, slash + 1));
}

// What mkostemp replaces with six letters or digits.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

// A write that was killed before its rename leaves its complete temporary file behind: the
// dot, the file's name, a dot and mkostemp's six letters or digits. Only regular files of exactly
// that form, made by this user, are removed; nothing else in the folder is touched.
void RemoveLeftoverTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> leftovers;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTemporarySuffix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view suffix = name.substr(prefix.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
      continue;
    leftovers.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : leftovers) {
    const std::string path = folder + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
  }
}

// Whole-file writes land on a thread of their own, so that a save never waits for the disk (an
// fsync takes a tenth of a second under load). Each lands in the order that survives a power
// cut: a temporary file is written and flushed, renamed over the name, and then the folder that
// holds the new name is flushed; until the rename the name keeps the old bytes whole. The
// program meanwhile looks a file with writes still to land up only once they have landed (see
// FindInFolder), so that it never meets an older file than it wrote. Writes land in the order
// they were made; a write of a file whose last write has not started yet replaces that one's
// bytes, so a game that saves every frame never waits, and the queue of other files is bounded.
// A writer that needs to know what became of its write waits for that write alone.
//
// A failure is reported only once the file's writes are let go: the report goes into the log,
// whose lock may be held by a thread that waits for this file.
class Flusher {
public:
  Flusher() = default;
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;
  ~Flusher() {
    State& state = GetState();
    {
      std::lock_guard lock(state.mutex);
      m_stopping = true;
    }
    state.settled.notify_all();
    // The thread lands every write still queued before it ends.
    if (m_thread.joinable()) m_thread.join();
  }

  // Queues the bytes for the file; with an outcome, the write lands with exactly these bytes and
  // the outcome says what became of it. False (nothing queued) when no thread can land it.
  bool Add(const std::string& native, std::vector<uint8_t> data, std::shared_ptr<WriteOutcome> outcome) {
    State& state = GetState();
    // Told before the write can begin to land.
    WriteObserver observer;
    {
      std::lock_guard lock(state.mutex);
      observer = m_observer;
    }
    if (observer) observer(WriteStep::Queued, native);
    {
      std::unique_lock lock(state.mutex);
      for (;;) {
        auto name = state.pendingNames.find(native);
        if (name != state.pendingNames.end() && name->second.queued != nullptr) {
          PendingWrite* queued = name->second.queued;
          queued->data.swap(data);
          if (outcome) {
            queued->outcome = std::move(outcome);
            name->second.queued = nullptr;
          }
          break;
        }
        if (state.writeQueue.size() < kMaxPendingWrites) {
          // The thread first: a write queued with none to land it would be waited for forever.
          if (!m_thread.joinable()) {
            try {
              m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
              return false;
            }
          }
          PendingName& pending = state.pendingNames[native];
          if (pending.count == 0) {
            const size_t slash = native.rfind('/');
            pending.folder = native.substr(0, slash + 1);
            pending.diskName = native.substr(slash + 1);
            pending.keys = DiskNameKeys(pending.diskName);
          }
          auto write = std::make_unique<PendingWrite>(
              PendingWrite {native, std::move(data), state.syncedWrites.load(), std::move(outcome)});
          pending.queued = write->outcome ? nullptr : write.get();
          ++pending.count;
          state.writeQueue.push_back(std::move(write));
          break;
        }
        // A game that writes many names in a tight loop waits here instead of piling them up.
        ++m_waitingForRoom;
        state.settled.wait(lock);
        --m_waitingForRoom;
      }
    }
    state.settled.notify_all();
    return true;
  }

  // Waits until the outcome is known. Never called on the landing thread.
  bool WaitFor(const WriteOutcome& outcome) {
    State& state = GetState();
    std::unique_lock lock(state.mutex);
    ++m_awaiting;
    state.settled.wait(lock, [&] { return outcome.done; });
    --m_awaiting;
    return outcome.landed;
  }

  // Waits until every write has landed and its failure, if any, has been reported.
  void Finish() {
    State& state = GetState();
    std::unique_lock lock(state.mutex);
    state.settled.wait(lock, [&] { return state.pendingNames.empty() && m_reporting == 0; });
  }

  PendingWriteCounts Counts() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return PendingWriteCounts {state.writeQueue.size(), m_waitingForRoom, state.readersWaiting, m_awaiting};
  }

  void SetFlush(FileFlush flush) {
    std::lock_guard lock(GetState().mutex);
    m_flush = std::move(flush);
  }

  void SetObserver(WriteObserver observer) {
    std::lock_guard lock(GetState().mutex);
    m_observer = std::move(observer);
  }

private:
  struct Landing {
    bool renamed = false;  // the file holds the new bytes under its name
    std::string failure;   // what failed, or ""
  };

  void Run() {
    t_landingWrites = true;
    State& state = GetState();
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.settled.wait(lock, [&] { return m_stopping || !state.writeQueue.empty(); });
      if (state.writeQueue.empty()) return;
      std::unique_ptr<PendingWrite> write = std::move(state.writeQueue.front());
      state.writeQueue.pop_front();
      auto name = state.pendingNames.find(write->native);
      if (name->second.queued == write.get()) name->second.queued = nullptr;
      const FileFlush flush = m_flush;
      const WriteObserver observer = m_observer;
      lock.unlock();
      state.settled.notify_all();
      const Landing landing = Land(*write, flush, observer);
      lock.lock();
      // The rename changed the folder within the listing's time stamp, perhaps.
      ForgetFolder(state, write->native.substr(0, write->native.rfind('/') + 1));
      if (write->outcome) {
        write->outcome->done = true;
        write->outcome->landed = landing.renamed;
      }
      name = state.pendingNames.find(write->native);
      if (--name->second.count == 0) state.pendingNames.erase(name);
      if (!landing.failure.empty()) ++m_reporting;
      lock.unlock();
      state.settled.notify_all();
      if (!landing.failure.empty()) {
        Report(landing.failure, LoggedName(write->native));
        lock.lock();
        --m_reporting;
        lock.unlock();
        state.settled.notify_all();
      }
      lock.lock();
    }
  }

  // Lands one write.
  static Landing Land(const PendingWrite& write, const FileFlush& flush, const WriteObserver& observer) {
    auto note = [&](WriteStep step) {
      if (observer) observer(step, write.native);
    };
    auto sync = [&](int fd) { return flush ? flush(fd) : ::fsync(fd); };
    const size_t slash = write.native.rfind('/');
    const std::string folder = write.native.substr(0, slash + 1);
    const std::string prefix = "." + write.native.substr(slash + 1) + ".";
    RemoveLeftoverTemporaries(folder, prefix);
    std::string temp = folder + prefix + std::string(kTemporarySuffix);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return {false, "Writing a file failed"};
    // A temporary file is private; the file it becomes keeps the permissions of the one it
    // replaces, or those of an ordinary new file.
    struct stat old {};
    const mode_t mode = ::stat(write.native.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, write.data.data(), write.data.size());
    if (written) note(WriteStep::TempWritten);
    const bool flushed = written && (!write.synced || sync(fd) == 0);
    if (flushed && write.synced) note(WriteStep::FileFlushed);
    // A late error of the write is heard before the file takes the name.
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed || ::rename(temp.c_str(), write.native.c_str()) != 0) {
      ::unlink(temp.c_str());
      return {false, written && !flushed ? "Flushing a written file to the disk failed" : "Writing a file failed"};
    }
    note(WriteStep::Renamed);
    if (!write.synced) return {true, {}};
    // The new name lives in the folder: until the folder is on the disk too, a power cut may
    // bring back the old file (or none).
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderFlushed = folderFd >= 0 && sync(folderFd) == 0;
    if (folderFd >= 0) ::close(folderFd);
    if (!folderFlushed) return {true, "Flushing a folder to the disk failed"};
    note(WriteStep::FolderFlushed);
    return {true, {}};
  }

  bool m_stopping = false;
  size_t m_waitingForRoom = 0;
  size_t m_reporting = 0;  // failures of landed writes still being reported
  size_t m_awaiting = 0;   // writers waiting for their own write
  FileFlush m_flush;
  WriteObserver m_observer;
  std::thread m_thread;
};

Flusher& GetFlusher() {
  // The flusher uses the state: made after it, it is gone before it.
  GetState();
  static Flusher flusher;
  return flusher;
}

}  // namespace

namespace {

// Resolves the file and queues the bytes; false (nothing queued) when the path is refused or the
// bytes cannot be held.
bool QueueWholeFile(const std::string& gamePath, const void* data, size_t size, std::shared_ptr<WriteOutcome> outcome) {
  // The file as a write with nothing queued would resolve the name: the name's own earlier
  // writes are queued ahead of this one, not waited for.
  auto native = ResolveTarget(gamePath, Settle::AllButLast);
  if (!native) return false;
  std::vector<uint8_t> bytes;
  try {
    const auto* first = static_cast<const uint8_t*>(data);
    bytes.assign(first, first + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return GetFlusher().Add(*native, std::move(bytes), std::move(outcome));
}

}  // namespace

bool WriteWholeFileAtomic(const std::string& gamePath, const void* data, size_t size) {
  return QueueWholeFile(gamePath, data, size, nullptr);
}

bool WriteWholeFileAndWait(const std::string& gamePath, const void* data, size_t size) {
  auto outcome = std::make_shared<WriteOutcome>();
  return QueueWholeFile(gamePath, data, size, outcome) && GetFlusher().WaitFor(*outcome);
}

bool OpenAppendingFile(const std::string& gamePath, WriteOpen mode, CAppendingFile& file) {
  file.Close();
  // A log is written under its own lock, and whatever fails as a write lands is reported into
  // the log: it never waits for the writes still to land on its name.
  auto native = ResolveTarget(gamePath, Settle::None);
  if (!native || !file.Open(*native, mode)) return false;
  ForgetFolderOf(*native);
  return true;
}

bool CreateDirectories(const std::string& gamePath) {
  State& state = GetState();
  std::vector<std::string> parts;
  bool inside;
  {
    std::lock_guard lock(state.mutex);
    inside = SplitGamePath(gamePath, state.root, parts);
  }
  if (!inside) {
    Report("Path outside the game folder refused", gamePath);
    return false;
  }
  std::string native = state.root;
  for (const auto& part : parts) {
    std::string name;
    {
      std::unique_lock lock(state.mutex);
      name = FindInFolder(state, lock, native, part);
    }
    if (name.empty()) {
      std::string realFolder = RealPath(native);
      if (realFolder.empty() || !IsInsideReal(realFolder, state.realRoot)) {
        Report("Path outside the game folder refused", gamePath);
        return false;
      }
      for (const auto& prot : state.protectedFolders) {
        if (IsInsideReal(realFolder, prot)) {
          Report("Writing into a program folder refused", gamePath);
          return false;
        }
      }
      name = NewDiskName(part);
      if (::mkdir((native + name).c_str(), 0755) != 0 && errno != EEXIST) return false;
      std::lock_guard lock(state.mutex);
      ForgetFolder(state, native);
    }
    native += name;
    if (KindOf(native) != EntryKind::Directory) return false;
    native += '/';
  }
  return true;
}

bool IsReadOnlyFile(const std::string& gamePath) {
  auto native = ResolveExisting(gamePath);
  if (!native) return false;
  struct stat st {};
  return ::stat(native->c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool DeleteGameFile(const std::string& gamePath) {
  auto native = ResolveForWrite(gamePath);
  if (!native) return false;
  struct stat st {};
  if (::lstat(native->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  bool ok = ::unlink(native->c_str()) == 0;
  ForgetFolderOf(*native);
  return ok;
}

bool MoveGameFile(const std::string& fromGamePath, const std::string& toGamePath) {
  auto from = ResolveForWrite(fromGamePath);
  auto to = ResolveForWrite(toGamePath);
  if (!from || !to) return false;
  struct stat st {};
  if (::lstat(from->c_str(), &st) != 0) return false;
  // As the Windows call does, an existing destination is refused instead of replaced.
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) != 0) return false;
  ForgetFolderOf(*from);
  ForgetFolderOf(*to);
  return true;
}

bool CopyGameFile(const std::string& fromGamePath, const std::string& toGamePath, bool failIfExists) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(fromGamePath, data)) return false;
  auto to = ResolveForWrite(toGamePath);
  if (!to) return false;
  if (failIfExists && KindOf(*to) != EntryKind::Missing) return false;
  // The caller reads the result: it is what became of the copy, not that it was queued.
  return WriteWholeFileAndWait(toGamePath, data.data(), data.size());
}

void SetSyncedWrites(bool synced) { GetState().syncedWrites.store(synced); }

void FinishPendingWrites() { GetFlusher().Finish(); }

PendingWriteCounts GetPendingWriteCounts() { return GetFlusher().Counts(); }

void SetFileFlush(FileFlush flush) { GetFlusher().SetFlush(std::move(flush)); }

void SetWriteObserver(WriteObserver observer) { GetFlusher().SetObserver(std::move(observer)); }

void FlushDirectoryCache() {
  std::lock_guard lock(GetState().mutex);
  GetState().listings.clear();
}

}  // namespace Qor::Platform
