/*
 * Keeps a mutex-guarded list of name and reset pairs. Each ProcessStateEntry constant appends its
 * pair when it is constructed. ResetProcessState copies the list under the lock and then calls
 * every reset outside it. Two entries here register the resets for the platform's game files and
 * message box sink.
 */
#include "game/Core/ProcessState.h"

#include <mutex>
#include <vector>

#include "platform/dialog/MessageBox.h"
#include "platform/files/GameFiles.h"

namespace Qor {
namespace {

struct Entry {
  const char* name;
  void (*reset)();
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;
};

// Built on first use, so that entries registered from any file's static initialisation find it.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

void ResetMessageBoxSink() { Platform::SetMessageBoxSink(nullptr); }

const ProcessStateEntry kGameFilesEntry{"game files", &Platform::ResetGameFiles};
const ProcessStateEntry kMessageBoxEntry{"message box sink", &ResetMessageBoxSink};

}  // namespace

ProcessStateEntry::ProcessStateEntry(const char* name, void (*reset)()) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.entries.push_back(Entry{name, reset});
}

void ResetProcessState() {
  std::vector<Entry> entries;
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // The copy lets the resets run after the lock is dropped, so a reset that registers an entry
    // cannot deadlock or disturb the loop.
    entries = registry.entries;
  }
  for (const Entry& entry : entries) entry.reset();
}

}  // namespace Qor
