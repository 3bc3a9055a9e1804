#include "game/Core/GDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "game/Core/ProcessState.h"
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

std::string Unchanged(const std::string& text) { return text; }

}  // namespace

std::string CLogLimit::Note(const std::string& line) const {
  return (m_lineOpen ? std::string(m_lineEnd) : std::string()) + m_render(line + "\n");
}

std::string CLogLimit::Admit(const std::string& text) {
  if (m_full) return {};
  uint32_t* copies = nullptr;
  const size_t key = std::hash<std::string_view> {}(text);
  if (auto it = m_copies.find(key); it != m_copies.end()) {
    copies = &it->second;
  } else if (m_copies.size() < kCountedMessageTexts) {
    copies = &m_copies.emplace(key, 0).first->second;
  }
  if (copies != nullptr && *copies >= kRepeatedMessageLimit) return {};
  const bool wasOpen = m_lineOpen;
  std::string out = m_render(text);
  if (!text.empty()) m_lineOpen = text.back() != '\n';
  if (copies != nullptr && *copies + 1 == kRepeatedMessageLimit) {
    out += Note("The message above has been written " + std::to_string(kRepeatedMessageLimit) +
                " times; further copies of it are not written");
    m_lineOpen = false;
  }
  if (m_written + out.size() > m_budget) {
    m_lineOpen = wasOpen;
    m_full = true;
    return Note(std::string(m_name) + " holds the " + std::to_string(m_budget >> 20) +
                " MiB it may take in one run; further messages are not written");
  }
  if (copies != nullptr) ++*copies;
  m_written += out.size();
  return out;
}

void CLogLimit::Reset() {
  m_written = 0;
  m_full = false;
  m_lineOpen = false;
  m_copies.clear();
}

CGDebug::CGDebug(const std::string& programFolder)
    : m_path(programFolder + ".\\System.txt"), m_limit("System.txt", kSystemLogBudget, &Unchanged, "\n") {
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
  std::lock_guard lock(m_mutex);
  const std::string out = m_limit.Admit(cut);
  if (out.empty()) return;
  if (!Platform::AppendToFile(m_path, out.data(), out.size())) ReportUnwritableLog(m_reported, "System.txt");
}

namespace {

// The time stamp, then the text with the line ends of a file opened in text mode on the
// original platform: every line feed is written as CR LF there, and the bytes of the log are
// kept the same here.
std::string StampedLine(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d%02d:%02d:%02d:%02d]", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  std::string translated = stamp;
  translated.reserve(translated.size() + text.size() + 8);
  for (char c : text) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  return translated;
}

// "error.txt" is written by whichever thread reports a script error, for the whole process.
struct ErrorLogState {
  std::mutex mutex;
  CLogLimit limit {"error.txt", kErrorLogBudget, &StampedLine, "\r\n"};
  std::atomic<bool> reported {false};
};

ErrorLogState& GetErrorLogState() {
  static ErrorLogState state;
  return state;
}

void ResetErrorLog() {
  ErrorLogState& state = GetErrorLogState();
  std::lock_guard lock(state.mutex);
  state.limit.Reset();
  state.reported = false;
}

const ProcessStateEntry kErrorLogEntry {"error log", &ResetErrorLog};

}  // namespace

void ErrorLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);

  ErrorLogState& state = GetErrorLogState();
  std::lock_guard lock(state.mutex);
  const std::string out = state.limit.Admit(text);
  if (out.empty()) return;
  // The current directory is not the game's to choose: the log is written only into a
  // regular file there, never through a link.
  if (!Platform::AppendToNativeFile("error.txt", out.data(), out.size()))
    ReportUnwritableLog(state.reported, "error.txt");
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
