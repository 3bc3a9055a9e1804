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

// Writes a whole file so that a crash never loses the previous content: a temporary file in
// the same folder, renamed over the target once it is written whole. Temporaries of the same
// file that an earlier write left behind (killed before its rename) are removed first. False
// (nothing changed) on failure. When it returns the new bytes are in place for every reader; the
// flush of the file and then of its folder to the disk follows on a thread of its own, so that
// the caller (the game thread) never waits for the disk. A flush that fails is reported.
bool WriteWholeFileAtomic(const std::string& gamePath, const void* data, size_t size);

// Whether whole-file writes are flushed to the disk (on unless turned off; fuzz targets that
// write many files a second turn it off).
void SetSyncedWrites(bool synced);

// Waits until every whole-file write made so far is flushed to the disk. The program calls it
// at shut-down; the end of the process waits too.
void FinishPendingWrites();

// What flushes a written file or folder to the disk: fsync unless replaced. Tests replace it to
// see where and when flushes run; an empty function puts fsync back. Returns 0 on success.
using FileFlush = std::function<int(int fd)>;
void SetFileFlush(FileFlush flush);

// Opens a file that the caller keeps for many appends (a log): created or emptied (Truncate), or
// created when missing and appended to (Append). Only regular files: a FIFO or device of that
// name is refused at once, never waited on. A file that has a second name (a hard link, perhaps
// to a file outside the game folder) is never written through: emptying it gives the name a new
// file of its own, appending to it is refused.
bool OpenAppendingFile(const std::string& gamePath, WriteOpen mode, CAppendingFile& file);

// Makes every missing folder of a game path (the path names a folder). False on a failure or
// when a component exists but is not a folder.
bool CreateDirectories(const std::string& gamePath);

// True when the entry exists and carries no write permission at all (what Windows calls a
// read-only file: refused even to an administrator).
bool IsReadOnlyFile(const std::string& gamePath);

// Deletes a regular file. Renames a file: refused when the destination exists.
bool DeleteGameFile(const std::string& gamePath);
bool MoveGameFile(const std::string& fromGamePath, const std::string& toGamePath);
bool CopyGameFile(const std::string& fromGamePath, const std::string& toGamePath, bool failIfExists);

// Forgets every cached directory listing (tests that change the disk behind our back).
void FlushDirectoryCache();

// Lower-cases single-byte ASCII letters of Shift-JIS text, leaving both bytes of every
// double-byte character alone: the key that name matching compares.
std::string FoldCaseCp932(const std::string& text);

}  // namespace Qor::Platform
