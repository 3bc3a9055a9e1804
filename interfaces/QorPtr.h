// The counted holder the program keeps every module and plug-in object in. Assigning a pointer
// first adds a reference to the new object, then stores it, then releases the object held
// before; destroying or clearing the holder releases its object. A factory's result (made with
// a count of one) is taken over with Adopt, so that the holder owns exactly that reference.
#pragma once

#include <cstddef>
#include <utility>

namespace Qor {

template <class T>
class QorPtr {
public:
  QorPtr() = default;
  QorPtr(std::nullptr_t) {}
  QorPtr(const QorPtr& other) : m_ptr(other.m_ptr) {
    if (m_ptr) m_ptr->AddRef();
  }
  QorPtr(QorPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  ~QorPtr() { Reset(); }

  QorPtr& operator=(T* ptr) {
    if (ptr) ptr->AddRef();
    T* old = std::exchange(m_ptr, ptr);
    if (old) old->Release();
    return *this;
  }
  QorPtr& operator=(const QorPtr& other) { return *this = other.m_ptr; }
  QorPtr& operator=(QorPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  QorPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over the one reference of a new object (from CreateObject or CreateInstance).
  void Adopt(T* ptr) {
    *this = ptr;
    if (ptr) ptr->Release();
  }
  static QorPtr Adopting(T* ptr) {
    QorPtr holder;
    holder.Adopt(ptr);
    return holder;
  }

  void Reset() {
    if (T* old = std::exchange(m_ptr, nullptr)) old->Release();
  }

  T* Get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  bool operator==(const QorPtr& other) const { return m_ptr == other.m_ptr; }
  bool operator==(const T* other) const { return m_ptr == other; }

private:
  T* m_ptr = nullptr;
};

}  // namespace Qor
