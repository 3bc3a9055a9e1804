// VariableRef: the two-word value by which scripts and the engine name a variable: its type,
// scope, index and, for arrays, an element.
//
// Word 0: bits 0-1 type (0 int, 1 bool, 2 string, 3 class object); bits 2-3 scope (0 global,
// 1 map, 2 local; 3 is treated as map); bit 4 whole array; bit 5 array element; bits 6-21 the
// variable index. Word 1: the element index, -1 when the reference names no element.
#pragma once

#include <cstdint>

enum VariableType : int { VAR_INT = 0, VAR_BOOL = 1, VAR_STRING = 2, VAR_CLASS = 3 };
enum VariableScope : int { SCOPE_GLOBAL = 0, SCOPE_MAP = 1, SCOPE_LOCAL = 2 };

struct VariableRef {
  uint32_t word = 0;
  int32_t element = 0;

  int GetType() const { return static_cast<int>(word & 3u); }
  int GetScope() const { return static_cast<int>((word >> 2) & 3u); }
  bool IsWholeArray() const { return (word & 0x10u) != 0; }
  bool IsElement() const { return (word & 0x20u) != 0; }
  // Both array bits are treated alike; the element index decides.
  bool IsArrayForm() const { return (word & 0x30u) != 0; }
  uint32_t GetIndex() const { return (word >> 6) & 0xFFFFu; }

  bool operator==(const VariableRef& other) const { return word == other.word && element == other.element; }
};

// Type and scope are taken modulo 4 and the index modulo 65536. For an array, element -1 names
// the whole array and any other element one entry; a non-array reference sets neither bit.
inline VariableRef MakeVariableRef(int type, int scope, int index, bool isArray, int32_t element) {
  VariableRef ref;
  ref.word = (static_cast<uint32_t>(type) & 3u) | ((static_cast<uint32_t>(scope) & 3u) << 2) |
             ((static_cast<uint32_t>(index) & 0xFFFFu) << 6);
  if (isArray) ref.word |= element == -1 ? 0x10u : 0x20u;
  ref.element = element;
  return ref;
}
