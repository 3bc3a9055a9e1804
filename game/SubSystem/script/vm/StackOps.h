// The value operations that both routes of the interpreter run: the opcode handlers and the run
// loop's own steps call the same functions, so that the two end with the same values. Integer
// results wrap around in 32 bits; every operation that C++ leaves undefined (overflow,
// INT_MIN / -1, large shifts) has a defined result here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/vm/Variant.h"

// Truncates toward zero; division by zero gives 0, and INT_MIN / -1 wraps to INT_MIN.
inline int32_t ScriptDivide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}

// The remainder has the sign of a; by zero (and by -1) it is 0.
inline int32_t ScriptRemainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// The integer operators that take two ints and give an int (all but the power): false for any
// other opcode.
[[gnu::always_inline]] inline bool IntOperator(uint8_t op, int32_t a, int32_t b, int32_t& result) {
  const uint32_t x = static_cast<uint32_t>(a);
  const uint32_t y = static_cast<uint32_t>(b);
  switch (op) {
    case vrb::Add: result = static_cast<int32_t>(x + y); return true;
    case vrb::Mul: result = static_cast<int32_t>(x * y); return true;
    case vrb::Sub: result = static_cast<int32_t>(x - y); return true;
    case vrb::Div: result = ScriptDivide(a, b); return true;
    case vrb::And: result = a & b; return true;
    case vrb::Or: result = a | b; return true;
    case vrb::Xor: result = a ^ b; return true;
    case vrb::Mod: result = ScriptRemainder(a, b); return true;
    case vrb::Shl: result = static_cast<int32_t>(x << (y & 31u)); return true;
    case vrb::Sar: result = a >> (y & 31u); return true;
    default: return false;
  }
}

inline bool IsIntOperator(uint8_t op) {
  int32_t ignored = 0;
  return IntOperator(op, 0, 1, ignored);
}

// Two texts on top of the stack (a process's, or the run loop's copy of it) become their join, in
// place of the first. A first text that no one else holds (a temporary) is lengthened in place;
// otherwise the join is a new text. False, with nothing changed, unless both values are texts.
template <class Stack>
bool JoinTopTexts(Stack& stack) {
  const size_t n = stack.size();
  if (n < 2) return false;
  VelString* first = stack[n - 2].IfString();
  const VelString* second = stack[n - 1].IfString();
  if (first == nullptr || second == nullptr) return false;
  if (first->IsOnlyHolder()) {
    (*first)->append(**second);
  } else {
    VelString joined = MakePoolString();
    joined->reserve((*first)->size() + (*second)->size());
    joined->append(**first).append(**second);
    *first = std::move(joined);
  }
  stack.pop_back();
  return true;
}

// A string assignment into the variable's own text object (values read from the variable earlier
// show the new text): the characters of the text object source (null for characters of no text
// object), nothing when that is the target's own. Characters in a buffer that is about to go
// (spare, whose characters they are) are taken, not copied.
[[gnu::always_inline]] inline void StoreTextChars(const VelString& target, const std::string* source,
                                                  std::string_view chars, std::string* spare) {
  if (source == target.get()) return;
  if (spare != nullptr) {
    target->swap(*spare);
  } else {
    target->assign(chars);
  }
}

// The same for a text value: one that no one else holds is about to go.
inline void StoreText(const VelString& target, const VelString& value) {
  StoreTextChars(target, value.get(), *value, value.IsOnlyHolder() ? value.get() : nullptr);
}

// Byte by byte as unsigned bytes; a prefix sorts first. Short texts (the usual case) are compared
// here, without a library call.
inline int CompareBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n <= 16) {
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
  } else if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) {
    return c;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A string comparison (StrEq to StrLe).
inline bool CompareTexts(uint8_t op, std::string_view a, std::string_view b) {
  switch (op) {
    case vrb::StrEq: return a.size() == b.size() && CompareBytes(a, b) == 0;
    case vrb::StrNe: return a.size() != b.size() || CompareBytes(a, b) != 0;
    default: break;
  }
  const int c = CompareBytes(a, b);
  switch (op) {
    case vrb::StrGt: return c > 0;
    case vrb::StrGe: return c >= 0;
    case vrb::StrLt: return c < 0;
    default: return c <= 0;
  }
}

// Two texts on top of the stack (a process's, or the run loop's copy of it) are popped and
// compared. False, with nothing changed, unless both values are texts.
template <class Stack>
bool PopComparedTexts(Stack& stack, uint8_t op, bool& result) {
  const size_t n = stack.size();
  if (n < 2) return false;
  const VelString* a = stack[n - 2].IfString();
  const VelString* b = stack[n - 1].IfString();
  if (a == nullptr || b == nullptr) return false;
  result = CompareTexts(op, **a, **b);
  stack.pop_back();
  stack.pop_back();
  return true;
}
