#include "game/Core/GDebug.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "game/Core/ProcessState.h"
#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"
#include "platform/text/Cp932.h"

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

// A text as a count line quotes it: on one line, without its line end, and cut (after a whole
// character) when long.
std::string Quoted(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string quoted;
  for (size_t i = 0; i < end;) {
    const size_t width = Platform::IsCp932LeadByte(text[i]) && i + 1 < end ? 2 : 1;
    if (quoted.size() + width > kQuotedTextBytes) return quoted + "...";
    if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') {
      ++i;  // a CR LF inside is one line end
    } else if (text[i] == '\r' || text[i] == '\n') {
      quoted += ' ';
      ++i;
    } else {
      quoted.append(text, i, width);
      i += width;
    }
  }
  return quoted;
}

// The one wording of a count: so far (written as the count is reached) or at the close.
std::string CountLine(const std::string& quoted, uint64_t copies, bool soFar) {
  return "The message \"" + quoted + "\" " + (soFar ? "has come " : "came ") + std::to_string(copies) + " more " +
         (copies == 1 ? "time" : "times") + (soFar ? " so far" : "");
}

// kFirstRepeatNote, ten times it, a hundred times it...
bool IsNotedCount(uint64_t copies) {
  if (copies < kFirstRepeatNote) return false;
  while (copies % 10 == 0) copies /= 10;
  return copies == 1;
}

}  // namespace

std::string CLogLimit::Note(const std::string& line) {
  std::string out = (m_lineOpen ? std::string(m_lineEnd) : std::string()) + m_render(line + "\n");
  m_lineOpen = false;
  return out;
}

std::string CLogLimit::Fit(std::string bytes, bool lineWasOpen) {
  if (m_written + bytes.size() > m_budget) {
    m_lineOpen = lineWasOpen;
    m_full = true;
    return Note(std::string(m_name) + " holds the " + std::to_string(m_budget >> 20) +
                " MiB it may take in one run; further messages are not written");
  }
  m_written += bytes.size();
  return bytes;
}

std::string CLogLimit::Admit(const std::string& text) {
  if (m_full) return {};
  const size_t key = std::hash<std::string_view> {}(text);
  const bool lineWasOpen = m_lineOpen;
  if (auto it = m_countedAt.find(key); it != m_countedAt.end()) {
    Counted& counted = m_counted[it->second];
    if (counted.copies++ == 0) counted.quoted = Quoted(text);
    if (!IsNotedCount(counted.copies)) return {};
    return Fit(Note(CountLine(counted.quoted, counted.copies, true)), lineWasOpen);
  }
  if (m_counted.size() < kCountedMessageTexts) {
    m_countedAt.emplace(key, m_counted.size());
    m_counted.emplace_back();
  }
  std::string out = m_render(text);
  if (!text.empty()) m_lineOpen = text.back() != '\n';
  return Fit(std::move(out), lineWasOpen);
}

std::string CLogLimit::Close() {
  std::string out;
  for (const Counted& counted : m_counted) {
    if (m_full) break;
    if (counted.copies == 0) continue;
    const bool lineWasOpen = m_lineOpen;
    out += Fit(Note(CountLine(counted.quoted, counted.copies, false)), lineWasOpen);
  }
  return out;
}

void CLogLimit::Reset() {
  m_written = 0;
  m_full = false;
  m_lineOpen = false;
  m_counted.clear();
  m_countedAt.clear();
}

CGDebug::CGDebug(const std::string& programFolder)
    : m_path(programFolder + ".\\System.txt"), m_limit("System.txt", kSystemLogBudget, &Unchanged, "\n") {
  // A file that carries the read-only attribute cannot be created over.
  m_usable =
      !Platform::IsReadOnlyFile(m_path) && Platform::OpenAppendingFile(m_path, Platform::WriteOpen::Truncate, m_file);
  if (!m_usable) ReportUnwritableLog(m_reported, "System.txt");
}

CGDebug::~CGDebug() {
  if (!m_usable) return;
  std::lock_guard lock(m_mutex);
  const std::string out = m_limit.Close();
  if (!out.empty()) Append(out);
}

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
  if (!out.empty()) Append(out);
}

void CGDebug::Append(const std::string& bytes) {
  // Someone may delete, rename or replace the log while the program runs: the message then goes
  // under the name again, as if the file were opened for each message.
  if (!m_file.IsStillNamed()) Platform::OpenAppendingFile(m_path, Platform::WriteOpen::Append, m_file);
  if (!m_file.Append(bytes.data(), bytes.size())) ReportUnwritableLog(m_reported, "System.txt");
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
// The file is kept open between errors, as System.txt is, and opened again whenever the name in
// the current directory no longer names it alone.
struct ErrorLogState {
  std::mutex mutex;
  CLogLimit limit {"error.txt", kErrorLogBudget, &StampedLine, "\r\n"};
  Platform::CAppendingFile file;
  std::atomic<bool> reported {false};
};

ErrorLogState& GetErrorLogState() {
  static ErrorLogState state;
  return state;
}

// Called with the state locked.
void AppendToErrorLog(ErrorLogState& state, const std::string& bytes) {
  // The current directory is not the game's to choose: the log is written only into a
  // regular file there, never through a link.
  if (!state.file.IsStillNamed()) state.file.Open("error.txt", Platform::WriteOpen::Append);
  if (!state.file.Append(bytes.data(), bytes.size())) ReportUnwritableLog(state.reported, "error.txt");
}

void ForgetErrorLog(ErrorLogState& state) {
  state.file.Close();
  state.limit.Reset();
  state.reported = false;
}

void ResetErrorLog() {
  ErrorLogState& state = GetErrorLogState();
  std::lock_guard lock(state.mutex);
  ForgetErrorLog(state);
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
  if (!out.empty()) AppendToErrorLog(state, out);
}

void CloseErrorLog() {
  ErrorLogState& state = GetErrorLogState();
  std::lock_guard lock(state.mutex);
  const std::string out = state.limit.Close();
  if (!out.empty()) AppendToErrorLog(state, out);
  ForgetErrorLog(state);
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
