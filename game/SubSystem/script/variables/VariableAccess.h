// Reads and writes of script variables through a VariableRef. Global and map references reach
// the script manager's global block and current map block (scope 3 counts as map); local
// references reach the slots of the running process's current frame.
//
// Out-of-range indexes read as 0, false, an empty text or no object, and writes to them are
// ignored. Element access through a reference lengthens the array to the element (never
// beyond kMaxArrayLength entries; a larger element is refused with a log line).
#pragma once

#include "game/SubSystem/script/vm/Variant.h"

class CVelVariable;

// The block a global or map reference names (null when there is none, and for local scope).
CVelVariable* GetVariableBlock(int scope);

int32_t GetIntByRef(const VariableRef& ref);
void SetIntByRef(const VariableRef& ref, int32_t value);
bool GetBoolByRef(const VariableRef& ref);
void SetBoolByRef(const VariableRef& ref, bool value);
// A string shares the variable's own text object (a new empty text when there is none).
VelString GetStringByRef(const VariableRef& ref);
VelClassPtr GetClassByRef(const VariableRef& ref);

// The array a reference names (a local slot's array, or array index of the block), or null.
IntArray* GetIntArrayByRef(const VariableRef& ref);
BoolArray* GetBoolArrayByRef(const VariableRef& ref);
StringArray* GetStringArrayByRef(const VariableRef& ref);
