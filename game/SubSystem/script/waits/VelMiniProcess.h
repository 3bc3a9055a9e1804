// CVelMiniProcess: a wait that holds a script process until something has happened (a walk has
// finished, an object is no longer busy, frames have passed, keys were used, a task has ended).
// A process runs its waits at the start of each tick, before any opcode, and drops each one
// that reports done. Waits are saved with their process, each as a kind byte and its record; a
// load reads them back to keep the stream in step (the restored process then starts over
// without them).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace Qor {
class CSaveStream;
}
class CVelProcess;

class CVelMiniProcess {
public:
  // The kind bytes of the saved forms.
  enum Kind : uint8_t { KIND_WALK = 0, KIND_WAIT_ACTION = 1, KIND_WAIT = 2, KIND_KEY_WAIT = 3, KIND_TASK_WAIT = 4 };

  CVelMiniProcess() = default;
  virtual ~CVelMiniProcess() = default;
  CVelMiniProcess(const CVelMiniProcess&) = delete;
  CVelMiniProcess& operator=(const CVelMiniProcess&) = delete;

  // Once per tick of the process while attached; true means done.
  virtual bool Run() = 0;
  // The saved form: the kind byte, then the kind's record. A wait kind that writes no record of
  // its own is saved as a walk on an event that no longer exists (kind 0, id -1), which keeps
  // the file well formed and restores as a wait that is done at once.
  virtual void Serialize(Qor::CSaveStream& stream) const;
};

// The wait factory of a load: reads a kind byte and the kind's record (the walk's legacy fields
// in saves older than version 3, by the script manager's save version) and builds the wait for
// the process being read. A kind above 4, or a record cut short, gives no wait.
boost::shared_ptr<CVelMiniProcess> LoadMiniProcess(Qor::CSaveStream& stream, CVelProcess& process);
