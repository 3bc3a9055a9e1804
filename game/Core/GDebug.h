// The two plain-text logs. "System.txt" in the game folder collects start-up progress and
// every error the program reports; it is emptied at each start. "error.txt" in the current
// directory collects the script system's errors with a time stamp and grows across runs.
// Messages carry their own line ends; texts are Shift-JIS bytes.
#pragma once

#include <atomic>
#include <string>

#include "game/Core/Singleton.h"

namespace Qor {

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
};

// Appends "[MMDD:hh:mm:ss]" and the formatted message to "error.txt" in the current directory.
void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs through the live CGDebug, if any (for code that may run before or after it exists).
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Qor
