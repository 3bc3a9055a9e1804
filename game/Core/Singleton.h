// Base of the program's few process-wide objects: each publishes its one instance through a
// global pointer while it lives. Tests build and destroy them like any other object.
#pragma once

#include <boost/noncopyable.hpp>

namespace Qor {

template <class T>
class singleton : private boost::noncopyable {
public:
  // The live instance, or null when none exists.
  static T* GetSingleton() { return static_cast<T*>(s_instance); }

protected:
  singleton() { s_instance = this; }
  ~singleton() {
    if (s_instance == this) s_instance = nullptr;
  }

private:
  static inline singleton* s_instance = nullptr;
};

}  // namespace Qor
