// CVMPWalk: the walk wait. It holds a script process until a map event stands still (its step
// state is back to 0) or no longer exists.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "game/SubSystem/script/waits/VelMiniProcess.h"

class CTaskEventBase;

class CVMPWalk : public CVelMiniProcess {
public:
  explicit CVMPWalk(const boost::shared_ptr<CTaskEventBase>& event);
  ~CVMPWalk() override;

  bool Run() override;
  // Kind 0 and the event's number.
  void Serialize(Qor::CSaveStream& stream) const override;

  // The event's number, -1 when the event no longer exists (what a save records).
  int GetEventNumber() const;

private:
  boost::weak_ptr<CTaskEventBase> m_event;
};
