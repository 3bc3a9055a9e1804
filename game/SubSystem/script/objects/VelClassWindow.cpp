/*
 * Makes, restores and reprioritizes the window task of a Window object. GetWindow creates the task
 * lazily, so IsBusy always has a task to ask; RestoreWindow ends any old task before reading the
 * saved one.
 */
#include <boost/make_shared.hpp>

#include "game/Core/SaveStream.h"
#include "game/Core/Task.h"
#include "game/Core/TaskOwner.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"

boost::shared_ptr<CTaskVelWindow> CVelClassWindow::GetWindow() {
  if (m_task) return boost::static_pointer_cast<CTaskVelWindow>(m_task);
  boost::shared_ptr<CTaskVelWindow> window = NewTask<CTaskVelWindow>(GetId());
  m_task = window;
  return window;
}

CTaskVelWindow* CVelClassWindow::FindWindow() const { return static_cast<CTaskVelWindow*>(m_task.get()); }

bool CVelClassWindow::IsBusy() { return GetWindow()->IsBusy(); }

void CVelClassWindow::RestoreWindow(Qor::CSaveStream& stream) {
  EndTask();
  boost::shared_ptr<CTaskVelWindow> window = NewTask<CTaskVelWindow>(stream);
  m_task = window;
  UpdatePriority(window->GetZ());
}

void CVelClassWindow::UpdatePriority(int z) {
  if (!m_task) return;
  // Example: z 60000 gives kHighZPriority, z 59999 with id 50001 gives 50001.
  m_task->SetPriority(z >= CTaskVelWindow::kHighZ ? CTaskVelWindow::kHighZPriority : GetId());
}
