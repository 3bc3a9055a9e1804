#include "platform/files/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace Qor::Platform {

CDiskFile::~CDiskFile() { Close(); }

CDiskFile::CDiskFile(CDiskFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

CDiskFile& CDiskFile::operator=(CDiskFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

bool CDiskFile::Open(const std::string& nativePath) {
  Close();
  // Opening a FIFO or a device could block for good, and a final link could lead anywhere:
  // the file is opened without blocking and without following a link, and kept only when it
  // is a regular file (where the flag changes nothing afterwards).
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_fd = fd;
  m_size = static_cast<uint64_t>(st.st_size);
  return true;
}

void CDiskFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
}

size_t CDiskFile::Read(void* buffer, size_t size) {
  if (m_fd < 0 || size == 0) return 0;
  size_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < size) {
    ssize_t n = ::read(m_fd, out + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

size_t CDiskFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (m_fd < 0 || size == 0) return 0;
  size_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < size) {
    ssize_t n = ::pread(m_fd, out + total, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

bool CDiskFile::Seek(uint64_t offset) {
  if (m_fd < 0) return false;
  return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

bool NativePathExists(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0;
}

int OpenRegularFileForWriting(const std::string& nativePath, WriteOpen mode) {
  // Opening a FIFO for writing waits for a reader, and a device may never answer: the open does
  // not block (a FIFO without a reader fails at once), and what it opened is kept only when it
  // is a regular file. Emptying comes after that test, so that nothing else is truncated.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  int fd = ::open(nativePath.c_str(), flags | O_CREAT, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  // A file that carries no write permission at all is what Windows calls read-only: the user
  // asked for it to stay as it is, which holds for every user here, the superuser included.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) {
    ::close(fd);
    return -1;
  }
  // A file with a second name (a hard link, which no flag of the open sees) may be one that
  // lives anywhere else on the disk: writing into it would write there. It is never appended
  // to; emptying it drops this name and makes a new file of its own, leaving the other alone.
  if (st.st_nlink > 1) {
    ::close(fd);
    if (mode == WriteOpen::Append || ::unlink(nativePath.c_str()) != 0) return -1;
    fd = ::open(nativePath.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return -1;
  } else if (mode == WriteOpen::Truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

CAppendingFile::~CAppendingFile() { Close(); }

bool CAppendingFile::Open(const std::string& nativePath, WriteOpen mode) {
  Close();
  const int fd = OpenRegularFileForWriting(nativePath, mode);
  if (fd < 0) return false;
  // Which file it is (a second name may have made the open make a new one).
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_path = nativePath;
  m_device = static_cast<uint64_t>(st.st_dev);
  m_inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

void CAppendingFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CAppendingFile::IsStillNamed() const {
  if (m_fd < 0) return false;
  // While the descriptor is open its file lives on, so no other file can take its device and
  // inode numbers: the name names this file exactly when they match. A deleted file has no
  // name; a renamed or replaced one has another file (or none) under the name.
  struct stat st {};
  return ::lstat(m_path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == m_device &&
         static_cast<uint64_t>(st.st_ino) == m_inode && st.st_nlink == 1;
}

bool CAppendingFile::Append(const void* data, size_t size) { return m_fd >= 0 && WriteAll(m_fd, data, size); }

std::string GetExecutableFolder() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace Qor::Platform
