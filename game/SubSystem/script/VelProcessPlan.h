// The run loop's plan of a compiled code: for each byte offset, how the opcode that starts there
// runs. Most opcodes go to their handler; the commonest run inside the loop, and a few common
// sequences run as one step. A plan entry depends only on the bytes of the code, so it is worked
// out once per code (not at every pass through the loop); what depends on the values (their
// kinds, array bounds, the stack limit) is still checked when the step runs, and a step whose
// values do not fit runs its first opcode alone. Every byte offset has its own entry, so a jump
// into the middle of a sequence runs from there as the opcodes would, and pc stays a byte offset
// of the code (saves and jumps see no difference).
#pragma once

#include <cstdint>

#include "game/SubSystem/script/Opcodes.h"
#include "game/SubSystem/script/ScriptFile.h"

namespace vrb {

// The scope codes added to the variable forms' bases.
inline constexpr uint8_t kGlobalScope = 0;
inline constexpr uint8_t kLocalScope = 3;

enum Step : uint8_t {
  StepHandler = 0,
  StepConstant,        // an int constant with all its operand bytes (then perhaps "a[e] = a[e] + or - k")
  StepBool,            // true or false
  StepLocalInt,        // a local int's value (2 operand bytes)
  // local <compare> (8-, 16-, 32-bit constant | local), then a conditional jump
  StepLocalCompareU8,
  StepLocalCompareU16,
  StepLocalCompareU32,
  StepLocalCompareLocal,
  StepLocalArithmetic, // a local int, an int constant and an int operator: the result pushed
  StepBlockInt,        // a global or map int's value (2 operand bytes)
  StepIntRef,          // a reference to a local or global int (2 operand bytes)
  // "x = x + or - (8-, 16-, 32-bit) constant" on a local or global int (then perhaps the jump back)
  StepIntUpdateU8,
  StepIntUpdateU16,
  StepIntUpdateU32,
  StepIntOperator,     // an int operator (all but the power) on two ints
  StepComparison,      // == != > >= < <= on two ints
  StepAssignInt,       // an int into an int variable or an element inside its array
  StepJump,            // with all 4 operand bytes
  StepJumpIf,          // true or false, with all 4 operand bytes
  StepDropOne,
  StepCall,            // with all 4 operand bytes
  StepReturn,
  StepYield,
  StepStringRef,       // a reference to a local or global string (perhaps "t = a .. b" on string variables)
  StepReference,       // a reference to a variable of the other forms (2 operand bytes)
  StepLocalValue,      // a local's value whatever its kind (2 operand bytes)
  StepBlockString,     // a global or map string's value (2 operand bytes)
  StepBlockBool,       // a global or map bool's value (2 operand bytes)
  StepElementRef,      // a reference to an array element, the element on top (2 operand bytes)
  StepIntElement,      // an int array element's value, the element on top (2 operand bytes)
  StepStringElement,   // a string array element's value, the element on top (2 operand bytes)
  StepBoolElement,     // a bool array element's value, the element on top (2 operand bytes)
  StepLiteral,         // a string literal with its NUL inside the code
  StepConcat,          // two texts joined
  StepStringCompare,   // == != > >= < <= on two texts
  StepAssignString,    // a text into a string variable or an element inside its array
  StepAssignBool,      // a bool into a bool variable or an element inside its array
  StepNot,             // not, on a bool
  // A value that the next opcode takes as its operand, without a push: an int constant, a local
  // int or a global or map int before an int operator or comparison (the right operand) or before
  // an element reference or element value (the element); a literal before a join, a string
  // assignment or a string comparison.
  StepConstantOperator,
  StepConstantIndex,
  StepLocalOperator,
  StepLocalIndex,
  StepBlockOperator,
  StepBlockIndex,
  StepLiteralOperand,
  StepCount,
};

[[gnu::always_inline]] inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
[[gnu::always_inline]] inline int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// An integer constant opcode at q with all its operand bytes inside the code: its value and the
// position after it; 0 when there is none.
[[gnu::always_inline]] inline uint32_t ConstantAt(const uint8_t* code, uint32_t size, uint32_t q, int32_t& value) {
  if (q >= size) return 0;
  const uint32_t left = size - q;
  switch (code[q]) {
    case PushU32:
      if (left < 5) return 0;
      value = static_cast<int32_t>(Le32(code + q + 1));
      return q + 5;
    case PushU16:
      if (left < 3) return 0;
      value = static_cast<uint16_t>(Le16(code + q + 1));
      return q + 3;
    case PushU8:
      if (left < 2) return 0;
      value = code[q + 1];
      return q + 2;
    default:
      return 0;
  }
}

[[gnu::always_inline]] inline bool IsComparison(uint8_t op) { return op >= Eq && op <= Le; }

// The step of the opcode at pc (pc < size).
uint8_t PlanStep(const uint8_t* code, uint32_t size, uint32_t pc);

// The plan of the code that owner holds, one entry per byte: made on first use and shared by
// every process that runs the code, until the code itself is gone. Scripts run on the game
// thread only.
const uint8_t* PlanFor(const ByteArrayPtr& owner);

// For tests that check the run loop's own steps against the handlers: while this is on, plans
// made from then on send every opcode to its handler (no step of the run loop, no sequence, no
// call memo), the plain opcode-by-opcode route. It is read when a plan is made, never while one
// runs; plans of the two kinds are kept apart. Off at start and after a reset of the process
// state.
void SetHandlerOnlyPlans(bool on);

}  // namespace vrb
