// Script objects: what a class-type variable holds. A window, a choice list (Select), a number
// entry (InNumber) or a gauge owns the task that shows it on screen; a Null object owns
// nothing. Objects are shared by variables and by values on the process stacks; destroying one
// ends its task.
//
// A Window object makes its window task on first use; Select, InNumber and Gauge objects are made
// with their task (restored ones come back without it).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace Qor {
class CSaveStream;
class CTask;
}
class CVelProcess;
class CTaskVelWindow;

class CVelClass {
public:
  enum Type : int { TYPE_NULL = 0, TYPE_WINDOW = 1, TYPE_SELECT = 2, TYPE_INNUMBER = 3, TYPE_GAUGE = 4 };
  static constexpr int32_t kDefaultId = 50001;

  CVelClass() = default;
  virtual ~CVelClass();
  CVelClass(const CVelClass&) = delete;
  CVelClass& operator=(const CVelClass&) = delete;

  // The object's save record: its kind byte, then (for a window) its id and window.
  virtual void Serialize(Qor::CSaveStream& stream) const;
  virtual int GetType() const = 0;
  // Whether a wait on the object must go on waiting.
  virtual bool IsBusy() = 0;

  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }

  // The task behind the object, if any.
  const boost::shared_ptr<Qor::CTask>& GetTask() const { return m_task; }
  // Ends the object's task and forgets it (the object stays, without a task).
  void EndTask();

protected:
  boost::shared_ptr<Qor::CTask> m_task;

private:
  int32_t m_id = kDefaultId;
};

class CVelClassNull : public CVelClass {
public:
  int GetType() const override { return TYPE_NULL; }
  bool IsBusy() override { return false; }
};

class CVelClassWindow : public CVelClass {
public:
  void Serialize(Qor::CSaveStream& stream) const override;
  int GetType() const override { return TYPE_WINDOW; }
  // The window task's busy test (the task is made first when missing).
  bool IsBusy() override;
  // The window task, made with the object's id as its priority when there is none yet.
  boost::shared_ptr<CTaskVelWindow> GetWindow();
  // The window task when it exists (never makes one).
  CTaskVelWindow* FindWindow() const;
  // Reads a window task from its saved section and makes it the object's task, with the
  // priority its z gives.
  void RestoreWindow(Qor::CSaveStream& stream);
  // The window task's priority: 88 while z is 60000 or more, otherwise the object's id. Only
  // an object that already has its task is changed.
  void UpdatePriority(int z);
};

class CVelClassSelect : public CVelClass {
public:
  // withTask: the object comes with its choice task (a restored object comes without).
  explicit CVelClassSelect(bool withTask = true);
  int GetType() const override { return TYPE_SELECT; }
  bool IsBusy() override { return false; }
};

class CVelClassInNumber : public CVelClass {
public:
  explicit CVelClassInNumber(bool withTask = true);
  int GetType() const override { return TYPE_INNUMBER; }
  // Busy while the number entry is active.
  bool IsBusy() override;
};

class CVelClassGauge : public CVelClass {
public:
  explicit CVelClassGauge(bool withTask = true);
  int GetType() const override { return TYPE_GAUGE; }
  // Busy while the gauge moves.
  bool IsBusy() override;
};

// The object factory: 0 Null, 1 Window (its task is made on first use), 2 Select, 3 InNumber,
// 4 Gauge; any other type gives no object. Every object starts with the id 50001.
boost::shared_ptr<CVelClass> CreateVelClass(int type);

// The kind byte saved for a class variable that holds no object; it restores as none.
inline constexpr uint8_t kNoObjectKind = 0xFF;

// Writes an object's record, or the no-object kind for an empty pointer.
void SerializeVelClass(Qor::CSaveStream& stream, const boost::shared_ptr<CVelClass>& object);
// Rebuilds an object from its record: 0 Null, 1 Window, 2 to 4 objects without their task, any
// other kind no object.
boost::shared_ptr<CVelClass> RestoreVelClass(Qor::CSaveStream& stream);

// The interpreter's class getters: pop an object (a class reference or a variable identifier)
// and return it when it has the kind asked for; otherwise log the kind's message and return
// nothing.
boost::shared_ptr<CVelClass> GetSelectByStack(CVelProcess& process);
boost::shared_ptr<CVelClass> GetInNumberByStack(CVelProcess& process);
boost::shared_ptr<CVelClass> GetGaugeByStack(CVelProcess& process);
boost::shared_ptr<CVelClass> GetWindowByStack(CVelProcess& process);
