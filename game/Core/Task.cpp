#include "game/Core/Task.h"

#include "game/Core/GDebug.h"

namespace Qor {
namespace {

CTaskManager* g_currentManager = nullptr;

}  // namespace

bool TaskPriorityLess::operator()(const boost::shared_ptr<CTask>& a, const boost::shared_ptr<CTask>& b) const {
  return a->GetPriority() < b->GetPriority();
}

bool TaskPriorityLess::operator()(const boost::shared_ptr<CTask>& a, int priority) const {
  return a->GetPriority() < priority;
}

bool TaskPriorityLess::operator()(int priority, const boost::shared_ptr<CTask>& b) const {
  return priority < b->GetPriority();
}

// ---------------------------------------------------------------------------------------------
// CTask

CTask::CTask(int priority) : m_priority(priority) {
  CTaskManager* manager = CTaskManager::GetCurrent();
  CSystem* system = manager != nullptr ? manager->GetCurrentSystem() : nullptr;
  if (system == nullptr) {
    // Nothing could own the task: it stays outside every system and is never updated.
    DebugPrintf("Task created while no system is current\n");
    return;
  }
  // The first owner sets the weak self; the system's set keeps the task once the local owner
  // goes at the end of the constructor.
  boost::shared_ptr<CTask> self(this);
  system->Insert(self);
}

CTask::~CTask() = default;

void CTask::SetPriority(int priority) {
  if (priority == m_priority) return;
  m_priority = priority;
  if (m_inSet && m_system != nullptr) m_system->ReorderTask(this);
}

void CTask::End() { m_ended = true; }

// ---------------------------------------------------------------------------------------------
// CSystem

CSystem::CSystem() : m_manager(CTaskManager::GetCurrent()) {
  if (m_manager == nullptr) {
    DebugPrintf("System created while no task manager is current\n");
    return;
  }
  boost::shared_ptr<CSystem> self(this);
  // Installing releases the previous current system (and with it, its tasks).
  m_manager->m_current = self;
}

CSystem::~CSystem() { EraseAll(); }

void CSystem::Insert(const boost::shared_ptr<CTask>& task) {
  // A multiset inserts an equal key after the ones already there.
  task->m_position = m_tasks.insert(task);
  task->m_inSet = true;
  task->m_system = this;
}

void CSystem::Erase(TaskSet::iterator position) {
  boost::shared_ptr<CTask> task = *position;  // the task outlives its node
  m_tasks.erase(position);
  task->m_inSet = false;
  task->m_system = nullptr;
}

void CSystem::EraseAll() {
  TaskSet doomed;
  doomed.swap(m_tasks);
  for (const auto& task : doomed) {
    task->m_inSet = false;
    task->m_system = nullptr;
  }
  // The tasks are released here, after the set is already empty: a destructor that looks at
  // the system finds nothing half-erased.
}

void CSystem::ReorderTask(CTask* task) {
  if (task == nullptr || !task->m_inSet || task->m_system != this) return;
  boost::shared_ptr<CTask> owner = *task->m_position;
  m_tasks.erase(task->m_position);
  task->m_position = m_tasks.insert(owner);
  ++task->m_reorders;
}

// ---------------------------------------------------------------------------------------------
// CTaskManager

CTaskManager::CurrentScope::CurrentScope(CTaskManager* manager) : m_previous(g_currentManager) {
  g_currentManager = manager;
}

CTaskManager::CurrentScope::~CurrentScope() { g_currentManager = m_previous; }

CTaskManager::CTaskManager() = default;

CTaskManager::~CTaskManager() {
  {
    CurrentScope scope(this);
    if (m_current) m_current->EraseAll();
    m_current.reset();
  }
  // After the scope has restored the previous manager, which may have been this one.
  if (g_currentManager == this) g_currentManager = nullptr;
}

CTaskManager* CTaskManager::GetCurrent() { return g_currentManager; }

void CTaskManager::MakeCurrent() { g_currentManager = this; }

void CTaskManager::ChangeSystem(const SystemFactory& factory) {
  CurrentScope scope(this);
  if (m_current) {
    m_current->EraseAll();
    m_current.reset();
  }
  m_changed = true;
  m_factory = factory;
  if (m_factory) m_factory();
}

void CTaskManager::ReturnSystem() {
  CurrentScope scope(this);
  m_changed = true;
  if (m_current) {
    m_current->EraseAll();
    m_current.reset();
  }
}

void CTaskManager::Update() {
  m_changed = false;
  if (!m_current) return;
  CurrentScope scope(this);
  // Owners of the system, the running task and its successor are kept for the whole step, so
  // that an update which changes the system or ends itself never leaves the walk holding
  // something destroyed.
  boost::shared_ptr<CSystem> system = m_current;
  system->Update();
  if (m_changed) return;

  TaskSet& tasks = system->m_tasks;
  for (const auto& task : tasks) task->m_updated = false;

  auto it = tasks.begin();
  while (it != tasks.end()) {
    boost::shared_ptr<CTask> task = *it;
    if (task->m_ended) {
      auto next = std::next(it);
      system->Erase(it);
      it = next;
      continue;
    }
    if (task->m_updated) {
      ++it;
      continue;
    }
    auto next = std::next(it);
    boost::shared_ptr<CTask> successor = next != tasks.end() ? *next : nullptr;
    const int successorPriority = successor ? successor->m_priority : 0;
    const unsigned successorReorders = successor ? successor->m_reorders : 0;
    task->m_updated = true;
    task->Update();
    if (m_changed) return;
    if (!successor) {
      it = tasks.end();
    } else if (successor->m_inSet && successor->m_system == system.get() &&
               successor->m_reorders == successorReorders) {
      it = successor->m_position;
    } else {
      // The successor was re-sorted by the update (even away and back to the same priority,
      // which puts it behind its equals): go on from where it stood. Everything already
      // updated there is passed over by its mark.
      it = tasks.lower_bound(successorPriority);
    }
  }
}

void CTaskManager::Draw() {
  if (!m_current) return;
  CurrentScope scope(this);
  boost::shared_ptr<CSystem> system = m_current;
  system->Draw();
  TaskSet& tasks = system->m_tasks;
  auto it = tasks.begin();
  while (it != tasks.end()) {
    boost::shared_ptr<CTask> task = *it;
    auto next = std::next(it);
    boost::shared_ptr<CTask> successor = next != tasks.end() ? *next : nullptr;
    task->Draw();
    if (m_current != system) return;
    if (successor && successor->m_inSet && successor->m_system == system.get()) {
      it = successor->m_position;
    } else {
      it = tasks.end();
    }
  }
}

}  // namespace Qor
