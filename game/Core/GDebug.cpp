#include "game/Core/GDebug.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"

namespace Qor {
namespace {

constexpr size_t kMessageBuffer = 4096;

std::string FormatV(const char* format, va_list args) {
  char buffer[kMessageBuffer];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return {};
  return std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

CGDebug::CGDebug(const std::string& programFolder) : m_path(programFolder + ".\\System.txt") {
  // A file that carries the read-only attribute cannot be created over.
  m_usable = !Platform::IsReadOnlyFile(m_path) && Platform::CreateEmptyFile(m_path);
}

CGDebug::~CGDebug() = default;

void CGDebug::Printf(const char* format, ...) {
  if (!m_usable) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  Write(text);
}

void CGDebug::Write(const std::string& text) {
  if (!m_usable) return;
  std::string cut = text.size() > kMessageBuffer - 1 ? text.substr(0, kMessageBuffer - 1) : text;
  Platform::AppendToFile(m_path, cut.data(), cut.size());
}

void ErrorLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);

  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d%02d:%02d:%02d:%02d]", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  // The file is opened in text mode on the original platform: every line feed is written
  // as CR LF there, and the bytes of the log are kept the same here.
  std::string translated = stamp;
  translated.reserve(translated.size() + text.size() + 8);
  for (char c : text) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  // The current directory is not the game's to choose: the log is written only into a
  // regular file there, never through a link.
  Platform::AppendToNativeFile("error.txt", translated.data(), translated.size());
}

void DebugPrintf(const char* format, ...) {
  CGDebug* log = CGDebug::GetSingleton();
  if (log == nullptr || !log->IsUsable()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  log->Write(text);
}

}  // namespace Qor
