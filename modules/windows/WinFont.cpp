/*
 * Keeps a font description, its face file path and face index; GetFilePath shortens the path to
 * fit the caller's buffer.
 */
#include "modules/windows/WinFont.h"

#include <algorithm>
#include <cstring>

namespace Qor {

CWinFont::CWinFont(const WinFontDesc& description, std::string file, int32_t faceIndex)
    : m_description(description), m_file(std::move(file)), m_faceIndex(faceIndex) {}

CWinFont::~CWinFont() = default;

void CWinFont::GetDescription(WinFontDesc* out) {
  if (out != nullptr) *out = m_description;
}

bool CWinFont::GetFilePath(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  // With size 5 and a 10-character path, 4 characters and a terminator are written.
  size_t n = std::min<size_t>(m_file.size(), size - 1);
  std::memcpy(buffer, m_file.data(), n);
  buffer[n] = '\0';
  return true;
}

}  // namespace Qor
