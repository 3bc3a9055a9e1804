// CTaskWaitCS: holds back a talk trigger while a script process holds the game. Once the
// exclusive-process stack is empty, the event turns to the player and starts its trigger, and
// the task ends.
#pragma once

#include <boost/shared_ptr.hpp>

#include "game/Core/Task.h"

class CTaskEventBase;

class CTaskWaitCS : public Qor::CTask {
public:
  static constexpr int kPriority = 0;

  CTaskWaitCS(const boost::shared_ptr<CTaskEventBase>& event, int trigger);
  ~CTaskWaitCS() override;

  void Update() override;
  void Draw() override {}

private:
  boost::shared_ptr<CTaskEventBase> m_event;
  int m_trigger;
};
