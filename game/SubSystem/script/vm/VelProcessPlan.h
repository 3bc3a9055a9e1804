// The run loop's plan of a compiled code, and the runs it is made of.
//
// Every byte offset of a code has a step: its opcode goes to its handler, or a run starts there.
// A run is a stretch of statements compiled, where the loop first reaches it, into a small
// register program (its nodes) that the loop runs as one step: values a statement pushes live in
// registers (value k of the statement's stack in register k), locals and constants are read where
// they are used, and only what the opcodes would leave behind reaches the value stack. Runs are
// the run loop's one way of going faster than the handlers; everything they do not take goes to
// the handlers, so the two routes share every rare path.
//
// What a run does must end exactly as its opcodes would: every pc, value, log line, halt and
// quit-check point. A run depends only on the bytes of the code; what depends on the values (their
// kinds, array bounds, the stack's limit) is checked as it runs. A statement writes only at its
// end, so when a value is not of the kind the run reads, an element would have to grow or the
// stack has no room, the run stops at the start of that statement and the handlers run it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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

// The reference a reference opcode makes for the variable of the given index: a plain variable
// (IntRef, StringRef, BoolRef) or a whole array (IntArrayRef, StringArrayRef, BoolArrayRef).
[[gnu::always_inline]] inline VariableRef FormReference(uint8_t op, int16_t index) {
  switch (op & ~3) {
    case IntRef: return MakeVariableRef(VAR_INT, FormScope(op), index, false, -1);
    case StringRef: return MakeVariableRef(VAR_STRING, FormScope(op), index, false, -1);
    case BoolRef: return MakeVariableRef(VAR_BOOL, FormScope(op), index, false, -1);
    case IntArrayRef: return MakeVariableRef(VAR_INT, FormScope(op), index, true, -1);
    case StringArrayRef: return MakeVariableRef(VAR_STRING, FormScope(op), index, true, -1);
    default: return MakeVariableRef(VAR_BOOL, FormScope(op), index, true, -1);
  }
}

// The steps of a plan entry: the handler, a run not compiled yet, a compiled run.
#define QOR_STEPS(X) X(Handler) X(RunCandidate) X(Run)
enum Step : uint8_t {
#define QOR_STEP_ENUM(name) Step##name,
  QOR_STEPS(QOR_STEP_ENUM)
#undef QOR_STEP_ENUM
};

// The longest stretch of opcodes a run runs without handing back to the loop (a loop's round, or
// its statements up to its end, a call or a return included).
inline constexpr int kMaxRunOpcodes = 120;
static_assert(kMaxRunOpcodes < 128, "a node's x holds an opcode count in 7 bits");
// A run may take this many values that the stack holds at its start (a call's result, say).
inline constexpr int kMaxTaken = 4;
// Registers: the taken values below register kMaxTaken, a statement's values from it up.
inline constexpr int kRunRegisters = kMaxTaken + kMaxRunOpcodes;

// The binary operators, each with node kinds of its own (so that each has its own jump): the left
// operand a register or a local, the right one a register, a constant or a local.
#define QOR_RUN_BINARY(X, y)                                                                              \
  X(Add, y) X(Mul, y) X(Sub, y) X(Div, y) X(And, y) X(Or, y) X(Xor, y) X(Mod, y) X(Shl, y) X(Sar, y) X(Eq, y) \
  X(Ne, y) X(Gt, y) X(Ge, y) X(Lt, y) X(Le, y)
#define QOR_RUN_OPERANDS(X, name) \
  X(name, Register, Register) X(name, Register, Constant) X(name, Register, Local) \
  X(name, Local, Register) X(name, Local, Constant) X(name, Local, Local)
