// Assignments through references, list assignments, array size and resize, and the variable
// identifier of a class reference.
#include "game/Core/GDebug.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

// Pops the top value and returns it when it is a reference.
bool PopReference(CVelProcess& p, VariableRef& out) {
  ValueStack& stack = p.GetStack();
  if (stack.empty()) return false;
  const VariableRef* ref = stack.back().IfReference();
  const bool found = ref != nullptr;
  if (found) out = *ref;
  stack.pop_back();
  return found;
}

OpResult AssignInt(CVelProcess& p, uint8_t) {
  const int32_t value = p.GetIntByStack();
  VariableRef ref;
  if (PopReference(p, ref)) SetIntByRef(ref, value);
  return OpResult::Continue;
}

OpResult AssignBool(CVelProcess& p, uint8_t) {
  const bool value = p.GetBoolByStack();
  VariableRef ref;
  if (PopReference(p, ref)) SetBoolByRef(ref, value);
  return OpResult::Continue;
}

// The text object a plain (not array) string variable holds, when the reference names one that
// exists: the variable is looked up as the assignment's own pops would look it up (the value
// already popped). Null when the general path must decide.
VelString* FindStringVariable(CVelProcess& p, const VariableRef& ref, size_t stackAfterValue) {
  if (ref.IsArrayForm()) return nullptr;
  if (ref.GetScope() == SCOPE_LOCAL) {
    const CallFrame* frame = p.GetCurrentFrame();
    if (frame == nullptr) return nullptr;
    const int64_t slot = static_cast<int64_t>(frame->base) + ref.GetIndex();
    if (slot < 0 || slot >= static_cast<int64_t>(stackAfterValue)) return nullptr;
    return p.GetStack()[static_cast<size_t>(slot)].IfString();
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->strings.size()) return nullptr;
  return &block->strings[ref.GetIndex()];
}

// Writes into the variable's own text, so values read from it earlier show the new text.
OpResult AssignString(CVelProcess& p, uint8_t) {
  ValueStack& stack = p.GetStack();
  const size_t n = stack.size();
  if (n >= 2) {
    // A text into a string variable reached directly, without taking a share of its text.
    const VelString* value = stack[n - 1].IfString();
    const VariableRef* ref = stack[n - 2].IfReference();
    if (value != nullptr && ref != nullptr && CVelProcess::GetCurrent() == &p) {
      if (VelString* target = FindStringVariable(p, *ref, n - 1)) {
        StoreText(*target, *value);
        stack.pop_back();
        stack.pop_back();
        return OpResult::Continue;
      }
    }
  }
  VelString value = p.GetStringByStack();
  VelString target = p.GetStringByStack();
  StoreText(target, value);
  return OpResult::Continue;
}

// x1 .. xn ref: the array the reference names becomes the values of its kind among x1 .. xn.
template <class Array, class Kept>
void AssignList(CVelProcess& p, Array* (*getArray)(const VariableRef&), Kept keep) {
  const uint32_t n = p.ReadU32();
  ValueStack& stack = p.GetStack();
  if (stack.empty()) return;
  const size_t count = std::min<size_t>(n, stack.size() - 1);
  const size_t first = stack.size() - 1 - count;
  const VariableRef* ref = stack.back().IfReference();
  Array* array = ref != nullptr ? getArray(*ref) : nullptr;
  if (array != nullptr) {
    array->clear();
    for (size_t i = first; i + 1 < stack.size(); ++i) {
      if (array->size() >= kMaxArrayLength) {
        Qor::DebugPrintf("Script list of more than %u values cut\n", kMaxArrayLength);
        break;
      }
      keep(*array, stack[i]);
    }
  }
  stack.resize(first);
}

OpResult AssignIntList(CVelProcess& p, uint8_t) {
  AssignList<IntArray>(p, &GetIntArrayByRef, [](IntArray& array, Variant& v) {
    if (const int32_t* i = v.IfInt()) array.push_back(*i);
  });
  return OpResult::Continue;
}

