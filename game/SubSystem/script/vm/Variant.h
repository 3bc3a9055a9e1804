// Variant: the script value, a tagged union whose tag order is also the type byte of its saved
// form: 0 int, 1 string, 2 bool, 3 script object, 4 int array, 5 string array, 6 bool array,
// 7 variable reference.
//
// Strings are shared texts. A string an operation computes is a new text; a string read from a
// variable shares the variable's own text object, so a later assignment to the variable shows
// through a value read earlier (and the text stays alive while a value still holds it, even when
// the variable's array is resized away).
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "game/SubSystem/script/variables/VariableRef.h"

class CVelClass;

// A shared script text. Texts live on the game thread only, so the count of holders is a plain
// integer. Most texts are temporaries that die within the statement that made them (a literal, a
// joined text on its way into a variable): a text whose last holder lets go returns to a free list
// with its character buffer, and the next new text takes it from there, so such temporaries cost
// neither an allocation nor an atomic count.
class VelString {
public:
  VelString() noexcept = default;
  VelString(const VelString& other) noexcept : m_text(other.m_text) {
    if (m_text != nullptr) ++m_text->holders;
  }
  VelString(VelString&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  VelString& operator=(const VelString& other) noexcept {
    VelString(other).swap(*this);
    return *this;
  }
  VelString& operator=(VelString&& other) noexcept {
    VelString(std::move(other)).swap(*this);
    return *this;
  }
  ~VelString() {
    if (m_text != nullptr && --m_text->holders == 0) Recycle(m_text);
  }

  std::string& operator*() const { return m_text->text; }
  std::string* operator->() const { return &m_text->text; }
  // The text object (its identity), or null.
  std::string* get() const { return m_text != nullptr ? &m_text->text : nullptr; }
  explicit operator bool() const { return m_text != nullptr; }
  void reset() noexcept { VelString().swap(*this); }
  void swap(VelString& other) noexcept { std::swap(m_text, other.m_text); }
  // No other value or variable holds this text: changing it in place is seen by no one else.
  bool IsOnlyHolder() const { return m_text != nullptr && m_text->holders == 1; }

  friend bool operator==(const VelString& a, const VelString& b) { return a.m_text == b.m_text; }

  // A new text: from the free list when it has one.
  static VelString Make(std::string_view text);
  static VelString Make(std::string&& text);

private:
  struct Text {
    std::string text;
    uint32_t holders = 1;
    Text* next = nullptr;  // in the free list
  };
  // The texts ready for reuse, with their buffers.
  struct FreeList {
    Text* head;
    uint32_t count;
  };
  // At most this many texts wait for reuse, each keeping at most kKeptCapacity bytes.
  static constexpr uint32_t kMaxFree = 256;
  static constexpr size_t kKeptCapacity = 256;
  static inline constinit FreeList s_free {nullptr, 0};

  explicit VelString(Text* text) : m_text(text) {}
  static Text* Take() {
    Text* text = s_free.head;
    if (text == nullptr) [[unlikely]] return new Text;
    s_free.head = text->next;
    --s_free.count;
    text->holders = 1;
    return text;
  }
  static void Recycle(Text* text) {
    if (s_free.count >= kMaxFree || text->text.capacity() > kKeptCapacity) [[unlikely]] {
      Drop(text);
      return;
    }
    text->text.clear();
    text->next = s_free.head;
    s_free.head = text;
    ++s_free.count;
  }
  static void Drop(Text* text);

  Text* m_text = nullptr;
};

inline VelString VelString::Make(std::string_view text) {
  Text* made = Take();
  made->text.assign(text.data(), text.size());
  return VelString(made);
}

inline VelString VelString::Make(std::string&& text) {
  Text* made = Take();
  made->text = std::move(text);
  return VelString(made);
}

// A shared script array. Arrays live on the game thread only, as texts do, so the count of holders
// is a plain integer: a recursion that passes an array down costs no atomic count per call.
template <class T>
class VelArray {
public:
  VelArray() noexcept = default;
  VelArray(const VelArray& other) noexcept : m_box(other.m_box) {
    if (m_box != nullptr) ++m_box->holders;
  }
  VelArray(VelArray&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
  VelArray& operator=(const VelArray& other) noexcept {
    VelArray(other).swap(*this);
    return *this;
  }
  VelArray& operator=(VelArray&& other) noexcept {
    VelArray(std::move(other)).swap(*this);
    return *this;
  }
  ~VelArray() {
    if (m_box != nullptr && --m_box->holders == 0) delete m_box;
  }

  T& operator*() const { return m_box->items; }
  T* operator->() const { return &m_box->items; }
  // The array object (its identity), or null.
  T* get() const { return m_box != nullptr ? &m_box->items : nullptr; }
  explicit operator bool() const { return m_box != nullptr; }
  void reset() noexcept { VelArray().swap(*this); }
  void swap(VelArray& other) noexcept { std::swap(m_box, other.m_box); }

  friend bool operator==(const VelArray& a, const VelArray& b) { return a.m_box == b.m_box; }

  // A new array built from args.
  template <class... Args>
  static VelArray Make(Args&&... args) {
    return VelArray(new Box {T(std::forward<Args>(args)...), 1});
  }

private:
  struct Box {
    T items;
    uint32_t holders;
  };
  explicit VelArray(Box* box) noexcept : m_box(box) {}

  Box* m_box = nullptr;
};

using IntArray = std::vector<int32_t>;
using BoolArray = std::vector<bool>;
using StringArray = std::vector<VelString>;
using IntArrayPtr = VelArray<IntArray>;
using BoolArrayPtr = VelArray<BoolArray>;
using StringArrayPtr = VelArray<StringArray>;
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

// A new text.
inline VelString MakePoolString(std::string_view text = {}) { return VelString::Make(text); }
inline VelString MakePoolString(std::string&& text) { return VelString::Make(std::move(text)); }
inline VelString MakePoolString(const char* text) { return VelString::Make(std::string_view(text)); }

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
  // Copied kind by kind, without the variant's table of copy constructors (and its check for a
  // valueless variant) but for a script object.
  Variant(const Variant& other) {
    switch (other.value.index()) {
      case 0: CopyKind<0>(other); break;
      case 1: CopyKind<1>(other); break;
      case 2: CopyKind<2>(other); break;
      case 4: CopyKind<4>(other); break;
      case 5: CopyKind<5>(other); break;
      case 6: CopyKind<6>(other); break;
      case 7: CopyKind<7>(other); break;
      default: std::construct_at(&value, other.value); break;
    }
  }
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
    if (!IsPlain()) Release();
  }
  // Replaces a plain value (an int, a bool or a reference), which has nothing to release, with
  // alternative I.
  template <size_t I, class... Args>
  void ReplacePlain(Args&&... args) {
    std::construct_at(&value, std::in_place_index<I>, std::forward<Args>(args)...);
  }
  // Stores v as alternative I (an int or a bool): in place when the value already is one, otherwise
  // in place of the old value, which goes.
  template <size_t I, class T>
  void Store(T v) {
    if (auto* same = std::get_if<I>(&value)) {
      *same = v;
    } else {
      Release();
      std::construct_at(&value, std::in_place_index<I>, v);
    }
  }
  // An int, a bool or a reference: nothing to release.
  bool IsPlain() const {
    // The kinds' bits: 0, 2 and 7 are plain. A valueless variant's index (all ones) lands on bit 31,
    // which is clear.
    const unsigned kind = static_cast<uint8_t>(value.index());
    return ((0x85u >> (kind & 31u)) & 1u) != 0;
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
  template <size_t I>
  void CopyKind(const Variant& other) {
    std::construct_at(&value, std::in_place_index<I>, *std::get_if<I>(&other.value));
  }
  // What the value holds is let go, kind by kind (without the variant's table of destructors); the
  // storage is then dead until a new value is built in it (or the Variant itself goes).
  void Release() {
    switch (value.index()) {
      case 1: std::destroy_at(std::get_if<1>(&value)); break;
      case 3: std::destroy_at(std::get_if<3>(&value)); break;
      case 4: std::destroy_at(std::get_if<4>(&value)); break;
      case 5: std::destroy_at(std::get_if<5>(&value)); break;
      case 6: std::destroy_at(std::get_if<6>(&value)); break;
      default: break;  // plain, or valueless: nothing is held
    }
  }
};
