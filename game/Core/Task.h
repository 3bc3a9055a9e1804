// Tasks and systems: everything that lives from frame to frame is a task, updated once and
// drawn once per frame in the order of its priority. Tasks belong to the current system, one
// game mode that owns them; the task manager holds the current system, runs the update and draw
// passes for the frame loop and switches systems through a factory.
//
// A task registers itself with the current system when it is constructed: the system's task set
// becomes its owner (create tasks with new, keep shared_from_this() where a second owner is
// needed). End() only marks a task; the next update pass erases it.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <set>
#include <utility>

namespace Qor {

class CTask;
class CSystem;
class CTaskManager;

struct TaskPriorityLess {
  using is_transparent = void;
  bool operator()(const boost::shared_ptr<CTask>& a, const boost::shared_ptr<CTask>& b) const;
  bool operator()(const boost::shared_ptr<CTask>& a, int priority) const;
  bool operator()(int priority, const boost::shared_ptr<CTask>& b) const;
};

// Ordered by signed priority; equal priorities keep their order of insertion.
using TaskSet = std::multiset<boost::shared_ptr<CTask>, TaskPriorityLess>;

class CTask : public boost::enable_shared_from_this<CTask>, private boost::noncopyable {
public:
  // Registers the task with the current manager's current system (one must be current).
  explicit CTask(int priority);
  virtual ~CTask();

  virtual void Update() = 0;
  virtual void Draw() = 0;
  // Re-sorts the task in its system when the value differs.
  virtual void SetPriority(int priority);
  // Marks the task; the next update pass removes it.
  virtual void End();

  int GetPriority() const { return m_priority; }
  bool IsEnded() const { return m_ended; }
  // True while a system's task set holds the task: an ended task stays there until the next
  // update pass reaches it.
  bool IsInSet() const { return m_inSet; }
  // The mark of the current update pass. A task that must run at once when it is made calls its
  // own Update and sets its mark itself.
  bool IsUpdated() const { return m_updated; }
  void SetUpdated(bool updated) { m_updated = updated; }

private:
  friend class CSystem;
  friend class CTaskManager;

  int m_priority;
  bool m_ended = false;
  bool m_updated = false;
  bool m_inSet = false;
  // Counts re-sorts, so that the update walk sees a task that moved away and back.
  unsigned m_reorders = 0;
  TaskSet::iterator m_position;
  CSystem* m_system = nullptr;
};

class CSystem : private boost::noncopyable {
public:
  // Remembers the current manager and installs itself as that manager's current system
  // (releasing the previous one).
  CSystem();
  virtual ~CSystem();

  virtual void Update() = 0;
  virtual void Draw() = 0;
  virtual void OnResume() {}

  // Re-inserts a task under its new priority, after the tasks of equal priority.
  void ReorderTask(CTask* task);

  CTaskManager* GetManager() const { return m_manager; }
  const TaskSet& GetTasks() const { return m_tasks; }

private:
  friend class CTask;
  friend class CTaskManager;

  void Insert(const boost::shared_ptr<CTask>& task);
  void Erase(TaskSet::iterator position);
  void EraseAll();

  CTaskManager* m_manager;
  TaskSet m_tasks;
};

class CTaskManager : private boost::noncopyable {
public:
  using SystemFactory = boost::function<void()>;

  CTaskManager();
  ~CTaskManager();

  // The manager the running code belongs to (process-wide; set during the passes and by
  // MakeCurrent).
  static CTaskManager* GetCurrent();
  void MakeCurrent();

  // Erases the current system's tasks, drops it and builds a new one with the factory (whose
  // constructor installs itself).
  void ChangeSystem(const SystemFactory& factory);
  // Drops the current system and its tasks; the frame loop ends when none is current.
  void ReturnSystem();

  // The per-frame passes.
  void Update();
  void Draw();

  CSystem* GetCurrentSystem() const { return m_current.get(); }
  bool HasSystem() const { return static_cast<bool>(m_current); }
  bool IsChanged() const { return m_changed; }

private:
  friend class CSystem;

  // Makes this manager current for a scope and restores the previous one afterwards.
  class CurrentScope {
  public:
    explicit CurrentScope(CTaskManager* manager);
    ~CurrentScope();

  private:
    CTaskManager* m_previous;
  };

  bool m_changed = false;
  SystemFactory m_factory;
  boost::shared_ptr<CSystem> m_current;
};

}  // namespace Qor