OpResult AssignStringList(CVelProcess& p, uint8_t) {
  // Each element gets its own text, so the array never shares a text with another variable.
  AssignList<StringArray>(p, &GetStringArrayByRef, [](StringArray& array, Variant& v) {
    if (const VelString* s = v.IfString()) array.push_back(MakePoolString(**s));
  });
  return OpResult::Continue;
}

OpResult AssignBoolList(CVelProcess& p, uint8_t) {
  AssignList<BoolArray>(p, &GetBoolArrayByRef, [](BoolArray& array, Variant& v) {
    if (const bool* b = v.IfBool()) array.push_back(*b);
  });
  return OpResult::Continue;
}

// Leaves the class reference on top and pushes its variable identifier (scope << 30) | (index + 1).
OpResult ClassIdentifier(CVelProcess& p, uint8_t) {
  ValueStack& stack = p.GetStack();
  int32_t id = 0;
  if (!stack.empty()) {
    if (const VariableRef* ref = stack.back().IfReference()) {
      id = static_cast<int32_t>((static_cast<uint32_t>(ref->GetScope()) << 30) | (ref->GetIndex() + 1u));
    }
  }
  p.PushInt(id);
  return OpResult::Continue;
}

OpResult ArrayLength(CVelProcess& p, uint8_t) {
  VariableRef ref;
  int32_t length = -1;
  if (PopReference(p, ref)) {
    switch (ref.GetType()) {
      case VAR_INT:
        if (IntArray* a = GetIntArrayByRef(ref)) length = static_cast<int32_t>(a->size());
        break;
      case VAR_BOOL:
        if (BoolArray* a = GetBoolArrayByRef(ref)) length = static_cast<int32_t>(a->size());
        break;
      case VAR_STRING:
        if (StringArray* a = GetStringArrayByRef(ref)) length = static_cast<int32_t>(a->size());
        break;
      default:
        break;
    }
  }
  p.PushInt(length);
  return OpResult::Continue;
}

// A negative length empties the array; more than kMaxArrayLength is refused.
OpResult ArrayResize(CVelProcess& p, uint8_t) {
  const int32_t n = p.GetIntByStack();
  VariableRef ref;
  if (!PopReference(p, ref) || ref.GetType() == VAR_CLASS) return OpResult::Continue;
  const size_t length = n < 0 ? 0 : static_cast<size_t>(n);
  if (length > kMaxArrayLength) {
    Qor::DebugPrintf("Script array resize to %d refused (at most %u)\n", n, kMaxArrayLength);
    return OpResult::Continue;
  }
  switch (ref.GetType()) {
    case VAR_INT:
      if (IntArray* a = GetIntArrayByRef(ref)) {
        a->resize(length, 0);
        a->shrink_to_fit();
      }
      break;
    case VAR_BOOL:
      if (BoolArray* a = GetBoolArrayByRef(ref)) {
        a->resize(length, false);
        a->shrink_to_fit();
      }
      break;
    case VAR_STRING:
      if (StringArray* a = GetStringArrayByRef(ref)) {
        if (a->size() > length) a->resize(length);
        GrowStringArray(*a, static_cast<uint32_t>(length));
        a->shrink_to_fit();
      }
      break;
    default:
      break;
  }
  return OpResult::Continue;
}

}  // namespace

void RegisterAssignmentOps(OpHandler* table) {
  table[vrb::AssignInt] = &AssignInt;
  table[vrb::AssignString] = &AssignString;
  table[vrb::AssignBool] = &AssignBool;
  table[vrb::AssignIntList] = &AssignIntList;
  table[vrb::AssignStringList] = &AssignStringList;
  table[vrb::AssignBoolList] = &AssignBoolList;
  table[vrb::ClassId] = &ClassIdentifier;
  table[vrb::ArrayLength] = &ArrayLength;
  table[vrb::ArrayResize] = &ArrayResize;
}
