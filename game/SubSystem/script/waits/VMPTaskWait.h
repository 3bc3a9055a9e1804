// CVMPTaskWait: holds a process until a task no longer exists (its last owner released it; an
// ended task goes at its system's next update pass).
#pragma once

#include <boost/weak_ptr.hpp>

#include "game/SubSystem/script/waits/VelMiniProcess.h"

namespace Qor {
class CTask;
}

class CVMPTaskWait : public CVelMiniProcess {
public:
  explicit CVMPTaskWait(const boost::weak_ptr<Qor::CTask>& task);

  bool Run() override;
  // The kind byte alone: a task cannot be named in a save.
  void Serialize(Qor::CSaveStream& stream) const override;

private:
  boost::weak_ptr<Qor::CTask> m_task;
};
