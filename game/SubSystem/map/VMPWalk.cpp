#include "game/SubSystem/map/VMPWalk.h"

#include "game/SubSystem/map/TaskEventBase.h"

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
