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

namespace {

// Set while this thread writes a log: a message that comes meanwhile would come back into the
// log it is writing and wait on its own lock.
thread_local bool t_writingLog = false;

// A message that cannot go into a log goes to standard error, the first time only: a fault
// that comes every frame would otherwise fill the terminal.
void ToStandardErrorOnce(std::atomic<bool>& reported, const std::string& line) {
  if (reported.exchange(true)) return;
  std::fprintf(stderr, "%s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
  std::fflush(stderr);
}

}  // namespace

CLogFile::CLogFile(const char* name, std::string path, Opener open, uint64_t budget, CLogLimit::Render render,
                   const char* lineEnd)
    : m_name(name), m_path(std::move(path)), m_open(open), m_limit(name, budget, render, lineEnd) {}

void CLogFile::ReportUnwritable() {
  // A log that cannot be written is no reason to stop the game: it is skipped, and said so
  // once where whoever runs the program can see it.
  ToStandardErrorOnce(m_reported, std::string(m_name) + " cannot be written; its messages are skipped");
}

bool CLogFile::Open(Platform::WriteOpen mode) {
  std::lock_guard lock(m_mutex);
  t_writingLog = true;
  const bool opened = m_open(m_path, mode, m_file);
  t_writingLog = false;
  if (!opened) ReportUnwritable();
  return opened;
}

void CLogFile::Write(const std::string& text) {
  if (t_writingLog) {
    ToStandardErrorOnce(m_strayReported, text);
    return;
  }
  std::lock_guard lock(m_mutex);
  const std::string out = m_limit.Admit(text);
  if (!out.empty()) Append(out);
}

void CLogFile::Close() {
  std::lock_guard lock(m_mutex);
  const std::string out = m_limit.Close();
  if (!out.empty()) Append(out);
  ForgetLocked();
}

void CLogFile::Forget() {
  std::lock_guard lock(m_mutex);
  ForgetLocked();
}

void CLogFile::ForgetLocked() {
  m_file.Close();
  m_limit.Reset();
  m_reported = false;
  m_strayReported = false;
}

void CLogFile::Append(const std::string& bytes) {
  // Someone may delete, rename or replace the log while the program runs: the message then goes
  // under the name again, as if the file were opened for each message.
  t_writingLog = true;
  if (!m_file.IsStillNamed()) m_open(m_path, Platform::WriteOpen::Append, m_file);
  t_writingLog = false;
  if (!m_file.Append(bytes.data(), bytes.size())) ReportUnwritable();
}

CGDebug::CGDebug(const std::string& programFolder)
    : m_log("System.txt", programFolder + ".\\System.txt", &Platform::OpenAppendingFile, kSystemLogBudget, &Unchanged,
            "\n") {
  m_usable = m_log.Open(Platform::WriteOpen::Truncate);
}

CGDebug::~CGDebug() {
  if (m_usable) m_log.Close();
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
  m_log.Write(text.size() > kMessageBuffer - 1 ? text.substr(0, kMessageBuffer - 1) : text);
}

void LogRefusedPaths() {
  Platform::SetRefusalReporter([](const std::string& line) {
    if (CGDebug* log = CGDebug::GetSingleton()) log->Write(line + "\n");
  });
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

// The current directory is not the game's to choose: "error.txt" there is opened by its own
// name, never through a link, as any log is.
bool OpenInCurrentDirectory(const std::string& name, Platform::WriteOpen mode, Platform::CAppendingFile& file) {
  return file.Open(name, mode);
}

// "error.txt" is written by whichever thread reports a script error, for the whole process.
CLogFile& GetErrorLog() {
  static CLogFile log("error.txt", "error.txt", &OpenInCurrentDirectory, kErrorLogBudget, &StampedLine, "\r\n");
  return log;
}

void ResetErrorLog() { GetErrorLog().Forget(); }

const ProcessStateEntry kErrorLogEntry {"error log", &ResetErrorLog};

}  // namespace

void ErrorLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  GetErrorLog().Write(text);
}

void CloseErrorLog() { GetErrorLog().Close(); }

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
