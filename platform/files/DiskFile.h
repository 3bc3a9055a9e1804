// A read-only handle on one regular file of the disk, by native path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Qor::Platform {

class CDiskFile {
public:
  CDiskFile() = default;
  ~CDiskFile();
  CDiskFile(const CDiskFile&) = delete;
  CDiskFile& operator=(const CDiskFile&) = delete;
  CDiskFile(CDiskFile&& other) noexcept;
  CDiskFile& operator=(CDiskFile&& other) noexcept;

  // Opens an existing regular file for reading, without following a final symbolic link and
  // without waiting on a FIFO or device. False for anything else.
  bool Open(const std::string& nativePath);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // The size when opened (files above 4 GiB report their low 32 bits, as the games expect).
  uint64_t GetSize() const { return m_size; }
  // Reads up to size bytes at the current position; returns the count (0 at the end or on error).
  size_t Read(void* buffer, size_t size);
  // Moves to an offset from the start.
  bool Seek(uint64_t offset);
  // Reads up to size bytes at an offset from the start, leaving the current position alone;
  // returns the count (0 past the end or on error). One call, where a seek and a read take two.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size);

private:
  int m_fd = -1;
  uint64_t m_size = 0;
};

// True when a native path names an existing entry of any kind (used for the few files the
// program looks for in the current directory).
bool NativePathExists(const std::string& nativePath);

// Opens a regular file for appending by native path (every write goes to its end, whatever else
// happens to the file meanwhile), creating it when missing, and emptying it (Truncate) once it is
// known to be a regular file. A FIFO, a device, a final symbolic link or a read-only file (no
// write permission at all) in its place is refused without blocking and without being changed. A file that has another name
// too (a hard link) is never written through: appending to it is refused, and emptying it
// replaces this name with a new, empty file, leaving the other name's file as it was. Returns
// the descriptor (in blocking mode) or -1.
enum class WriteOpen { Append, Truncate };
int OpenRegularFileForWriting(const std::string& nativePath, WriteOpen mode);

// Writes all of data to an open file descriptor, going on after interrupted and partial writes.
// False when a write fails.
bool WriteAll(int fd, const void* data, size_t size);

// A regular file kept open for appending, for a writer that writes under one name again and
// again (a log): a write then costs the write and one look at the name, not an open and a close.
// It is opened as OpenRegularFileForWriting opens (every write goes to the file's end) and
// remembers which file it holds. Before a write, the writer asks whether the name still names
// that file alone; when it does not (the file was deleted, renamed away or replaced, or was
// given a second name), the writer opens the name again, through the same refusals.
class CAppendingFile {
public:
  CAppendingFile() = default;
  ~CAppendingFile();
  CAppendingFile(const CAppendingFile&) = delete;
  CAppendingFile& operator=(const CAppendingFile&) = delete;

  // Opens by native path, closing what was open before. False (and closed) when refused.
  bool Open(const std::string& nativePath, WriteOpen mode);
  void Close();
  // True while open and the name it was opened by still names this file, which has no other
  // name. A relative name is looked up from the current directory of the moment.
  bool IsStillNamed() const;
  // Writes all of data at the file's end. False when closed or when a write fails.
  bool Append(const void* data, size_t size);

private:
  int m_fd = -1;
  std::string m_path;
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
};

// The folder of the running executable, with a trailing "/".
std::string GetExecutableFolder();

}  // namespace Qor::Platform
