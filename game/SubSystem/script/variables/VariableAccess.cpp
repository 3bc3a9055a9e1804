#include "game/SubSystem/script/variables/VariableAccess.h"

#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

CVelVariable* GetVariableBlock(int scope) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return nullptr;
  switch (scope & 3) {
    case SCOPE_GLOBAL:
      return manager->GetGlobalVariables();
    case SCOPE_LOCAL:
      return nullptr;
    default:
      return manager->GetMapVariables();
  }
}

namespace {

Variant* LocalSlot(const VariableRef& ref) {
  CVelProcess* process = CVelProcess::GetCurrent();
  return process != nullptr ? process->GetLocal(static_cast<int>(ref.GetIndex())) : nullptr;
}

bool IsLocal(const VariableRef& ref) { return ref.GetScope() == SCOPE_LOCAL; }

// The element an array-form reference names, when it can be had: element >= 0, the array
// grown to hold it.
template <class Array, class Grow>
bool ReachElement(Array* array, int32_t element, Grow grow) {
  if (array == nullptr || element < 0) return false;
  return grow(*array, static_cast<uint32_t>(element) + 1u);
}

template <class T>
T* BlockArray(std::vector<T>& arrays, uint32_t index) {
  return index < arrays.size() ? &arrays[index] : nullptr;
}

IntArray* LocalInts(const VariableRef& ref) {
  Variant* slot = LocalSlot(ref);
  IntArrayPtr* array = slot != nullptr ? slot->IfInts() : nullptr;
  return array != nullptr ? array->get() : nullptr;
}
BoolArray* LocalBools(const VariableRef& ref) {
  Variant* slot = LocalSlot(ref);
  BoolArrayPtr* array = slot != nullptr ? slot->IfBools() : nullptr;
  return array != nullptr ? array->get() : nullptr;
}
StringArray* LocalStrings(const VariableRef& ref) {
  Variant* slot = LocalSlot(ref);
  StringArrayPtr* array = slot != nullptr ? slot->IfStrings() : nullptr;
  return array != nullptr ? array->get() : nullptr;
}

}  // namespace

IntArray* GetIntArrayByRef(const VariableRef& ref) {
  if (IsLocal(ref)) return LocalInts(ref);
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  return block != nullptr ? BlockArray(block->intArrays, ref.GetIndex()) : nullptr;
}

BoolArray* GetBoolArrayByRef(const VariableRef& ref) {
  if (IsLocal(ref)) return LocalBools(ref);
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  return block != nullptr ? BlockArray(block->boolArrays, ref.GetIndex()) : nullptr;
}

StringArray* GetStringArrayByRef(const VariableRef& ref) {
  if (IsLocal(ref)) return LocalStrings(ref);
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  return block != nullptr ? BlockArray(block->stringArrays, ref.GetIndex()) : nullptr;
}

int32_t GetIntByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    IntArray* array = GetIntArrayByRef(ref);
    if (!ReachElement(array, ref.element, GrowIntArray)) return 0;
    return (*array)[static_cast<size_t>(ref.element)];
  }
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    if (slot == nullptr) return 0;
    if (const int32_t* value = slot->IfInt()) return *value;
    ScriptTypeError(TypedPop::Int, VEL_SOURCE_FILE, __LINE__);
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->ints.size()) return 0;
  return block->ints[ref.GetIndex()];
}

void SetIntByRef(const VariableRef& ref, int32_t value) {
  if (ref.IsArrayForm()) {
    IntArray* array = GetIntArrayByRef(ref);
    if (ReachElement(array, ref.element, GrowIntArray)) (*array)[static_cast<size_t>(ref.element)] = value;
    return;
  }
  if (IsLocal(ref)) {
    if (Variant* slot = LocalSlot(ref)) *slot = Variant::Int(value);
    return;
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block != nullptr && ref.GetIndex() < block->ints.size()) block->ints[ref.GetIndex()] = value;
}

bool GetBoolByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    BoolArray* array = GetBoolArrayByRef(ref);
    if (!ReachElement(array, ref.element, GrowBoolArray)) return false;
    return (*array)[static_cast<size_t>(ref.element)];
  }
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    if (slot == nullptr) return false;
    if (const bool* value = slot->IfBool()) return *value;
    ScriptTypeError(TypedPop::Bool, VEL_SOURCE_FILE, __LINE__);
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->bools.size()) return false;
  return block->bools[ref.GetIndex()];
}

void SetBoolByRef(const VariableRef& ref, bool value) {
  if (ref.IsArrayForm()) {
    BoolArray* array = GetBoolArrayByRef(ref);
    if (ReachElement(array, ref.element, GrowBoolArray)) (*array)[static_cast<size_t>(ref.element)] = value;
    return;
  }
  if (IsLocal(ref)) {
    if (Variant* slot = LocalSlot(ref)) *slot = Variant::Bool(value);
    return;
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block != nullptr && ref.GetIndex() < block->bools.size()) block->bools[ref.GetIndex()] = value;
}

VelString GetStringByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    StringArray* array = GetStringArrayByRef(ref);
    if (!ReachElement(array, ref.element, GrowStringArray)) return MakePoolString();
    return (*array)[static_cast<size_t>(ref.element)];
  }
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    if (slot == nullptr) return MakePoolString();
    if (const VelString* value = slot->IfString()) return *value;
    ScriptTypeError(TypedPop::String, VEL_SOURCE_FILE, __LINE__);
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->strings.size()) return MakePoolString();
  return block->strings[ref.GetIndex()];
}

VelClassPtr GetClassByRef(const VariableRef& ref) {
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    VelClassPtr* object = slot != nullptr ? slot->IfObject() : nullptr;
    return object != nullptr ? *object : VelClassPtr();
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->classes.size()) return {};
  return block->classes[ref.GetIndex()];
}
