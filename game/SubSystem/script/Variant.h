// Variant: the script value, a tagged union whose tag order is also the type byte of its saved
// form: 0 int, 1 string, 2 bool, 3 script object, 4 int array, 5 string array, 6 bool array,
// 7 variable reference.
//
// Strings are shared texts. A string an operation computes is a new text from the string pool;
// a string read from a variable shares the variable's own text object, so a later assignment
// to the variable shows through a value read earlier (and the text stays alive while a value
// still holds it, even when the variable's array is resized away).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/SubSystem/script/VariableRef.h"

class CVelClass;

using VelString = boost::shared_ptr<std::string>;
using IntArray = std::vector<int32_t>;
using BoolArray = std::vector<bool>;
using StringArray = std::vector<VelString>;
using IntArrayPtr = boost::shared_ptr<IntArray>;
using BoolArrayPtr = boost::shared_ptr<BoolArray>;
using StringArrayPtr = boost::shared_ptr<StringArray>;
using VelClassPtr = boost::shared_ptr<CVelClass>;

// Arrays never grow beyond this, so that every array stays saveable with its 16-bit counts.
inline constexpr uint32_t kMaxArrayLength = 65535;

enum class VariantKind : uint8_t {
  Int = 0,
  String = 1,
  Bool = 2,
  Object = 3,
  Ints = 4,
  Strings = 5,
  Bools = 6,
  Reference = 7,
};

// A new text from the program's string pool.
VelString MakePoolString(std::string_view text = {});
VelString MakePoolString(std::string&& text);
inline VelString MakePoolString(const char* text) { return MakePoolString(std::string_view(text)); }

struct Variant {
  using Storage =
      std::variant<int32_t, VelString, bool, VelClassPtr, IntArrayPtr, StringArrayPtr, BoolArrayPtr, VariableRef>;

  // The value lives in a union so that dropping an int, a bool or a reference (most of the
  // stack's traffic) needs no call through the variant's table of destructors: only the kinds that
  // hold a pointer run Storage's destructor.
  union {
    Storage value;
  };

  Variant() : value(std::in_place_index<0>, 0) {}
  // Builds the alternative in place (no temporary value).
  template <size_t I, class... Args>
  explicit Variant(std::in_place_index_t<I> index, Args&&... args) : value(index, std::forward<Args>(args)...) {}
  Variant(const Variant& other) : value(other.value) {}
  Variant(Variant&& other) noexcept : value(std::move(other.value)) {}
  Variant& operator=(const Variant& other) {
    value = other.value;
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    value = std::move(other.value);
    return *this;
  }
  ~Variant() {
    if (!IsPlain()) value.~Storage();
  }
  // An int, a bool or a reference: nothing to release.
  bool IsPlain() const {
    const size_t kind = value.index();
    return kind < 8 && ((0x85u >> kind) & 1u) != 0;
  }
  static Variant Int(int32_t v) { return Variant(Storage(std::in_place_index<0>, v)); }
  static Variant String(VelString v) { return Variant(Storage(std::in_place_index<1>, std::move(v))); }
  static Variant Bool(bool v) { return Variant(Storage(std::in_place_index<2>, v)); }
  static Variant Object(VelClassPtr v) { return Variant(Storage(std::in_place_index<3>, std::move(v))); }
  static Variant Ints(IntArrayPtr v) { return Variant(Storage(std::in_place_index<4>, std::move(v))); }
  static Variant Strings(StringArrayPtr v) { return Variant(Storage(std::in_place_index<5>, std::move(v))); }
  static Variant Bools(BoolArrayPtr v) { return Variant(Storage(std::in_place_index<6>, std::move(v))); }
  static Variant Reference(const VariableRef& v) { return Variant(Storage(std::in_place_index<7>, v)); }

  VariantKind Kind() const { return static_cast<VariantKind>(value.index()); }

  int32_t* IfInt() { return std::get_if<0>(&value); }
  const int32_t* IfInt() const { return std::get_if<0>(&value); }
  VelString* IfString() { return std::get_if<1>(&value); }
  const VelString* IfString() const { return std::get_if<1>(&value); }
  bool* IfBool() { return std::get_if<2>(&value); }
  const bool* IfBool() const { return std::get_if<2>(&value); }
  VelClassPtr* IfObject() { return std::get_if<3>(&value); }
  IntArrayPtr* IfInts() { return std::get_if<4>(&value); }
  StringArrayPtr* IfStrings() { return std::get_if<5>(&value); }
  BoolArrayPtr* IfBools() { return std::get_if<6>(&value); }
  VariableRef* IfReference() { return std::get_if<7>(&value); }
  const VariableRef* IfReference() const { return std::get_if<7>(&value); }

private:
  explicit Variant(Storage&& storage) : value(std::move(storage)) {}
};