// The same places as names, for kinds listed one by one: X(name + left + right).
#define QOR_RUN_PAIRS(X, name)                                                          \
  X(name##RegisterRegister) X(name##RegisterConstant) X(name##RegisterLocal)           \
  X(name##LocalRegister) X(name##LocalConstant) X(name##LocalLocal)

// An operand's three places, for the kinds that have one of each: its register, a constant in the
// node, or a local read where it is used. For each, X(name + place).
#define QOR_RUN_PLACES(X, name) X(name##Register) X(name##Constant) X(name##Local)
// The operand places of the binary kinds that read a local (the run loop has a second body for
// each, RunLabels).
#define QOR_RUN_LOCAL_OPERANDS(X, name) \
  X(name, Register, Local) X(name, Local, Register) X(name, Local, Constant) X(name, Local, Local)
// Two operands with three places each (an element and its value): X(first, second) for every
// pair, and for those with a local.
#define QOR_RUN_PLACE_PAIRS(X)                                                 \
  X(Register, Register) X(Register, Constant) X(Register, Local)               \
  X(Constant, Register) X(Constant, Constant) X(Constant, Local)               \
  X(Local, Register) X(Local, Constant) X(Local, Local)
#define QOR_RUN_LOCAL_PLACE_PAIRS(X) \
  X(Register, Local) X(Constant, Local) X(Local, Register) X(Local, Constant) X(Local, Local)

// The node kinds, in one list: the enum, the run loop's labels and the kinds' names are all made
// from it. In the comments r[k] is int register k, t[k] text register k, "local a" the local at
// byte offset a from the frame's first local, "form op" a variable opcode with its scope.
// clang-format off
#define QOR_RUN_NODE_KINDS(X)                                                                                    \
  /* The start of a run that takes values from the stack: checks their kinds, pops them into registers. */     \
  X(Take)                                                                                                        \
  X(TakeInt)           /* one int (a call's result) */                                                           \
  X(TakeInts)          /* ints only */                                                                           \
  X(TakeReferenceInts) /* a reference and ints above it */                                                        \
  X(AssignTaken)       /* "x = f(...)": the int or bool (op AssignInt, AssignBool) on the stack through the */   \
                       /* reference below it, as AssignThrough does, both popped */                             \
  /* Values into registers; a local of another kind stops the run. */                                           \
  X(Constant)          /* r[d] = imm */                                                                          \
  X(LocalInt)          /* r[d] = local a */                                                                      \
  X(LocalBool)                                                                                                   \
  X(BlockInt)          /* r[d] = global (op's scope 0) or map int a; 0 outside the block */                     \
  X(BlockBool)                                                                                                   \
  /* r[d] = element b (placed as the kind says) of the array of form op and index a; 0 outside it. The */    \
  /* kinds without Local before their names reach a global or map variable's array, those with it the */      \
  /* array local a holds, so that neither chooses between the two as it runs. */                               \
  QOR_RUN_PLACES(X, IntElement)                                                                                  \
  QOR_RUN_PLACES(X, BoolElement)                                                                                 \
  QOR_RUN_PLACES(X, LocalIntElement)                                                                             \
  QOR_RUN_PLACES(X, LocalBoolElement)                                                                            \
  X(ArrayLength)       /* r[d] = the length of the array of form op and index a; -1 when there is none */      \
  X(TextLiteral)       /* t[d] = the literal at imm, b bytes long */                                            \
  X(TextLocal)         /* t[d] = local a's text */                                                               \
  X(TextBlock)         /* t[d] = global or map string a; an empty text outside the block */                     \
  /* t[d] = element b of the string array of form op and index a (of local a); an empty text outside it */   \
  QOR_RUN_PLACES(X, TextElement)                                                                                 \
  QOR_RUN_PLACES(X, LocalTextElement)                                                                            \
  /* A value through an element reference (op its form): only inside the array, which a read through */        \
  /* a reference would lengthen. */                                                                              \
  X(ElementThrough)    /* r[d] = int or bool element r[d] of the array of form op and index a */               \
  X(TextElementThrough) /* t[d] = element r[d] of the string array of form op and index a */                   \
  /* Operations. */                                                                                              \
  /* r[d] = r[a] op r[b], each operator a kind of its own */                                                   \
  X(BoolEq) X(BoolNe) X(BoolAnd) X(BoolOr)                                                                      \
  X(Not)               /* r[d] = !r[a] */                                                                        \
  X(NotLocal)          /* r[d] = !local a (a bool) */                                                            \
  X(IsZero)            /* r[d] = r[a] == 0 */                                                                    \
  X(Join)              /* t[d] = t[d] .. t[d + 1] */                                                             \
  X(Length)            /* r[d] = the length of t[d] in characters */                                            \
  /* r[d] = text a op text b, placed as in the binary kinds (a literal as the constant: at imm, b bytes long) */  \
  QOR_RUN_PAIRS(X, TextCompare)                                                                                  \
  /* The end of a statement: its write. */                                                                      \
  X(AddToLocal)        /* local a (an int) += imm: "x = x + or - constant" */                                   \
  X(AssignLocalInt)    /* r[d] into local a */                                                                   \
  /* a + or - b, placed as in the binary kinds, into local target: "x = y + z" */                                \
  QOR_RUN_PAIRS(X, AddIntoLocal)                                                                                 \
  QOR_RUN_PAIRS(X, SubIntoLocal)                                                                                 \
  X(AssignLocalBool)                                                                                             \
  X(Assign)            /* r[d] into the global or map variable of reference form op (int or bool) and index a */ \
  /* Value imm into element b of the array of reference form op and index a (AssignLocal...: the array */    \
  /* local a holds), each placed as the kind says (AssignElement, the element's place, then the value's). */   \
  QOR_RUN_PLACES(X, AssignElementRegister)                                                                       \
  QOR_RUN_PLACES(X, AssignElementConstant)                                                                       \
  QOR_RUN_PLACES(X, AssignElementLocal)                                                                          \
  QOR_RUN_PLACES(X, AssignLocalElementRegister)                                                                  \
  QOR_RUN_PLACES(X, AssignLocalElementConstant)                                                                  \
  QOR_RUN_PLACES(X, AssignLocalElementLocal)                                                                     \
  X(AssignThrough)     /* r[d + 1] (op AssignInt or AssignBool) through the reference taken into d */          \
  /* A text into the plain string variable of reference form op and index (or local) a: t[d], the literal at */ \
  /* imm b bytes long, or local b's text. */                                                                      \
  QOR_RUN_PLACES(X, AssignText)                                                                                  \
  X(AssignTextElement) /* t[d + 1] into element r[d] of the string array of reference form op and index a */    \
  X(AppendText)        /* t[d] appended to the plain string variable of form op and index (or local) a */       \
  /* Jumps. An exit taken ends the run at target after x opcodes, or goes on at a node ahead (skip). */        \
  X(ExitIf)            /* op JumpIfTrue or JumpIfFalse on r[d] */                                                \
  X(ExitIfLocal)       /* the same on local a (a bool) */                                                        \
  /* A comparison of a and b placed as in the binary kinds, then a conditional jump that exits after */       \
  /* x >> 1 opcodes when a stands to b as the kind's name says (a jump on false exits on the opposite). */      \
  QOR_RUN_PAIRS(X, CompareExitEq)                                                                                \
  QOR_RUN_PAIRS(X, CompareExitNe)                                                                                \
  QOR_RUN_PAIRS(X, CompareExitGt)                                                                                \
  QOR_RUN_PAIRS(X, CompareExitGe)                                                                                \
  QOR_RUN_PAIRS(X, CompareExitLt)                                                                                \
  QOR_RUN_PAIRS(X, CompareExitLe)                                                                                \
  QOR_RUN_PAIRS(X, TextCompareExit) /* a text comparison placed as TextCompare's, then a conditional jump */      \
  X(Exit)              /* an unconditional jump, the last of x opcodes */                                       \
  X(Loop)              /* a jump back to the run's start, the last of x opcodes: the run goes round again */   \
  X(AddToLocalLoop)    /* AddToLocal, then Loop */                                                               \
  /* The run's end: the values the opcodes leave, pushed in order, then where it goes. */                      \
  X(PushInt)           /* r[d] .. r[d + x - 1] */                                                                \
  X(PushBool)                                                                                                    \
  X(PushText)          /* t[d]: the variable's own text when it was read from one, otherwise a new text */     \
  X(PushLocal)         /* local a, whatever it holds, as a local's value form pushes it (a call's argument) */ \
  X(PushReference)     /* the reference word imm (element -1) */                                                 \
  X(PushElementReference) /* a reference to element r[d] of the array of form op and index a */                \
  X(End)               /* on at the run's end */                                                                 \
  X(Call)              /* pushes ints r[d] .. r[d + b - 1], then the Call at target, the last of x opcodes */ \
  X(Return)            /* the Return at target, the last of x opcodes */                                        \
  /* The int b, placed as the kind says, returned by the Return at target, the last of x opcodes. */            \
  QOR_RUN_PLACES(X, ReturnInt)                                                                                   \
  X(Yield)             /* the Yield at target, the last of x opcodes */
// clang-format on

// Every kind, in the order of the enum: kind(name) for each kind of the list above, then
// binary(name, left, right) for each operator and operand places.
#define QOR_RUN_OPERANDS_OF(name, binary) QOR_RUN_OPERANDS(binary, name)
#define QOR_RUN_ALL_KINDS(kind, binary) QOR_RUN_NODE_KINDS(kind) QOR_RUN_BINARY(QOR_RUN_OPERANDS_OF, binary)

#define QOR_RUN_ENUM(name) Run##name,
#define QOR_RUN_ENUM_BINARY(name, left, right) Run##name##left##right,
enum RunNodeKind : uint8_t {
  QOR_RUN_ALL_KINDS(QOR_RUN_ENUM, QOR_RUN_ENUM_BINARY)
  RunNodeKindCount,
};
#undef QOR_RUN_ENUM
#undef QOR_RUN_ENUM_BINARY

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
  uint32_t target;  // where an exit ends the run, or the opcode a run's last node stands for
  // For an exit that is a jump forward inside the run (to an "if" or "else" part whose code the
  // run holds too), 0 otherwise: the record of the node it goes on at (low 16 bits) and the
  // opcodes it jumps over (above them), which the nodes after it count but do not run.
  uint32_t skip;
};
static_assert(sizeof(RunNode) == 32, "a run's records are 32 bytes");

// Locals 0 to kGuardedLocals - 1 may be read as ints without a look at their kinds (RunHeader).
inline constexpr uint16_t kGuardedLocals = 32;
// Beyond any stack's bytes (its limit is far below): RunHeader::localsBytes.
inline constexpr uint32_t kRunLooksAtLocals = 0x80000000u;

// The kinds of the values a run takes from the stack.
enum RunTaken : uint8_t { TakenInt, TakenBool, TakenReference, TakenAny };

// The record before a run's nodes.
struct RunHeader {
  uint32_t end;          // the position after the run (where End goes on)
  uint32_t statements;   // the run's first statement record
  // The bytes from the frame's first local that the stack must hold once the taken values are
  // gone: the locals nodes reach without a bounds check; with kRunLooksAtLocals added when the run
  // looks at the kinds of its int locals as it starts (intLocals, below), so that the one
  // comparison of a run's start sends such a run to that look.
  uint32_t localsBytes;
  // The room its pushes need, in bytes: depth values (below).
  uint32_t depthBytes;
  uint8_t opcodes;       // the most opcodes the run runs before it hands back to the loop
  uint8_t taken;         // values taken from the stack, into registers kMaxTaken - taken up
  uint8_t takenKinds[kMaxTaken];  // their kinds, the deepest first
  uint8_t statement;     // a run of one statement (for the last opcodes before the quit check)
  uint8_t loops;         // it goes round a loop (a jump back to its start)
  // The most values its opcodes hold on the stack at once: the room made before it starts, so that
  // its pushes never move the stack.
  uint8_t depth;
  // The run is only "return" of the int a call left ("return f(...)" after its call): its node 1
  // returns the int taken by node 0. An int return that meets it hands the int on to the caller's
  // caller at once.
  uint8_t returnsTaken;
  // The locals its nodes read as ints without looking at their kinds (bit i: local i, below
  // kGuardedLocals): each must hold an int as the run starts, and none of them gets another kind
  // from the run, so that each holds an int wherever a node reads it.
  uint32_t intLocals;
};
static_assert(sizeof(RunHeader) <= sizeof(RunNode), "a run's header fits a node's record");
static_assert(kRunRegisters <= UINT8_MAX, "a run's depth is held in a byte");

// Where each statement of a run starts: its first node (from the header), its position and the
// opcodes the run has run before it.
struct RunStatement {
  uint32_t node;
  uint32_t pc;
  uint8_t opcodesBefore;
  uint8_t last;       // the run's last statement
  uint8_t fallbacks;  // times the run stopped; past a limit the run is dropped (statement 0 only)
};

union RunRecord {
  RunHeader header;
  RunNode node;
};

// The kinds of the families that differ by their operands' places, looked up from the kinds' own
// names, never reached by arithmetic on the enum's order (which the list is free to change).
// One operand: [place], 0 register, 1 constant, 2 local.
using RunPlacedKinds = std::array<uint8_t, 3>;
// Two: [RunPair(left, right)], the left 0 register or 1 local, the right 0 register, 1 constant or
// 2 local.
using RunPairedKinds = std::array<uint8_t, 6>;
constexpr size_t RunPair(int left, int right) { return static_cast<size_t>(left * 3 + right); }
#define QOR_RUN_BY_PLACE(name) RunPlacedKinds{Run##name##Register, Run##name##Constant, Run##name##Local}
#define QOR_RUN_BY_PAIR(name)                                                                                  \
  RunPairedKinds{Run##name##RegisterRegister, Run##name##RegisterConstant, Run##name##RegisterLocal,         \
                 Run##name##LocalRegister,    Run##name##LocalConstant,    Run##name##LocalLocal}
// Element reads: [the array's holder, 0 a global or map variable, 1 a local][the element's place].
using RunElementKinds = std::array<RunPlacedKinds, 2>;
inline constexpr RunElementKinds kRunIntElementKinds = {QOR_RUN_BY_PLACE(IntElement),
                                                        QOR_RUN_BY_PLACE(LocalIntElement)};
inline constexpr RunElementKinds kRunBoolElementKinds = {QOR_RUN_BY_PLACE(BoolElement),
                                                         QOR_RUN_BY_PLACE(LocalBoolElement)};
inline constexpr RunElementKinds kRunTextElementKinds = {QOR_RUN_BY_PLACE(TextElement),
                                                         QOR_RUN_BY_PLACE(LocalTextElement)};
inline constexpr RunPlacedKinds kRunAssignTextKinds = QOR_RUN_BY_PLACE(AssignText);
inline constexpr RunPlacedKinds kRunReturnIntKinds = QOR_RUN_BY_PLACE(ReturnInt);
// [the array's holder, as for the reads][the element's place][the value's place]
inline constexpr std::array<std::array<RunPlacedKinds, 3>, 2> kRunAssignElementKinds = {{
    {QOR_RUN_BY_PLACE(AssignElementRegister), QOR_RUN_BY_PLACE(AssignElementConstant),
     QOR_RUN_BY_PLACE(AssignElementLocal)},
    {QOR_RUN_BY_PLACE(AssignLocalElementRegister), QOR_RUN_BY_PLACE(AssignLocalElementConstant),
     QOR_RUN_BY_PLACE(AssignLocalElementLocal)},
}};
inline constexpr RunPairedKinds kRunTextCompareKinds = QOR_RUN_BY_PAIR(TextCompare);
inline constexpr RunPairedKinds kRunTextCompareExitKinds = QOR_RUN_BY_PAIR(TextCompareExit);
// [the comparison the exit is taken on, from Eq to Le][the operands' places]
inline constexpr std::array<RunPairedKinds, 6> kRunCompareExitKinds = {
    QOR_RUN_BY_PAIR(CompareExitEq), QOR_RUN_BY_PAIR(CompareExitNe), QOR_RUN_BY_PAIR(CompareExitGt),
    QOR_RUN_BY_PAIR(CompareExitGe), QOR_RUN_BY_PAIR(CompareExitLt), QOR_RUN_BY_PAIR(CompareExitLe)};
inline constexpr RunPairedKinds kRunAddIntoLocalKinds = QOR_RUN_BY_PAIR(AddIntoLocal);
inline constexpr RunPairedKinds kRunSubIntoLocalKinds = QOR_RUN_BY_PAIR(SubIntoLocal);
// Each binary operator with its kinds.
struct RunBinaryKinds {
  uint8_t op;
  RunPairedKinds kinds;
};
#define QOR_RUN_BINARY_ENTRY(name, unused) RunBinaryKinds{name, QOR_RUN_BY_PAIR(name)},
inline constexpr RunBinaryKinds kRunBinaryKinds[] = {QOR_RUN_BINARY(QOR_RUN_BINARY_ENTRY, _)};
#undef QOR_RUN_BINARY_ENTRY
#undef QOR_RUN_BY_PAIR
#undef QOR_RUN_BY_PLACE

// The places of a kind of the family (its index there), or -1 for a kind of another family.
constexpr int RunPairOf(const RunPairedKinds& family, uint8_t kind) {
  for (size_t k = 0; k < family.size(); ++k) {
    if (family[k] == kind) return static_cast<int>(k);
  }
  return -1;
}
// The binary operator's entry, or null for an opcode that has none.
constexpr const RunBinaryKinds* RunBinaryOf(uint8_t op) {
  for (const RunBinaryKinds& entry : kRunBinaryKinds) {
    if (entry.op == op) return &entry;
  }
  return nullptr;
}
// The entry of the binary operator whose kinds hold kind, or null.
constexpr const RunBinaryKinds* RunBinaryOfKind(uint8_t kind) {
  for (const RunBinaryKinds& entry : kRunBinaryKinds) {
    if (RunPairOf(entry.kinds, kind) >= 0) return &entry;
  }
  return nullptr;
}
static_assert(RunBinaryOf(Add)->kinds[RunPair(1, 2)] == RunAddLocalLocal &&
                  RunBinaryOfKind(RunLeRegisterLocal)->op == Le &&
                  RunPairOf(kRunCompareExitKinds[Ge - Eq], RunCompareExitGeLocalConstant) ==
                      static_cast<int>(RunPair(1, 1)),
              "the kinds are looked up by their names");

// The node kind of a binary operator with the given operand places (0 register, 1 constant,
// 2 local on the right; 0 register, 1 local on the left); RunNodeKindCount for none.
constexpr uint8_t RunBinaryKind(uint8_t op, int left, int right) {
  const RunBinaryKinds* entry = RunBinaryOf(op);
  return entry != nullptr ? entry->kinds[RunPair(left, right)] : static_cast<uint8_t>(RunNodeKindCount);
}

// The runs of one code, beside its plan.
struct PlanRuns {
  uint8_t* steps = nullptr;
  std::vector<uint32_t> runAt;  // per position, its run's header record (made with the first run)
  // Per position, the header record of its run of one statement (made when the last opcodes
  // before a quit check first reach it), kNoRun where none starts, 0 where none is compiled yet.
  std::vector<uint32_t> statementRunAt;
  std::vector<RunRecord> records;  // each run's header, then its nodes
  std::vector<RunStatement> statements;
};

// The runs of the plan whose steps these are.
[[gnu::always_inline]] inline PlanRuns* RunsOf(const uint8_t* steps) {
  PlanRuns* runs;
  std::memcpy(&runs, steps - sizeof(runs), sizeof(runs));
  return runs;
}

// Where the run loop runs each kind of node (in the order of RunNodeKind): checked for the nodes of
// runs that read their int locals as they go, looking at each one's kind; guarded for those of runs
// that looked at the kinds of all the int locals they read as they started (RunHeader::intLocals),
// where a node that reads an int local has a body of its own that reads it as it is.
struct RunLabels {
  const void* const* checked;
  const void* const* guarded;
};

// Compiles the run at pc (whose step is StepRunCandidate) and sets its step to StepRun, or to
// StepHandler when no run starts there or the plan's runs have reached their bound. Each node
// gets the run loop's label for its kind from labels.
void CompileRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& runs, const RunLabels& labels,
                  int depth = 0);
// The run of the one statement at pc (compiled on first use): the last opcodes before a quit
// check go by statements, where a whole run would pass the check. Its header record, or kNoRun.
inline constexpr uint32_t kNoRun = 0xFFFFFFFFu;
uint32_t StatementRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& runs, const RunLabels& labels);
// A run that keeps stopping is dropped: its position goes to the handler again.
void DropRun(PlanRuns& runs, uint32_t pc);

[[gnu::always_inline]] inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
[[gnu::always_inline]] inline int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The plan of the code that owner holds, one entry per byte: made on first use and shared by
// every process that runs the code, until the code itself is gone. Scripts run on the game
// thread only.
const uint8_t* PlanFor(const ByteArrayPtr& owner);

// For tests that check the runs against the handlers: while this is on, plans made from then on
// send every opcode to its handler (no run, no call memo), the plain opcode-by-opcode route. It
// is read when a plan is made, never while one runs; plans of the two kinds are kept apart. Off
// at start and after a reset of the process state.
void SetHandlerOnlyPlans(bool on);

// For tests that check every kind of run node is reached: the names of the kinds no run has been
// compiled with since the process state was last reset, and "Guarded" before the name of each kind
// with a body of its own for runs that look at their int locals as they start (RunLabels) that no
// such run has been compiled with.
std::vector<std::string> RunKindsNeverCompiled();
// For tests that check the runs are taken: the opcodes the run loop has sent to their handlers
// since the process state was last reset (every opcode on the handlers' route, few on the runs').
uint64_t OpcodesThroughHandlers();
// Counted by the run loop.
extern uint64_t g_opcodesThroughHandlers;

}  // namespace vrb
