// ValueStack: a process's value stack, the sequence of script values with the parts of a vector's
// interface the interpreter uses. Unlike a vector it lets the run loop hold its own copy of the
// three ends (ValueStack::Local) in registers while it runs and hand them back before anything else
// looks at the stack: a value's kind is stored as a byte, and a byte store may alias any memory,
// so a stack reached through memory would have its ends reloaded and stored at every push and pop.
//
// A push onto a full stack and a resize move every value: nothing taken from the stack's storage
// (a pointer or reference to a value, or to what a value holds in place) may be kept across
// anything that can push. What must be kept is held as a StackHeld, which builds with stack checks
// (the sanitizer and fuzzing builds) trap when it is used after the storage it came from moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "game/SubSystem/script/vm/Variant.h"

class ValueStack {
public:
  using value_type = Variant;
  using iterator = Variant*;
  using const_iterator = const Variant*;

  ValueStack() = default;
  ~ValueStack() {
    clear();
    Free(m_begin, capacity());
  }
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;

  size_t size() const { return static_cast<size_t>(m_end - m_begin); }
  size_t capacity() const { return static_cast<size_t>(m_cap - m_begin); }
  bool empty() const { return m_end == m_begin; }
  Variant* data() { return m_begin; }
  const Variant* data() const { return m_begin; }
  iterator begin() { return m_begin; }
  iterator end() { return m_end; }
  const_iterator begin() const { return m_begin; }
  const_iterator end() const { return m_end; }
  Variant& operator[](size_t i) { return m_begin[i]; }
  const Variant& operator[](size_t i) const { return m_begin[i]; }
  Variant& front() { return *m_begin; }
  const Variant& front() const { return *m_begin; }
  Variant& back() { return m_end[-1]; }
  const Variant& back() const { return m_end[-1]; }

  // Exchanges the two stacks' values and storage.
  void swap(ValueStack& other) noexcept {
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    std::swap(m_cap, other.m_cap);
  }
  void reserve(size_t n) {
    if (n > capacity()) Reallocate(n);
  }
#if QOR_STACK_CHECKS
  // Counts the moves of the storage.
  uint32_t generation() const { return m_generation; }
#endif
  // The value is made before the stack grows, so it may be one of the stack's own.
  template <class... Args>
  Variant& emplace_back(Args&&... args) {
    if (m_end == m_cap) [[unlikely]] return GrowAndEmplace(std::forward<Args>(args)...);
    return *::new (static_cast<void*>(m_end++)) Variant(std::forward<Args>(args)...);
  }
  void push_back(const Variant& value) { emplace_back(value); }
  void push_back(Variant&& value) { emplace_back(std::move(value)); }
  void pop_back() { (--m_end)->~Variant(); }
  void clear() {
    while (m_end != m_begin) pop_back();
  }
  // Shorter: the top values go; longer: int 0s are added. Growth is geometric, so a chain of
  // calls that each add their locals moves the stack a bounded number of times.
  void resize(size_t n) {
    while (size() > n) pop_back();
    if (n > capacity()) Reallocate(std::max(n, capacity() * 2));
    while (size() < n) ::new (static_cast<void*>(m_end++)) Variant();
  }
  iterator erase(iterator first, iterator last) {
    iterator out = std::move(last, m_end, first);
    while (m_end != out) pop_back();
    return first;
  }
  iterator erase(iterator at) { return erase(at, at + 1); }
  // count copies of value before at.
  iterator insert(iterator at, size_t count, const Variant& value) {
    const size_t index = static_cast<size_t>(at - m_begin);
    const Variant copy(value);
    const size_t old = size();
    resize(old + count);
    std::move_backward(m_begin + index, m_begin + old, m_end);
    for (size_t i = index; i < index + count; ++i) m_begin[i] = copy;
    return m_begin + index;
  }

  // The run loop's copy of the ends. Between Load and Store the copy is the stack: nothing else
  // may look at the stack until the copy is stored back.
  struct Local {
    // A copy whose runs' room ends at limit values (the stack's limit) or at the storage's end.
    Local(ValueStack& owner, size_t limit) : m_owner(owner), m_limit(limit) { Load(); }
    void Load() {
      m_begin = m_owner.m_begin;
      m_end = m_owner.m_end;
      m_room = m_owner.capacity() > m_limit ? m_begin + m_limit : m_owner.m_cap;
    }
    void Store() const { m_owner.m_end = m_end; }

