// The two plain-text logs. "System.txt" in the game folder collects start-up progress and
// every error the program reports; it is emptied at each start. "error.txt" in the current
// directory collects the script system's errors with a time stamp and grows across runs.
// Messages carry their own line ends; texts are Shift-JIS bytes.
//
// Neither log grows without bound: a game that reports the same fault every frame would
// otherwise fill the disk. In one run, a message text is written the first time it comes; its
// later copies are only counted, and when the log closes one line for each text that came again
// says how many more times it came (a count that reaches kFirstRepeatNote, or a higher power of
// ten, is also written as it is reached, so that a run that never closes still shows it). Once a
// log has taken its byte budget for the run, one line says it is full and nothing more is
// written. A counted copy touches no file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/Core/Singleton.h"
#include "platform/files/DiskFile.h"

namespace Qor {

// A count of copies that is written as soon as it is reached, as is every higher power of ten.
inline constexpr uint64_t kFirstRepeatNote = 1000;
// Distinct message texts whose copies are counted; texts beyond that many are written each time
// they come, bounded by the byte budget alone.
inline constexpr size_t kCountedMessageTexts = 4096;
// The bytes of a counted text that its count line quotes.
inline constexpr size_t kQuotedTextBytes = 160;
// Bytes each log takes in a run. "error.txt" keeps what earlier runs wrote, so it takes less.
inline constexpr uint64_t kSystemLogBudget = 16u << 20;
inline constexpr uint64_t kErrorLogBudget = 1u << 20;

// What one log may still take in this run. Not locked: its owner serialises the calls.
class CLogLimit {
public:
  // The bytes the log holds for a text (its stamp, its line ends).
  using Render = std::string (*)(const std::string& text);
  // name: the log's file name, for its "full" line; lineEnd: a line end as the log holds it.
  CLogLimit(const char* name, uint64_t budget, Render render, const char* lineEnd)
      : m_name(name), m_budget(budget), m_render(render), m_lineEnd(lineEnd) {}

  // The bytes to write for one message text: its rendering the first time it comes; nothing
  // for a later copy, unless its count reaches a power of ten from kFirstRepeatNote on, when it
  // is the line that says so; the line that the log is full, once, when it would not fit; and
  // nothing after the log is full.
  std::string Admit(const std::string& text);

  // The bytes to write as the log closes: for each text that came again, in the order the texts
  // first came, the line that says how many more times it came (within the budget, as always).
  std::string Close();

  // Back to an empty run.
  void Reset();

private:
  struct Counted {
    uint64_t copies = 0;  // copies after the first
    std::string quoted;   // what its count lines quote, kept from its first copy on
  };

  // A note of the log's own, on a line of its own.
  std::string Note(const std::string& line);
  // The bytes if they fit into what the run may still take; else the "full" line, once.
  std::string Fit(std::string bytes, bool lineWasOpen);

  const char* m_name;
  uint64_t m_budget;
  Render m_render;
  const char* m_lineEnd;
  uint64_t m_written = 0;
  bool m_full = false;
  bool m_lineOpen = false;                        // the last text written ended without a line end
  std::vector<Counted> m_counted;                  // in the order the texts first came
  std::unordered_map<size_t, size_t> m_countedAt;  // the text's hash -> its place in m_counted
};

// One log file kept open for the run: the one way bytes reach either log. The log is written
// only into a regular file that carries write permission and has no other name; any other
// entry under its name (a link of either kind, a FIFO, a folder, a read-only file) is left as it
// is and the log's messages are skipped, said once on standard error. When the name no longer
// names the kept file (deleted, renamed, replaced, linked), it is opened again, through the same
// refusals, at the next bytes to write. A message that comes while this thread is writing a log
// (a refusal met while opening the log's name again, reported back into the log) cannot go into
// a log: it goes to standard error, once.
class CLogFile {
public:
  // Opens the log's name into the file; false when refused.
  using Opener = bool (*)(const std::string& name, Platform::WriteOpen mode, Platform::CAppendingFile& file);
  CLogFile(const char* name, std::string path, Opener open, uint64_t budget, CLogLimit::Render render,
           const char* lineEnd);

  // Opens the name now (a log that starts empty); false (said on standard error) when refused.
  bool Open(Platform::WriteOpen mode);
  // Admits one message text and appends what it takes.
  void Write(const std::string& text);
  // Writes the counts of the texts that came again and closes the file; the next message
  // starts a new run of the log.
  void Close();
  // Back to a fresh run without writing anything: no file open, nothing counted or reported.
  void Forget();

  const std::string& GetPath() const { return m_path; }

private:
  // Called locked.
  void Append(const std::string& bytes);
  void ForgetLocked();
  void ReportUnwritable();

  const char* m_name;
  std::string m_path;
  Opener m_open;
  std::mutex m_mutex;  // orders the messages of several threads and guards m_limit and m_file
  CLogLimit m_limit;
  Platform::CAppendingFile m_file;
  std::atomic<bool> m_reported {false};       // that the log cannot be written
  std::atomic<bool> m_strayReported {false};  // that a message came while writing a log
};

class CGDebug : public singleton<CGDebug> {
public:
  // Creates (empties) "System.txt" in the program folder and keeps it open for the run.
  // A name that the log may not be written into makes the log unusable at once, with one line
  // on standard error.
  explicit CGDebug(const std::string& programFolder);
  // Writes the counts of the texts that came again, and closes the file.
  virtual ~CGDebug();

  // Appends one printf-style message (cut to 4095 bytes), as CLogFile writes. A deleted log is
  // made again.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends a text as it is (for texts that come from data: never a format).
  void Write(const std::string& text);

  bool IsUsable() const { return m_usable; }
  const std::string& GetPath() const { return m_log.GetPath(); }

private:
  CLogFile m_log;
  // Read by any thread that reports into the log (the thread that lands whole-file writes).
  std::atomic<bool> m_usable {false};
};

// Has the paths that the game's files refuse reported into the live CGDebug, if any.
void LogRefusedPaths();

// Appends "[MMDD:hh:mm:ss]" and the formatted message to "error.txt" in the current directory
// (written as CLogFile writes).
void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the counts of the errors that came again into "error.txt" and closes it; the program
// calls it once at shut-down, after the game thread has ended. An error logged later starts a
// new run of the log.
void CloseErrorLog();

// Logs through the live CGDebug, if any (for code that may run before or after it exists).
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Qor
