/*
 * A script wait that finishes once its event's step state is 0 or the event is gone. It holds the
 * event weakly, and a save records kind and number, with -1 for a missing event.
 */
#include "game/SubSystem/map/VMPWalk.h"

#include "game/SubSystem/map/TaskEventBase.h"
#include "game/Core/SaveStream.h"

CVMPWalk::CVMPWalk(const boost::shared_ptr<CTaskEventBase>& event) : m_event(event) {}

CVMPWalk::~CVMPWalk() = default;

bool CVMPWalk::Run() {
  boost::shared_ptr<CTaskEventBase> event = m_event.lock();
  return !event || event->GetStepState() == 0;
}

int CVMPWalk::GetEventNumber() const {
  boost::shared_ptr<CTaskEventBase> event = m_event.lock();
  return event ? event->GetNumber() : -1;
}

void CVMPWalk::Serialize(Qor::CSaveStream& stream) const {
  stream.WriteByte(KIND_WALK);
  stream.WriteInt(GetEventNumber());
}
