// Making a task and getting an owner of it: the constructor registers the task with the current
// system, whose task set becomes its first owner; with no system current the returned owner is
// the only one (and the task is never updated).
#pragma once

#include <boost/shared_ptr.hpp>
#include <utility>

#include "game/Core/Task.h"

template <class T, class... Args>
boost::shared_ptr<T> NewTask(Args&&... args) {
  T* task = new T(std::forward<Args>(args)...);
  boost::shared_ptr<Qor::CTask> owner = task->weak_from_this().lock();
  if (!owner) return boost::shared_ptr<T>(task);
  return boost::static_pointer_cast<T>(owner);
}
