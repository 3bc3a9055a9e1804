// Constants, literals, variable values and references. The variable forms (128 to 247) carry
// their scope in the two low bits (0 global, 1 map, 3 local) and their form in the others;
// each reads an i16 variable index.
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/vm/VariableOps.h"
#include "game/SubSystem/script/vm/VelProcess.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

// The reference scope of a variable form: 0 global, 1 map, 2 local (opcode scope 3).
int RefScope(uint8_t op) { return (op & 3) == 3 ? SCOPE_LOCAL : (op & 3); }
bool IsLocalForm(uint8_t op) { return (op & 3) == 3; }
uint32_t Index(int16_t i) { return static_cast<uint16_t>(i); }

OpResult PushU32(CVelProcess& p, uint8_t) {
  p.PushInt(static_cast<int32_t>(p.ReadU32()));
  return OpResult::Continue;
}

OpResult PushU16(CVelProcess& p, uint8_t) {
  p.PushInt(static_cast<uint16_t>(p.ReadI16()));
  return OpResult::Continue;
}

OpResult PushU8(CVelProcess& p, uint8_t) {
  p.PushInt(p.ReadU8());
  return OpResult::Continue;
}

OpResult PushLiteral(CVelProcess& p, uint8_t) {
  p.PushString(p.ReadStringLiteral());
  return OpResult::Continue;
}

OpResult PushTrue(CVelProcess& p, uint8_t) {
  p.PushBool(true);
  return OpResult::Continue;
}

OpResult PushFalse(CVelProcess& p, uint8_t) {
  p.PushBool(false);
  return OpResult::Continue;
}

// A copy of local i, whatever its kind (a text is shared, not copied).
void PushLocalCopy(CVelProcess& p, int16_t i) {
  Variant* slot = p.GetLocal(i);
  if (slot == nullptr) {
    p.PushInt(0);
  } else if (const int32_t* value = slot->IfInt()) {
    p.PushInt(*value);
  } else {
    p.PushCopy(*slot);
  }
}

OpResult IntValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  if (IsLocalForm(op)) {
    PushLocalCopy(p, i);
    return OpResult::Continue;
  }
  CVelVariable* block = GetVariableBlock(op & 3);
  p.PushInt(block != nullptr && Index(i) < block->ints.size() ? block->ints[Index(i)] : 0);
  return OpResult::Continue;
}

OpResult StringValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  if (IsLocalForm(op)) {
    PushLocalCopy(p, i);
    return OpResult::Continue;
  }
  CVelVariable* block = GetVariableBlock(op & 3);
  if (block != nullptr && Index(i) < block->strings.size()) {
    p.PushString(block->strings[Index(i)]);
  } else {
    p.PushString(std::string_view());
  }
  return OpResult::Continue;
}

OpResult BoolValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  if (IsLocalForm(op)) {
    PushLocalCopy(p, i);
    return OpResult::Continue;
  }
  CVelVariable* block = GetVariableBlock(op & 3);
  p.PushBool(block != nullptr && Index(i) < block->bools.size() && block->bools[Index(i)]);
  return OpResult::Continue;
}

// The array an element read takes: array i of the block, or the one local i holds.
template <class Array>
const Array* ArrayForRead(CVelProcess& p, uint8_t op, int16_t i) {
  if (IsLocalForm(op)) return LocalArray<Array>(p.GetLocal(i));
  return BlockArray<Array>(GetVariableBlock(op & 3), Index(i));
}

// Element reads never lengthen the array: an element outside it reads as 0, an empty text or
// false (a negative element counts as outside).
OpResult IntElementValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  const int32_t e = p.GetIntByStack();
  p.PushInt(IntInsideArray(ArrayForRead<IntArray>(p, op, i), e));
  return OpResult::Continue;
}

OpResult StringElementValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  const int32_t e = p.GetIntByStack();
  if (const VelString* element = InsideArray(ArrayForRead<StringArray>(p, op, i), e)) {
    p.PushString(*element);
  } else {
    p.PushString(std::string_view());
  }
  return OpResult::Continue;
}

OpResult BoolElementValue(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  const int32_t e = p.GetIntByStack();
  p.PushBool(BoolInsideArray(ArrayForRead<BoolArray>(p, op, i), e));
  return OpResult::Continue;
}

template <int Type>
OpResult WholeArrayRef(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  p.PushReference(MakeVariableRef(Type, RefScope(op), i, true, -1));
  return OpResult::Continue;
}

// Element -1 makes a whole-array reference.
template <int Type>
OpResult ElementRef(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  const int32_t e = p.GetIntByStack();
  p.PushReference(MakeVariableRef(Type, RefScope(op), i, true, e));
  return OpResult::Continue;
}

template <int Type>
OpResult VariableReference(CVelProcess& p, uint8_t op) {
  const int16_t i = p.ReadI16();
  p.PushReference(MakeVariableRef(Type, RefScope(op), i, false, -1));
  return OpResult::Continue;
}

// The three scopes of a variable form that begins at base (global, map and local).
void Form(OpHandler* table, int base, OpHandler handler) {
  table[base] = handler;
  table[base + 1] = handler;
  table[base + 3] = handler;
}

}  // namespace

void RegisterVariableOps(OpHandler* table) {
  Form(table, vrb::IntArrayRef, &WholeArrayRef<VAR_INT>);
  Form(table, vrb::IntElement, &IntElementValue);
  Form(table, vrb::StringArrayRef, &WholeArrayRef<VAR_STRING>);
  Form(table, vrb::StringElement, &StringElementValue);
  Form(table, vrb::BoolArrayRef, &WholeArrayRef<VAR_BOOL>);
  Form(table, vrb::BoolElement, &BoolElementValue);
  table[vrb::PushU32] = &PushU32;
  table[vrb::PushU16] = &PushU16;
  table[vrb::PushU8] = &PushU8;
  Form(table, vrb::IntValue, &IntValue);
  table[vrb::PushString] = &PushLiteral;
  Form(table, vrb::StringValue, &StringValue);
  table[vrb::PushTrue] = &PushTrue;
  Form(table, vrb::BoolValue, &BoolValue);
  table[vrb::PushFalse] = &PushFalse;
  Form(table, vrb::ClassRef, &VariableReference<VAR_CLASS>);
  Form(table, vrb::IntElementRef, &ElementRef<VAR_INT>);
  Form(table, vrb::StringElementRef, &ElementRef<VAR_STRING>);
  Form(table, vrb::BoolElementRef, &ElementRef<VAR_BOOL>);
  Form(table, vrb::IntRef, &VariableReference<VAR_INT>);
  Form(table, vrb::StringRef, &VariableReference<VAR_STRING>);
  Form(table, vrb::BoolRef, &VariableReference<VAR_BOOL>);
}
