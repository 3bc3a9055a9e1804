#include "game/Core/GDebug.h"

#include <atomic>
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

// A log that cannot be written is no reason to stop the game: it is skipped, and said so once
// on standard error, where whoever runs the program can see it.
void ReportUnwritableLog(std::atomic<bool>& reported, const char* name) {
  if (reported.exchange(true)) return;
  std::fprintf(stderr, "%s cannot be written; its messages are skipped\n", name);
  std::fflush(stderr);
}

}  // namespace

CGDebug::CGDebug(const std::string& programFolder) : m_path(programFolder + ".\\System.txt") {
  // A file that carries the read-only attribute cannot be created over.
  m_usable = !Platform::IsReadOnlyFile(m_path) && Platform::CreateEmptyFile(m_path);
  if (!m_usable) ReportUnwritableLog(m_reported, "System.txt");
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
  if (!Platform::AppendToFile(m_path, cut.data(), cut.size())) ReportUnwritableLog(m_reported, "System.txt");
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
  static std::atomic<bool> reported {false};
  if (!Platform::AppendToNativeFile("error.txt", translated.data(), translated.size()))
    ReportUnwritableLog(reported, "error.txt");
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
