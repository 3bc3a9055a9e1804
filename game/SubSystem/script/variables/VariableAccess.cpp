/*
 * Reads and writes script variables named by a VariableRef: locals in the current process's frame,
 * globals and map variables in the script manager's blocks. Each getter tries the array-element
 * form first, then a local slot, then a block index. A missing process, manager, block, slot or
 * index gives the kind's zero value (0, false, an empty pool string, an empty object) instead of
 * an access. Setters go through StoreThroughReference with HandlerAccess, so they reach the same
 * places the getters read.
 */
#include "game/SubSystem/script/variables/VariableAccess.h"

#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/VariableOps.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

CVelVariable* GetVariableBlock(int scope) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return nullptr;
  // Only the low two bits pick the block; a value that is neither SCOPE_GLOBAL nor SCOPE_LOCAL
  // goes to the map variables.
  switch (scope & 3) {
    case SCOPE_GLOBAL:
      return manager->GetGlobalVariables();
    case SCOPE_LOCAL:
      // Locals live in process frames, not in a block, so callers must reach them through
      // LocalSlot.
      return nullptr;
    default:
      return manager->GetMapVariables();
  }
}

namespace {

Variant* LocalSlot(uint32_t index) {
  CVelProcess* process = CVelProcess::GetCurrent();
  // With no current process there is no frame, and every getter then returns its zero value.
  return process != nullptr ? process->GetLocal(static_cast<int>(index)) : nullptr;
}
Variant* LocalSlot(const VariableRef& ref) { return LocalSlot(ref.GetIndex()); }

bool IsLocal(const VariableRef& ref) { return ref.GetScope() == SCOPE_LOCAL; }

// The variables as the handlers reach them: the current process's frame and the manager's blocks.
struct HandlerAccess {
  Variant* Local(uint32_t index) const { return LocalSlot(index); }
  CVelVariable* Block(int scope) const { return GetVariableBlock(scope); }
};

template <class Array>
Array* ArrayByRef(const VariableRef& ref) {
  // A local array comes from the slot's value; any other array from the block of the reference's
  // scope at its index.
  if (IsLocal(ref)) return LocalArray<Array>(LocalSlot(ref));
  return BlockArray<Array>(GetVariableBlock(ref.GetScope()), ref.GetIndex());
}

}  // namespace

IntArray* GetIntArrayByRef(const VariableRef& ref) { return ArrayByRef<IntArray>(ref); }
BoolArray* GetBoolArrayByRef(const VariableRef& ref) { return ArrayByRef<BoolArray>(ref); }
StringArray* GetStringArrayByRef(const VariableRef& ref) { return ArrayByRef<StringArray>(ref); }

int32_t GetIntByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    IntArray* array = GetIntArrayByRef(ref);
    // When ReachElement refuses the array or the element, the read gives 0 instead of indexing.
    if (!ReachElement(array, ref.element, ElementRefusal::Logged)) return 0;
    return (*array)[static_cast<size_t>(ref.element)];
  }
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    if (slot == nullptr) return 0;
    if (const int32_t* value = slot->IfInt()) return *value;
    // If ScriptTypeError returns, the code falls through to the block lookup; GetVariableBlock
    // gives null for the local scope, so the result is 0.
    ScriptTypeError(TypedPop::Int, VEL_SOURCE_FILE, __LINE__);
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  // An index past the block's ints reads as 0 rather than out of range; the other getters bound
  // their kind's vector the same way.
  if (block == nullptr || ref.GetIndex() >= block->ints.size()) return 0;
  return block->ints[ref.GetIndex()];
}

void SetIntByRef(const VariableRef& ref, int32_t value) {
  // HandlerAccess gives the store the current process's locals and the manager's blocks, the same
  // sources the getters use.
  StoreThroughReference(ref, value, HandlerAccess {}, ElementRefusal::Logged);
}

bool GetBoolByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    BoolArray* array = GetBoolArrayByRef(ref);
    if (!ReachElement(array, ref.element, ElementRefusal::Logged)) return false;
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
  StoreThroughReference(ref, value, HandlerAccess {}, ElementRefusal::Logged);
}

VelString GetStringByRef(const VariableRef& ref) {
  if (ref.IsArrayForm()) {
    StringArray* array = GetStringArrayByRef(ref);
    if (!ReachElement(array, ref.element, ElementRefusal::Logged)) return MakePoolString();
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
  // Class references have no array form here; a missing slot, or a slot holding no object, gives
  // an empty pointer.
  if (IsLocal(ref)) {
    Variant* slot = LocalSlot(ref);
    VelClassPtr* object = slot != nullptr ? slot->IfObject() : nullptr;
    return object != nullptr ? *object : VelClassPtr();
  }
  CVelVariable* block = GetVariableBlock(ref.GetScope());
  if (block == nullptr || ref.GetIndex() >= block->classes.size()) return {};
  return block->classes[ref.GetIndex()];
}
