#include "modules/std/StdFileStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Qor {

CStdFileStream::~CStdFileStream() { Close(); }

bool CStdFileStream::OpenMemory(const void* data, uint32_t size) {
  if (m_open || data == nullptr || size == 0) return false;
  m_block = static_cast<const uint8_t*>(data);
  m_size = size;
  m_position = 0;
  m_memoryMode = true;
  m_open = true;
  return true;
}

// The path is native. A path written with Windows separators is accepted too: when the path
// as given names no file, it is tried once more with every "\" taken as "/".
bool CStdFileStream::OpenFile(const char* path) {
  if (m_open || path == nullptr || *path == '\0') return false;
  std::string native = path;
  if (!m_file.Open(native)) {
    if (native.find('\\') == std::string::npos) return false;
    std::replace(native.begin(), native.end(), '\\', '/');
    if (!m_file.Open(native)) return false;
  }
  m_size = static_cast<uint32_t>(m_file.GetSize());
  m_position = 0;
  m_block = nullptr;
  m_memoryMode = false;
  m_open = true;
  return true;
}

void CStdFileStream::Close() {
  if (!m_open) return;
  m_position = 0;
  m_size = 0;
  m_block = nullptr;
  if (!m_memoryMode) m_file.Close();
  m_memoryMode = false;
  m_open = false;
}

bool CStdFileStream::IsEOF() { return m_position == m_size; }
uint32_t CStdFileStream::GetSize() { return m_size; }
uint32_t CStdFileStream::GetPosition() { return m_position; }

void CStdFileStream::Seek(int32_t offset, int32_t origin) {
  if (!m_open) return;
  auto distance = static_cast<uint32_t>(offset);
  uint32_t target;
  switch (origin) {
    case SEEK_FROM_START: target = distance; break;
    case SEEK_FROM_CURRENT: target = m_position + distance; break;
    case SEEK_FROM_END: target = m_size - distance; break;
    default: return;
  }
  // A target before the start has wrapped to a large value and ends at the size too.
  m_position = std::min(target, m_size);
  if (!m_memoryMode) m_file.Seek(m_position);
}

uint32_t CStdFileStream::Read(void* buffer, uint32_t elementSize, uint32_t count) {
  if (!m_open || IsEOF() || elementSize == 0 || count == 0 || buffer == nullptr) return 0;
  uint64_t left = m_size - m_position;
  uint64_t whole = std::min<uint64_t>(count, left / elementSize);
  uint64_t bytes = whole * elementSize;
  // Fewer whole elements than asked: the bytes that remain form a last partial element.
  if (whole < count) bytes = left;
  auto* out = static_cast<uint8_t*>(buffer);
  if (m_memoryMode) {
    std::memcpy(out, m_block + m_position, static_cast<size_t>(bytes));
  } else {
    size_t got = m_file.Read(out, static_cast<size_t>(bytes));
    // A file that shrank while open delivers less than its recorded size: the caller gets
    // zeros for the missing bytes, never stale memory.
    if (got < bytes) std::memset(out + got, 0, static_cast<size_t>(bytes - got));
  }
  m_position += static_cast<uint32_t>(bytes);
  return static_cast<uint32_t>(whole);
}

}  // namespace Qor