    size_t size() const { return static_cast<size_t>(m_end - m_begin); }
    bool empty() const { return m_end == m_begin; }
    Variant* data() const { return m_begin; }
    Variant* end() const { return m_end; }
    Variant& operator[](size_t i) const { return m_begin[i]; }
    Variant& back() const { return m_end[-1]; }
    // A push past the room goes through the stack itself (which grows when it is full).
    template <class... Args>
    void emplace_back(Args&&... args) {
      if (m_end >= m_room) [[unlikely]] {
        Store();
        m_owner.emplace_back(std::forward<Args>(args)...);
        Load();
        return;
      }
      ::new (static_cast<void*>(m_end++)) Variant(std::forward<Args>(args)...);
    }
    void pop_back() { (--m_end)->~Variant(); }
    // The top n values go, all of them ints, bools or references (nothing to release).
    void drop_plain(size_t n) { m_end -= n; }
    // Room for `bytes` more bytes of values without growing and inside the limit (a push of
    // several then needs no check of its own). In bytes, which spares a multiplication.
    bool has_room(size_t bytes) const {
      return reinterpret_cast<const char*>(m_room) - reinterpret_cast<const char*>(m_end) >= static_cast<ptrdiff_t>(bytes);
    }
    // Room for n more values made now, so that the pushes after it move nothing (geometric growth);
    // false when n more would pass the limit.
    bool reserve_room(size_t n) {
      if (has_room(n * sizeof(Variant))) return true;
      if (n > m_limit - std::min(size(), m_limit)) return false;
      Store();
      m_owner.reserve(std::max(size() + n, m_owner.capacity() * 2));
      Load();
      return true;
    }
    // A push when has_room (or reserve_room) made room.
    template <class... Args>
    void emplace_unchecked(Args&&... args) {
#if QOR_STACK_CHECKS
      if (m_end >= m_room) StackCheckFailed("a push without room");
#endif
      ::new (static_cast<void*>(m_end++)) Variant(std::forward<Args>(args)...);
    }
    // n int 0s pushed (a call's locals), the stack growing as resize grows it when they do not
    // fit in the room.
    void push_zeros(size_t n) {
      if (!has_room(n * sizeof(Variant))) [[unlikely]] {
        Store();
        m_owner.resize(size() + n);
        Load();
        return;
      }
      for (Variant* const end = m_end + n; m_end != end; ++m_end) ::new (static_cast<void*>(m_end)) Variant();
    }
    const ValueStack& owner() const { return m_owner; }

  private:
    ValueStack& m_owner;
    size_t m_limit;
    Variant* m_begin;
    Variant* m_end;
    // The end of the storage, or the limit's when that comes first: pushes go no further.
    Variant* m_room;
  };

private:
  // A push onto a full stack, kept out of the run loop.
  template <class... Args>
  [[gnu::noinline]] Variant& GrowAndEmplace(Args&&... args) {
    Variant value(std::forward<Args>(args)...);
    Grow();
    return *::new (static_cast<void*>(m_end++)) Variant(std::move(value));
  }
  static void Free(Variant* p, size_t n) {
    if (p != nullptr) std::allocator<Variant>().deallocate(p, n);
  }
  void Grow() { Reallocate(capacity() < 8 ? 16 : capacity() * 2); }
  void Reallocate(size_t n) {
#if QOR_STACK_CHECKS
    ++m_generation;
#endif
    Variant* fresh = std::allocator<Variant>().allocate(n);
    Variant* out = fresh;
    for (Variant* p = m_begin; p != m_end; ++p, ++out) {
      ::new (static_cast<void*>(out)) Variant(std::move(*p));
      p->~Variant();
    }
    Free(m_begin, capacity());
    m_begin = fresh;
    m_end = out;
    m_cap = fresh + n;
  }

  Variant* m_begin = nullptr;
  Variant* m_end = nullptr;
  Variant* m_cap = nullptr;
#if QOR_STACK_CHECKS
  uint32_t m_generation = 0;
#endif

public:
  [[noreturn]] static void StackCheckFailed(const char* what) {
    std::fprintf(stderr, "value stack: %s\n", what);
    std::abort();
  }
};

// A pointer into a value stack's storage (or, made with Outside, to a value that lives elsewhere)
// kept while the stack may be pushed onto. With stack checks it remembers the storage it was
// taken from, and every use traps once that storage has moved; otherwise it is the bare pointer.
// Like a pointer, it holds nothing until it is given a value ("StackHeld<T> {}" holds none): the
// run loop keeps one in each of its registers, which no tick should have to clear.
template <class T>
class StackHeld {
public:
  StackHeld() = default;
  StackHeld(T* p, const ValueStack& stack) : m_p(p) {
#if QOR_STACK_CHECKS
    m_stack = &stack;
    m_generation = stack.generation();
#else
    (void)stack;
#endif
  }
  // Not in any stack: never checked.
  static StackHeld Outside(T* p) {
    StackHeld held {};
    held.m_p = p;
    return held;
  }

  [[gnu::always_inline]] T* get() const {
#if QOR_STACK_CHECKS
    if (m_stack != nullptr && m_stack->generation() != m_generation) {
      ValueStack::StackCheckFailed("a value held across a push that moved the stack");
    }
#endif
    return m_p;
  }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  // Whether it points anywhere (no use of the value, so no check).
  explicit operator bool() const { return m_p != nullptr; }

private:
  T* m_p;
#if QOR_STACK_CHECKS
  const ValueStack* m_stack;
  uint32_t m_generation;
#endif
};
static_assert(std::is_trivially_default_constructible_v<StackHeld<Variant>>, "a register's holds nothing to clear");
