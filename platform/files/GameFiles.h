// The game folder on a Linux disk. Game folders come from Windows: names are matched
// case-insensitively component by component, "\" and "/" both separate, and names on disk may
// be Shift-JIS bytes or UTF-8. Every path that game data, a script or a save gives is confined
// to the game folder: absolute paths elsewhere, drive letters and ".." that would leave it are
// refused. Writes never go into the protected folders (the program's System/ and Plugins/),
// never follow a symbolic link out of the game folder and never write through a hard link (whole
// files are replaced by a rename, which puts a new file under the name). Only regular files are
// opened.
//
// Paths given to these functions are "game paths": either absolute paths that begin with the
// game root (with either separator), or paths relative to the game root. Texts are the
// program's Shift-JIS bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/DiskFile.h"

namespace Qor::Platform {

// The game folder: an absolute native directory. Stored with a trailing "/".
void SetGameRoot(const std::string& nativeDir);
const std::string& GetGameRoot();

// Folders that are never written into (absolute native directories).
void SetProtectedFolders(const std::vector<std::string>& nativeDirs);

// Receives one line (without a line end) whenever a path is refused. The program logs it.
void SetRefusalReporter(std::function<void(const std::string&)> reporter);

// Back to the state of a fresh process: the current folder as the root, no protected folders,
// no reporter, no cached listings, no flush still to come. The synced-writes switch and the
// flush function are left as they are.
void ResetGameFiles();

enum class EntryKind { Missing, File, Directory, Other };

// Resolves a game path against the disk, matching each component case-insensitively.
// Returns the native path of an existing entry, or nothing when the entry is missing or the
// path is refused (refusals are reported).
std::optional<std::string> ResolveExisting(const std::string& gamePath, EntryKind* kind = nullptr);

// What is there (Missing when the path is refused).
EntryKind GetEntryKind(const std::string& gamePath);

// Resolves a game path for creating or replacing a file: existing components are matched
// case-insensitively, missing ones are named from the Shift-JIS text converted to UTF-8.
// Refused (and reported) when the path leaves the game folder, enters a protected folder or
// passes through a symbolic link that leads out of the game folder.
std::optional<std::string> ResolveForWrite(const std::string& gamePath);

// True when the game path stays inside the game folder (nothing is looked up on disk).
bool IsInsideGameRoot(const std::string& gamePath);

// Reads a whole regular file. False when missing, refused or unreadable.
bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& data);

// Writes a whole file so that neither a crash nor a power cut ever loses the previous content:
// a temporary file in the same folder is written and flushed to the disk, renamed over the
// target, and then the folder is flushed. Temporaries of the same file that an earlier write
// left behind (killed before its rename) are removed first. All of that happens on a thread of
// its own: the caller (the game thread) never waits for the disk, yet everything these functions
// are asked about the file afterwards (a read, whether it exists, a copy, a rename, a delete)
// meets the new bytes, for the lookup of a name waits until the writes of the file it resolves to
// have landed. The file is the one the name resolves to as if no write were still to land (two
// names that differ only by case may be two files). Writes of one file land in the order they
// were made; one that has not started yet is replaced by a newer write of its file. False
// (nothing changed) when the path is refused; a write or a flush that fails later is reported
// (naming the file as it is on disk) and leaves the file's previous content.
bool WriteWholeFileAtomic(const std::string& gamePath, const void* data, size_t size);

// The same for a caller that reads the result: waits until this write has landed (behind the
// writes queued before it) and returns true only when the file then holds the bytes under its
// name. Its bytes are never replaced by a later write.
bool WriteWholeFileAndWait(const std::string& gamePath, const void* data, size_t size);

// How many names may have writes waiting to start: a writer of a further name waits for room.
constexpr size_t kMaxPendingWrites = 16;

// Whether whole-file writes are flushed to the disk (on unless turned off; fuzz targets that
// write many files a second turn it off).
void SetSyncedWrites(bool synced);

// Waits until every whole-file write made so far has landed and is flushed to the disk, and a
// failure among them has been reported. The program calls it at shut-down; the end of the
// process waits too.
void FinishPendingWrites();

// The writes waiting to start, the writers waiting for room in that queue, the lookups waiting
// for a file's writes to land, and the writers waiting for their own write to land.
struct PendingWriteCounts {
  size_t queued = 0;
  size_t writersWaiting = 0;
  size_t readersWaiting = 0;
  size_t awaitedWriters = 0;
};
PendingWriteCounts GetPendingWriteCounts();

// What flushes a written file or folder to the disk: fsync unless replaced. Tests replace it to
// see where and when flushes run; an empty function puts fsync back. Returns 0 on success.
using FileFlush = std::function<int(int fd)>;
void SetFileFlush(FileFlush flush);

// The steps of a whole-file write, told to an observer (tests, and the program's trace of its
// writes) on the thread that takes them, with the native path of the file written: Queued on
// the writer's thread, the others where the write lands.
enum class WriteStep { Queued, TempWritten, FileFlushed, Renamed, FolderFlushed };
using WriteObserver = std::function<void(WriteStep step, const std::string& nativePath)>;
void SetWriteObserver(WriteObserver observer);

// Opens a file that the caller keeps for many appends (a log): created or emptied (Truncate), or
// created when missing and appended to (Append). Only regular files: a FIFO or device of that
// name is refused at once, never waited on. A file that has a second name (a hard link, perhaps
// to a file outside the game folder) is never written through: emptying it gives the name a new
// file of its own, appending to it is refused. It never waits for whole-file writes still to land
// on the name (those report their failures into the log that opens it): a log opened meanwhile
// is the file there now, and a later write under the name is another file to open again.
bool OpenAppendingFile(const std::string& gamePath, WriteOpen mode, CAppendingFile& file);

// Makes every missing folder of a game path (the path names a folder). False on a failure or
// when a component exists but is not a folder.
bool CreateDirectories(const std::string& gamePath);

// True when the entry exists and carries no write permission at all (what Windows calls a
// read-only file: refused even to an administrator).
bool IsReadOnlyFile(const std::string& gamePath);

// Deletes a regular file. Renames a file: refused when the destination exists. Copies a file,
// true only once the copy has landed. Each result is what happened on the disk.
bool DeleteGameFile(const std::string& gamePath);
bool MoveGameFile(const std::string& fromGamePath, const std::string& toGamePath);
bool CopyGameFile(const std::string& fromGamePath, const std::string& toGamePath, bool failIfExists);

// Forgets every cached directory listing (tests that change the disk behind our back).
void FlushDirectoryCache();

// Lower-cases single-byte ASCII letters of Shift-JIS text, leaving both bytes of every
// double-byte character alone: the key that name matching compares.
std::string FoldCaseCp932(const std::string& text);

}  // namespace Qor::Platform
