// The variable operations that both routes of the interpreter run: the opcode handlers (and the
// reads and writes through references) and the run loop's own steps call the same functions, so
// that each check is made in one place and the two end with the same values. Every bounds check
// compares indexes before any address is formed.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "game/SubSystem/script/variables/VariableRef.h"
#include "game/SubSystem/script/variables/VelVariable.h"
#include "game/SubSystem/script/vm/Variant.h"

// How each kind of array is held: by a local (its alternative of a value) and by a variable block.
template <class Array>
struct ArrayKind;
template <>
struct ArrayKind<IntArray> {
  static IntArrayPtr* Held(Variant& value) { return value.IfInts(); }
  static std::vector<IntArray>& Kept(CVelVariable& block) { return block.intArrays; }
  static bool Grow(IntArray& array, uint32_t n) { return GrowIntArray(array, n); }
};
template <>
struct ArrayKind<BoolArray> {
  static BoolArrayPtr* Held(Variant& value) { return value.IfBools(); }
  static std::vector<BoolArray>& Kept(CVelVariable& block) { return block.boolArrays; }
  static bool Grow(BoolArray& array, uint32_t n) { return GrowBoolArray(array, n); }
};
template <>
struct ArrayKind<StringArray> {
  static StringArrayPtr* Held(Variant& value) { return value.IfStrings(); }
  static std::vector<StringArray>& Kept(CVelVariable& block) { return block.stringArrays; }
  static bool Grow(StringArray& array, uint32_t n) { return GrowStringArray(array, n); }
};

// The array a local's value holds; null for no local or a value of another kind.
template <class Array>
[[gnu::always_inline]] inline Array* LocalArray(Variant* slot) {
  auto* held = slot != nullptr ? ArrayKind<Array>::Held(*slot) : nullptr;
  return held != nullptr ? held->get() : nullptr;
}

// The address of an entry whose index the caller compared with its storage's length: never null
// (an index inside the storage means there is storage), which the compiler is told, so that a
// caller's test of the address for null folds into the comparison already made.
template <class T>
[[gnu::always_inline]] inline T* EntryInside(T* entry) {
  if (entry == nullptr) __builtin_unreachable();
  return entry;
}

// Array index of a block; null for no block or an index outside its arrays.
template <class Array>
[[gnu::always_inline]] inline Array* BlockArray(CVelVariable* block, uint32_t index) {
  if (block == nullptr) return nullptr;
  std::vector<Array>& arrays = ArrayKind<Array>::Kept(*block);
  // The index against the length in bytes, which spares a division by the size of an array.
  const uintptr_t bytes = reinterpret_cast<uintptr_t>(std::to_address(arrays.end())) -
                          reinterpret_cast<uintptr_t>(arrays.data());
  return static_cast<uintptr_t>(index) * sizeof(Array) < bytes ? EntryInside(arrays.data() + index) : nullptr;
}

// The element of an array that lies inside it (a negative one lies outside), or null; an int or
// bool element's value, 0 or false outside.
template <class Array>
[[gnu::always_inline]] inline auto InsideArray(Array* array, int32_t element) -> decltype(&(*array)[0]) {
  return array != nullptr && static_cast<uint32_t>(element) < array->size()
             ? EntryInside(&(*array)[static_cast<uint32_t>(element)])
             : nullptr;
}
[[gnu::always_inline]] inline int32_t IntInsideArray(const IntArray* array, int32_t element) {
  const int32_t* inside = InsideArray(array, element);
  return inside != nullptr ? *inside : 0;
}
[[gnu::always_inline]] inline bool BoolInsideArray(const BoolArray* array, int32_t element) {
  return array != nullptr && static_cast<uint32_t>(element) < array->size() && (*array)[static_cast<uint32_t>(element)];
}

// What an element write does past the arrays' limit: the handlers log the refusal (through the
// array's growth), a run stops (nothing logged) and leaves the statement to them.
enum class ElementRefusal : uint8_t { Logged, Quiet };

// The element a write (or a read through a reference) reaches: one past the end lengthens the array
// to hold it. False for no array, a negative element or one beyond the arrays' limit.
template <class Array>
[[gnu::always_inline]] inline bool ReachElement(Array* array, int32_t element, ElementRefusal refusal) {
  if (array == nullptr) return false;
  const uint32_t e = static_cast<uint32_t>(element);
  if (e < array->size()) return true;  // (a negative element is not)
  if (element < 0) return false;
  if (refusal == ElementRefusal::Quiet && e >= kMaxArrayLength) return false;
  return ArrayKind<Array>::Grow(*array, e + 1u);
}

// An int or bool written through a reference, as an assignment makes it: a plain variable of the
// value's kind (a local takes the value's kind, whatever it held; an index outside a block writes
// nothing), or an element (lengthening its array). Access gives the frame's local i (null outside
// the frame) and the variable block of a reference's scope. False, with nothing written, only when
// the element cannot be reached.
template <class T, class Access>
[[gnu::always_inline]] inline bool StoreThroughReference(const VariableRef& ref, T value, const Access& access,
                                                         ElementRefusal refusal) {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, bool>);
  constexpr bool kBool = std::is_same_v<T, bool>;
  using Array = std::conditional_t<kBool, BoolArray, IntArray>;
  const uint32_t index = ref.GetIndex();
  const bool local = ref.GetScope() == SCOPE_LOCAL;
  if (ref.IsArrayForm()) {
    Array* array = local ? LocalArray<Array>(access.Local(index)) : BlockArray<Array>(access.Block(ref.GetScope()), index);
    if (!ReachElement(array, ref.element, refusal)) return false;
    (*array)[static_cast<uint32_t>(ref.element)] = value;
  } else if (local) {
    if (Variant* slot = access.Local(index)) slot->Store<kBool ? 2 : 0>(value);
  } else if (CVelVariable* block = access.Block(ref.GetScope()); block != nullptr) {
    auto& plain = [block]() -> auto& {
      if constexpr (kBool) {
        return block->bools;
      } else {
        return block->ints;
      }
    }();
    if (index < plain.size()) plain[index] = value;
  }
  return true;
}
