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
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "platform/files/DiskFile.h"
#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

struct Listing {
  struct timespec mtime {};
  struct timespec ctime {};
  // Folded key -> names on disk with that key, in byte order.
  std::multimap<std::string, std::string> names;
};

struct State {
  std::mutex mutex;
  std::string root = "./";
  std::string realRoot;
  std::vector<std::string> protectedFolders;  // real paths, each with a trailing "/"
  std::function<void(const std::string&)> reporter;
  std::map<std::string, Listing> listings;  // native folder -> its listing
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

// The key a name on disk is compared by: its Shift-JIS form, case-folded. A name that reads
// as UTF-8 may just as well be Shift-JIS bytes that happen to form UTF-8 (half-width katakana
// pairs such as 0xCE 0xBC do), so such a name also answers to its bytes as they are.
void AddDiskName(Listing& listing, const std::string& name) {
  std::string raw = FoldCaseCp932(name);
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  if (!ascii && IsValidUtf8(name)) {
    std::string sjis;
    if (Utf8ToCp932(name, sjis)) {
      std::string converted = FoldCaseCp932(sjis);
      listing.names.emplace(converted, name);
      if (converted == raw) return;
    }
  }
  listing.names.emplace(raw, name);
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

// Looks one name up in a folder (state mutex held). Returns the name on disk or "".
std::string FindInFolder(State& state, const std::string& folder, const std::string& component) {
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
  // The name the game asks for is always Shift-JIS.
  std::string key = FoldCaseCp932(component);
  auto [first, last] = listing.names.equal_range(key);
  if (first == last) return {};
  // An exact match wins over a case-folded one; otherwise the first in byte order.
  std::string best;
  for (auto it = first; it != last; ++it) {
    if (it->second == component) return it->second;
    if (best.empty() || it->second < best) best = it->second;
  }
  return best;
}

void ForgetFolder(State& state, const std::string& folder) { state.listings.erase(folder); }

bool IsInsideReal(const std::string& real, const std::string& folderWithSlash) {
  return WithSlash(real).compare(0, folderWithSlash.size(), folderWithSlash) == 0;
}

// Resolves as far as the disk has the path. Returns the index of the first missing component
// (parts.size() when all exist) and the native path of what exists.
size_t ResolvePrefix(State& state, const std::vector<std::string>& parts, std::string& native) {
  native = state.root;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = FindInFolder(state, native, parts[i]);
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
    std::lock_guard lock(state.mutex);
    if (SplitGamePath(gamePath, state.root, parts)) {
      if (ResolvePrefix(state, parts, native) != parts.size()) {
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

std::optional<std::string> ResolveForWrite(const std::string& gamePath) {
  State& state = GetState();
  std::vector<std::string> parts;
  std::string native;
  std::string refusal;
  {
    std::lock_guard lock(state.mutex);
    if (!SplitGamePath(gamePath, state.root, parts) || parts.empty()) {
      refusal = "Path outside the game folder refused";
    } else {
      size_t found = ResolvePrefix(state, parts, native);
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

// What mkstemp replaces with six letters or digits.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

std::mutex& WholeFileWriteMutex() {
  static std::mutex mutex;
  return mutex;
}

// A write that was killed before its rename leaves its complete temporary file behind: the
// dot, the file's name, a dot and mkstemp's six letters or digits. Only regular files of exactly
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

// The flushes that make whole-file writes survive a power cut run on a thread of their own, so
// that a save never waits for the disk (an fsync takes a tenth of a second under load). The
// write itself is complete and renamed into place before it returns: every reader, inside the
// program or not, sees the new bytes at once, and a crash of the program loses nothing. Only the
// disk's copy follows moments later: first the file's data, then its folder (the new name).
class Flusher {
public:
  Flusher() = default;
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;
  ~Flusher() {
    Finish();
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  // Takes both descriptors (either may be -1) and closes them once flushed.
  void Add(int fileFd, int folderFd, std::string gamePath) {
    std::unique_lock lock(m_mutex);
    // A game that saves in a tight loop waits here instead of piling up open files.
    m_changed.wait(lock, [&] { return m_jobs.size() < kMaxWaiting; });
    m_jobs.push_back(Job {fileFd, folderFd, std::move(gamePath)});
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_changed.notify_all();
  }

  void Finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
  }

  void SetFlush(FileFlush flush) {
    std::lock_guard lock(m_mutex);
    m_flush = std::move(flush);
  }

private:
  static constexpr size_t kMaxWaiting = 16;

  struct Job {
    int fileFd;
    int folderFd;
    std::string gamePath;
  };

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;
      Job job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_busy = true;
      FileFlush flush = m_flush;
      lock.unlock();
      m_changed.notify_all();
      auto sync = [&](int fd) { return flush ? flush(fd) : ::fsync(fd); };
      // The folder is flushed only after the data its new name leads to.
      const bool ok = job.fileFd < 0 || sync(job.fileFd) == 0;
      if (job.fileFd >= 0) ::close(job.fileFd);
      if (job.folderFd >= 0) {
        if (ok) sync(job.folderFd);
        ::close(job.folderFd);
      }
      if (!ok) Report("Flushing a written file to the disk failed", job.gamePath);
      lock.lock();
      m_busy = false;
      m_changed.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
  bool m_busy = false;
  bool m_stopping = false;
  FileFlush m_flush;
  std::thread m_thread;
};

Flusher& GetFlusher() {
  // The flusher reports through the state: made after it, it is gone before it.
  GetState();
  static Flusher flusher;
  return flusher;
}

}  // namespace

bool WriteWholeFileAtomic(const std::string& gamePath, const void* data, size_t size) {
  auto native = ResolveForWrite(gamePath);
  if (!native) return false;
  auto slash = native->rfind('/');
  const std::string folder = native->substr(0, slash + 1);
  const std::string prefix = "." + native->substr(slash + 1) + ".";
  // One whole-file write at a time: a write never takes another's temporary for a leftover.
  std::lock_guard writing(WholeFileWriteMutex());
  RemoveLeftoverTemporaries(folder, prefix);
  std::string temp = folder + prefix + std::string(kTemporarySuffix);
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  // A temporary file is private; the file it becomes keeps the permissions of the one it
  // replaces, or those of an ordinary new file.
  struct stat old {};
  const mode_t mode = ::stat(native->c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const bool synced = GetState().syncedWrites.load();
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data, size);
  // A file that is flushed stays open for its flush; the others are closed (and any late error
  // of the write heard) before they take the name.
  if (!synced) {
    ok = (::close(fd) == 0) && ok;
    fd = -1;
  }
  // The file is never written in place: until the rename, the name keeps the old bytes whole.
  if (ok) ok = ::rename(name.data(), native->c_str()) == 0;
  if (!ok) {
    if (fd >= 0) ::close(fd);
    ::unlink(name.data());
  } else if (synced) {
    // The new name lives in the folder: until the folder is on the disk too, a power cut may
    // bring back the old file (or none).
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    GetFlusher().Add(fd, folderFd, gamePath);
  }
  ForgetFolderOf(*native);
  return ok;
}

bool OpenAppendingFile(const std::string& gamePath, WriteOpen mode, CAppendingFile& file) {
  file.Close();
  auto native = ResolveForWrite(gamePath);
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
      std::lock_guard lock(state.mutex);
      name = FindInFolder(state, native, part);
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
  return WriteWholeFileAtomic(toGamePath, data.data(), data.size());
}

void SetSyncedWrites(bool synced) { GetState().syncedWrites.store(synced); }

void FinishPendingWrites() { GetFlusher().Finish(); }

void SetFileFlush(FileFlush flush) { GetFlusher().SetFlush(std::move(flush)); }

void FlushDirectoryCache() {
  std::lock_guard lock(GetState().mutex);
  GetState().listings.clear();
}

}  // namespace Qor::Platform
