// The program's lock pair: a recursive lock (as a Windows critical section is) and the guard
// that holds it for its own lifetime.
#pragma once

#include <mutex>

namespace Qor {

class CCriticalSection {
public:
  CCriticalSection() = default;
  virtual ~CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }

private:
  std::recursive_mutex m_mutex;
};

class QorAutoLock {
public:
  explicit QorAutoLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
  virtual ~QorAutoLock() { m_section.Leave(); }
  QorAutoLock(const QorAutoLock&) = delete;
  QorAutoLock& operator=(const QorAutoLock&) = delete;

private:
  CCriticalSection& m_section;
};

}  // namespace Qor
