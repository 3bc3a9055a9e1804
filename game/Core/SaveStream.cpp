/*
 * Writes append bytes to m_data, and reads take bytes from m_cursor. Every failed read moves the
 * cursor to the end, so later reads fail too. LoadFile and SaveFile move the whole buffer from and
 * to a file under the game root.
 */
#include "game/Core/SaveStream.h"

#include <bit>

#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "platform/files/GameFiles.h"

namespace Qor {

// Values are copied as they lie in memory, which is the file's byte order only here.
static_assert(std::endian::native == std::endian::little);

void CSaveStream::WriteBytes(const void* data, size_t size) {
  auto* bytes = static_cast<const uint8_t*>(data);
  m_data.insert(m_data.end(), bytes, bytes + size);
}

void CSaveStream::WriteString(const std::string& text) {
  WriteBytes(text.c_str(), std::strlen(text.c_str()) + 1);
}

bool CSaveStream::ReadBytes(void* out, size_t size) {
  // The first test keeps the subtraction from wrapping, and the subtraction avoids overflowing
  // cursor + size. Example: with 10 bytes, cursor 8 and a 4-byte read, 2 < 4, so the read fails
  // and the cursor becomes 10.
  if (m_cursor > m_data.size() || m_data.size() - m_cursor < size) {
    m_cursor = m_data.size();
    return false;
  }
  // A zero-size read copies nothing, so an empty vector's data pointer, which may be null, never
  // reaches memcpy.
  if (size > 0) std::memcpy(out, m_data.data() + m_cursor, size);
  m_cursor += size;
  return true;
}

bool CSaveStream::ReadString(std::string& out) {
  for (size_t i = m_cursor; i < m_data.size(); ++i) {
    if (m_data[i] == 0) {
      // With the cursor at 4 and a NUL at 7, out gets 3 bytes and the cursor moves to 8.
      out.assign(reinterpret_cast<const char*>(m_data.data() + m_cursor), i - m_cursor);
      m_cursor = i + 1;
      return true;
    }
  }
  // When no NUL is found, out is left unchanged.
  m_cursor = m_data.size();
  return false;
}

void CSaveStream::LoadFile(const std::string& name) {
  std::vector<uint8_t> data;
  if (!Platform::ReadWholeFile(MakePath(FolderKind::Root, name), data)) {
    m_cursor = m_data.size();
    return;
  }
  m_data = std::move(data);
  m_cursor = 0;
}

bool CSaveStream::SaveFile(const std::string& name, Landing landing) const {
  std::string path = MakePath(FolderKind::Root, name);
  ReplaceAll(path, "/", "\\");
  // The folders up to the last separator; the result is not needed, the write tells.
  CreateDirectories(path);
  const bool written = landing == Landing::Awaited ? Platform::WriteWholeFileAndWait(path, m_data.data(), m_data.size())
                                                   : Platform::WriteWholeFileAtomic(path, m_data.data(), m_data.size());
  if (!written) {
    DebugPrintf("Failed to write the file: %s\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace Qor
