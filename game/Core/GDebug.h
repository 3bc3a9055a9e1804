// The two plain-text logs. "System.txt" in the game folder collects start-up progress and
// every error the program reports; it is emptied at each start. "error.txt" in the current
// directory collects the script system's errors with a time stamp and grows across runs.
// Messages carry their own line ends; texts are Shift-JIS bytes.
//
// Neither log grows without bound: a game that reports the same fault every frame would
// otherwise fill the disk (and spend its time opening the file). In one run, the same message
// text is written only its first kRepeatedMessageLimit times, the last copy followed by a line
// saying that further copies are not written; and once a log has taken its byte budget for the
// run, one line says it is full and nothing more is written. Skipped copies open no file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "game/Core/Singleton.h"

namespace Qor {

// Copies of one message text that a log takes in a run.
inline constexpr uint32_t kRepeatedMessageLimit = 20;
// Distinct message texts whose copies are counted; texts beyond that many are written
// uncounted, bounded by the byte budget alone.
inline constexpr size_t kCountedMessageTexts = 4096;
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

  // The bytes to write for one message text: its rendering, followed on its last allowed copy
  // by the line that further copies are not written; the line that the log is full, once, when
  // it would not fit; or nothing for a copy beyond the limit and after the log is full.
  std::string Admit(const std::string& text);

  // Back to an empty run.
  void Reset();

private:
  // A note of the log's own, on a line of its own.
  std::string Note(const std::string& line) const;

  const char* m_name;
  uint64_t m_budget;
  Render m_render;
  const char* m_lineEnd;
  uint64_t m_written = 0;
  bool m_full = false;
  bool m_lineOpen = false;                        // the last text written ended without a line end
  std::unordered_map<size_t, uint32_t> m_copies;  // by the text's hash
};

class CGDebug : public singleton<CGDebug> {
public:
  // Creates (empties) "System.txt" in the program folder. Anything but a regular file there (a
  // FIFO, a device) makes the log unusable at once, with one line on standard error.
  explicit CGDebug(const std::string& programFolder);
  virtual ~CGDebug();

  // Appends one printf-style message (cut to 4095 bytes). Lost when the file cannot be opened
  // (the first such loss is reported on standard error).
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends a text as it is (for texts that come from data: never a format).
  void Write(const std::string& text);

  bool IsUsable() const { return m_usable; }
  const std::string& GetPath() const { return m_path; }

private:
  std::string m_path;
  bool m_usable = false;
  std::atomic<bool> m_reported {false};
  std::mutex m_mutex;  // orders the messages of several threads and guards m_limit
  CLogLimit m_limit;
};

// Appends "[MMDD:hh:mm:ss]" and the formatted message to "error.txt" in the current directory.
void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs through the live CGDebug, if any (for code that may run before or after it exists).
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Qor
