// Local declarations: each replaces local i of the current frame with a fresh value.
#include <boost/make_shared.hpp>

#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// An index for which GetLocal gives no slot is ignored and the value is dropped. Otherwise the
// slot's previous value of any kind is replaced by a move.
void SetLocal(CVelProcess& p, int index, Variant&& value) {
  if (Variant* slot = p.GetLocal(index)) *slot = std::move(value);
}

// Each declaration reads one i16 operand, the local index, and resets that slot to the kind's zero
// value.
OpResult LocalInt(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::Int(0));
  return OpResult::Continue;
}

OpResult LocalBool(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::Bool(false));
  return OpResult::Continue;
}

OpResult LocalString(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::String(MakePoolString()));
  return OpResult::Continue;
}

// The operands come in bytecode order: the u8 class type first, then the i16 local index. Swapping
// the two reads would misread both.
OpResult LocalObject(CVelProcess& p, uint8_t) {
  const uint8_t type = p.ReadU8();
  const int16_t index = p.ReadI16();
  SetLocal(p, index, Variant::Object(CreateVelClass(type)));
  return OpResult::Continue;
}

// The array forms give the local a newly made empty array in place of any array it held.
OpResult LocalIntArray(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::Ints(IntArrayPtr::Make()));
  return OpResult::Continue;
}

OpResult LocalBoolArray(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::Bools(BoolArrayPtr::Make()));
  return OpResult::Continue;
}

OpResult LocalStringArray(CVelProcess& p, uint8_t) {
  SetLocal(p, p.ReadI16(), Variant::Strings(StringArrayPtr::Make()));
  return OpResult::Continue;
}

}  // namespace

// Fills the opcode-indexed handler table with the seven declaration opcodes; other entries are
// left untouched.
void RegisterLocalOps(OpHandler* table) {
  table[vrb::DeclInt] = &LocalInt;
  table[vrb::DeclBool] = &LocalBool;
  table[vrb::DeclString] = &LocalString;
  table[vrb::DeclObject] = &LocalObject;
  table[vrb::DeclIntArray] = &LocalIntArray;
  table[vrb::DeclBoolArray] = &LocalBoolArray;
  table[vrb::DeclStringArray] = &LocalStringArray;
}
