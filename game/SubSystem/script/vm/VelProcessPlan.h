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
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/vm/ScriptFile.h"
#include "game/SubSystem/script/variables/VariableRef.h"

namespace vrb {

// The scope codes added to the variable forms' bases.
inline constexpr uint8_t kGlobalScope = 0;
inline constexpr uint8_t kLocalScope = 3;

// The variable scope a form opcode's scope code names.
[[gnu::always_inline]] inline int FormScope(uint8_t op) { return (op & 3) == kLocalScope ? SCOPE_LOCAL : (op & 3); }

// The reference a reference opcode to a plain variable (IntRef, StringRef or BoolRef with its
// scope code) makes for the variable of the given index.
[[gnu::always_inline]] inline VariableRef PlainReference(uint8_t op, int16_t index) {
  const int type = (op & ~3) == IntRef ? VAR_INT : (op & ~3) == StringRef ? VAR_STRING : VAR_BOOL;
  return MakeVariableRef(type, FormScope(op), index, false, -1);
}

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
  StepStringRef,       // a reference to a local or global string starting "t = a .. b" (b a variable or literal)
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
  // An expression run (below): StepRunCandidate until the loop first reaches it and compiles it,
  // then StepRun, or the opcode's own step when no run starts there.
  StepRunCandidate,
  StepRun,
  StepCount,
};

// An expression run: statements that only read variables and constants, compute ints, bools and
// text comparisons and assign ints and bools (a run goes on past each assignment and each
// conditional jump it does not take, and ends at a jump taken, or before an opcode it does not
// run, with any values left pushed as the opcodes would leave them). Jumps do not end it where
// it can go on: a jump back to its own start goes round again (a loop), a jump forward to a point
// it reaches between statements goes on at that point's nodes (an "if" or "else"), and a jump
// elsewhere is followed once. It may begin with the int assignment after a call, which takes the
// result and the reference the stack holds.
// It is compiled into a small register program (value k of a statement's stack in register k, a
// local or a constant operand read where it is used) that the run loop runs as one step. A
// statement writes only at its end, so when a value is not of the kind the run reads, an element
// would have to grow or the stack has no room, the run stops at the start of that statement and
// the opcodes run one by one from there.
inline constexpr int kMaxRunOpcodes = 48;
static_assert(kMaxRunOpcodes < 128, "a node's x holds an opcode count in 7 bits");

// The binary operators, each with its own node kinds (so that each has its own jump): the left
// operand a register or a local, the right one a register, a constant or a local.
#define QOR_RUN_BINARY(X) \
  X(Add) X(Mul) X(Sub) X(Div) X(And) X(Or) X(Xor) X(Mod) X(Shl) X(Sar) X(Eq) X(Ne) X(Gt) X(Ge) X(Lt) X(Le)
#define QOR_RUN_OPERANDS(X, name) \
  X(name, Register, Register) X(name, Register, Constant) X(name, Register, Local) \
  X(name, Local, Register) X(name, Local, Constant) X(name, Local, Local)

enum RunNodeKind : uint8_t {
  RunConstant,      // r[d] = imm
  RunLocalInt,      // r[d] = local a (an int)
  RunLocalBool,
  RunBlockInt,      // r[d] = global (op's scope 0) or map (1) int a; 0 outside the block
  RunBlockBool,
  RunIntElement,    // r[d] = element r[d] of the array that form op and index a name; 0 outside it
  RunBoolElement,
  RunBoolOperator,  // r[d] = r[a] op r[b]: BoolEq, BoolNe, BoolAnd, BoolOr
  RunNot,           // r[d] = !r[a]
  RunNotLocal,      // r[d] = !local a (a bool)
  RunIsZero,        // r[d] = r[a] == 0
  RunTextCompare,   // r[d] = texts[imm].first op texts[imm].second
  RunTextCompareLiteral,  // r[d] = local a (a text) op the literal at imm of length b
  // The same as the condition of a conditional jump (x as for RunCompareExit*).
  RunTextCompareLiteralExit,
  RunAddToLocal,    // local a (an int) += imm: "x = x + or - constant"
  RunAssignLocalInt,  // r[d] into local a
  RunAssignLocalBool,
  RunAssign,        // r[d] into the global or map variable of reference form op (int or bool) and index a
  RunAssignElement, // r[d + 1] into element r[d] of the array of reference form op and index a
  // The run's first opcode, an int assignment of the values the run found on the stack: an int on
  // top into the plain int variable the reference below it names.
  RunAssignFromStack,
  // op JumpIfTrue or JumpIfFalse on r[d] (or local a): when taken, the run ends at target after x
  // opcodes.
  RunExitIf,
  RunExitIfLocal,
  // A comparison (op) of a and b as in the binary kinds' places, then a conditional jump (x's low
  // bit: 1 JumpIfTrue) that ends the run at target after x >> 1 opcodes when taken.
  RunCompareExitRegisterRegister,
  RunCompareExitRegisterConstant,
  RunCompareExitRegisterLocal,
  RunCompareExitLocalRegister,
  RunCompareExitLocalConstant,
  RunCompareExitLocalLocal,
  // The end: pushes (in order), then RunEnd; or RunExit.
  RunPushInt,       // r[d] pushed as an int
  RunPushBool,
  RunPushReference, // a reference to the plain variable of form op and index a
  RunPushElementReference, // a reference to element r[d] of the array of form op and index a
  RunEndAtCall,     // the run ends at its end, a call (whose step it goes to at once)
  RunEnd,           // the run ends at its end
  RunExit,          // the run ends at target (an unconditional jump's) after x opcodes
  // An unconditional jump back to the run's own start, the last of x opcodes: the run goes on
  // from its first node (a loop), or ends there when the quit check is near.
  RunLoop,
  // r[d] returned from the function, the Return opcode at target and the last of x opcodes: straight to
  // the caller when it takes an int result in local 0's slot, otherwise pushed for the Return.
  RunReturnInt,
#define QOR_RUN_KIND(name, left, right) Run##name##left##right,
#define QOR_RUN_KINDS(name) QOR_RUN_OPERANDS(QOR_RUN_KIND, name)
  QOR_RUN_BINARY(QOR_RUN_KINDS)
#undef QOR_RUN_KINDS
#undef QOR_RUN_KIND
  RunNodeKindCount,
};

