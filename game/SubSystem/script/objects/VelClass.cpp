/*
 * Ends, builds and type-checks script objects and reports whether a wait on one must go on.
 * Select, InNumber and Gauge objects get their task in the constructor unless withTask is false,
 * and an object ends whatever task it still holds when destroyed. Busy tests read the task's own
 * state through a static_cast to the kind the constructor made, and treat a missing task as idle.
 * The stack getters pop one object and hand it back only when its kind matches, logging the kind's
 * message otherwise.
 */
#include "game/SubSystem/script/objects/VelClass.h"

#include <boost/make_shared.hpp>

#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/Task.h"
#include "game/SubSystem/script/objects/TaskGauge.h"
#include "game/SubSystem/script/objects/TaskInNumber.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/objects/TaskVelSelect.h"
#include "game/SubSystem/script/vm/VelProcess.h"

CVelClass::~CVelClass() {
  // Only ends the task; the shared pointer itself is released with the object.
  if (m_task) m_task->End();
}

void CVelClass::EndTask() {
  // EndTask resets the pointer, so a second call, and the destructor afterwards, find no task and
  // end nothing again.
  if (!m_task) return;
  m_task->End();
  m_task.reset();
}

CVelClassSelect::CVelClassSelect(bool withTask) {
  if (withTask) m_task = NewTask<CTaskVelSelect>();
}

CVelClassInNumber::CVelClassInNumber(bool withTask) {
  if (withTask) m_task = NewTask<CTaskInNumber>();
}

CVelClassGauge::CVelClassGauge(bool withTask) {
  if (withTask) m_task = NewTask<CTaskGauge>();
}

// An object whose task is gone (ended, or not restored from a save) is not busy.
bool CVelClassInNumber::IsBusy() {
  // The cast assumes m_task, when set, is the CTaskInNumber the constructor made; EndTask and
  // restore only ever leave it empty.
  const auto* task = static_cast<const CTaskInNumber*>(m_task.get());
  return task != nullptr && task->GetState() == CTaskInNumber::STATE_ACTIVE;
}

bool CVelClassGauge::IsBusy() {
  const auto* task = static_cast<const CTaskGauge*>(m_task.get());
  // As for InNumber, a null task reads as not busy, so a wait on a restored gauge does not hang.
  return task != nullptr && task->IsMoving();
}

boost::shared_ptr<CVelClass> CreateVelClass(int type) {
  switch (type) {
    case CVelClass::TYPE_NULL:
      return boost::make_shared<CVelClassNull>();
    case CVelClass::TYPE_WINDOW:
      return boost::make_shared<CVelClassWindow>();
    case CVelClass::TYPE_SELECT:
      return boost::make_shared<CVelClassSelect>();
    case CVelClass::TYPE_INNUMBER:
      return boost::make_shared<CVelClassInNumber>();
    case CVelClass::TYPE_GAUGE:
      return boost::make_shared<CVelClassGauge>();
    // Any other code, such as 5 or -1, gives an empty pointer that callers must check.
    default:
      return {};
  }
}

namespace {

boost::shared_ptr<CVelClass> GetKindByStack(CVelProcess& process, int type, const char* message) {
  // The object is popped whatever its kind, so the stack always shrinks by one. Example: a Gauge
  // (type 4) popped for GetSelectByStack fails 4 == 2, logs the message and returns nothing; an
  // empty pointer fails the same way.
  boost::shared_ptr<CVelClass> object = process.PopClassObject();
  if (object && object->GetType() == type) return object;
  Qor::DebugPrintf("%s", message);
  return {};
}

}  // namespace

boost::shared_ptr<CVelClass> GetSelectByStack(CVelProcess& process) {
  return GetKindByStack(process, CVelClass::TYPE_SELECT, Qor::Texts::kNotASelect);
}

boost::shared_ptr<CVelClass> GetInNumberByStack(CVelProcess& process) {
  return GetKindByStack(process, CVelClass::TYPE_INNUMBER, Qor::Texts::kNotAnInNumber);
}

boost::shared_ptr<CVelClass> GetGaugeByStack(CVelProcess& process) {
  return GetKindByStack(process, CVelClass::TYPE_GAUGE, Qor::Texts::kNotAGauge);
}

boost::shared_ptr<CVelClass> GetWindowByStack(CVelProcess& process) {
  return GetKindByStack(process, CVelClass::TYPE_WINDOW, Qor::Texts::kNotAWindow);
}