// Plain records (no initializers), so that a run's header and nodes share one array.
struct RunNode {
  const void* label;  // where the run loop runs this kind of node
  uint8_t kind;
  uint8_t op;
  uint8_t d;
  uint8_t x;
  // A register, a variable's index, or a local's byte offset from the frame's first local (where
  // the node reaches it unchecked, inside the run's bounds).
  uint32_t a;
  uint32_t b;
  int32_t imm;
  uint32_t target;  // where an exit ends the run
  // For an exit that is a jump forward inside the run (to an "if" or "else" part whose code the
  // run holds too), 0 otherwise: the record of the node it goes on at (low 16 bits) and the
  // opcodes it jumps over (above them), which the nodes after it count but do not run.
  uint32_t skip;
};
static_assert(sizeof(RunNode) == 32, "a run's records are 32 bytes");

// The record before a run's nodes.
struct RunHeader {
  uint32_t end;          // the position after the run
  uint32_t statements;   // the run's first statement record
  // The locals nodes reach without a bounds check (0 to localsRead - 1), in bytes from the first.
  uint32_t localsBytes;
  // The most bytes the stack may hold at the run's start: its opcodes hold up to depth values on
  // it at once, and the stack may not pass its limit.
  uint32_t roomBytes;
  uint8_t opcodes;       // opcodes the run stands for up to its end
};

// Where each statement of a run starts: its first node (from the header), its position, the
// opcodes the run has run before it and the step of its first opcode.
struct RunStatement {
  uint32_t node;
  uint32_t pc;
  uint8_t opcodesBefore;
  uint8_t plainStep;
  uint8_t last;  // the run's last statement
  uint8_t fallbacks;  // times the run stopped here; past a limit the run is dropped (statement 0 only)
};

union RunRecord {
  RunHeader header;
  RunNode node;
};

// The node kind of a binary operator with the given operand places (0 register, 1 constant,
// 2 local on the right; 0 register, 1 local on the left); RunNodeKindCount for none.
inline uint8_t RunBinaryKind(uint8_t op, int left, int right) {
  int base;
  switch (op) {
#define QOR_RUN_CASE(name)                \
  case name:                              \
    base = Run##name##RegisterRegister;   \
    break;
    QOR_RUN_BINARY(QOR_RUN_CASE)
#undef QOR_RUN_CASE
    default:
      return RunNodeKindCount;
  }
  return static_cast<uint8_t>(base + left * 3 + right);
}

// A text a comparison reads: a local string (index), a global or map string, or a literal in the
// code (offset, length).
struct RunText {
  enum Kind : uint8_t { Local, Global, Map, Literal } kind = Literal;
  uint32_t position = 0;
  uint32_t length = 0;
};

// The runs of one code, beside its plan.
struct PlanRuns {
  uint8_t* steps = nullptr;
  std::vector<uint32_t> runAt;  // per position, its run's header record (made with the first run)
  std::vector<RunRecord> records;  // each run's header, then its nodes
  std::vector<RunStatement> statements;
  std::vector<std::pair<RunText, RunText>> texts;
};

// The runs of the plan whose steps these are.
[[gnu::always_inline]] inline PlanRuns* RunsOf(const uint8_t* steps) {
  PlanRuns* runs;
  std::memcpy(&runs, steps - sizeof(runs), sizeof(runs));
  return runs;
}

// Compiles the run at pc (whose step is StepRunCandidate) and sets its step to StepRun, or to the
// opcode's own step when no run starts there or the plan's runs have reached their bound. Each
// node gets the run loop's label for its kind from labels.
void CompileRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& runs, const void* const* labels);
// A run that keeps stopping is dropped: its position gets its own step again.
void DropRun(PlanRuns& runs, uint32_t pc);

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

// "t = a .. b" at pc (t's reference opcode): a a local or global string value, b one too or a
// literal with its NUL inside the code, then Concat and AssignString. The position of the Concat,
// or 0 when the bytes are no such join; for a literal b, its text goes to *literal (when given).
uint32_t JoinAt(const uint8_t* code, uint32_t size, uint32_t pc, std::string_view* literal);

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

// For tests that check every kind of run node is reached: the names of the kinds no run has been
// compiled with since the process state was last reset.
std::vector<std::string> RunKindsNeverCompiled();

}  // namespace vrb
