#include "game/SubSystem/script/vm/VelProcess.h"

#include <array>
#include <boost/make_shared.hpp>
#include <cstring>
#include <memory>

#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "game/SubSystem/script/variables/VelVariable.h"

namespace {

CVelProcess* g_currentProcess = nullptr;

// Ticks run inside other ticks when a process starts another with its first tick at once; a
// chain of such starts deeper than this waits for the next frame instead of exhausting the
// machine stack.
constexpr int kMaxNestedTicks = 64;
int g_nestedTicks = 0;

class NestedTick {
public:
  NestedTick() { ++g_nestedTicks; }
  ~NestedTick() { --g_nestedTicks; }
  NestedTick(const NestedTick&) = delete;
  NestedTick& operator=(const NestedTick&) = delete;
};

// Sets the current process for a tick and restores the previous one on every way out (a tick
// may start another process's first tick inside it).
class CurrentProcessScope {
public:
  explicit CurrentProcessScope(CVelProcess* process) : m_previous(g_currentProcess) { g_currentProcess = process; }
  ~CurrentProcessScope() { g_currentProcess = m_previous; }
  CurrentProcessScope(const CurrentProcessScope&) = delete;
  CurrentProcessScope& operator=(const CurrentProcessScope&) = delete;

private:
  CVelProcess* m_previous;
};

// Fills a new frame for function functionId, whose header is at entry of the code (bytes, size)
// and begins with word (the parameter count in its low 15 bits, the flag for a returned value in
// its top bit): its parameters are the top values of a stack of n, and it runs from the byte
// after the header. The caller gives the frame its code.
[[gnu::always_inline]] inline void FillFrame(CallFrame& frame, uint32_t functionId, uint16_t word, size_t n,
                                             uint32_t entry, const uint8_t* bytes, uint32_t size) {
  const uint32_t params = word & 0x7FFFu;
  frame.base = static_cast<int32_t>(n - params);
  frame.paramCount = params;
  frame.returnsValue = (word & 0x8000u) != 0;
  frame.functionId = functionId;
  frame.entry = entry;
  frame.bytes = bytes;
  frame.size = size;
  frame.pc = entry + 4;
}

}  // namespace

void ScriptTypeError(TypedPop which, const char* file, int line) {
  switch (which) {
    case TypedPop::Int:
      Qor::DebugPrintf(Qor::Texts::kPopIntFailed, file, line);
      break;
    case TypedPop::String:
      Qor::DebugPrintf(Qor::Texts::kPopStringFailed, file, line);
      break;
    case TypedPop::Bool:
      Qor::DebugPrintf(Qor::Texts::kPopBoolFailed, file, line);
      break;
  }
  if (CScriptManager* manager = CScriptManager::GetSingleton()) manager->Halt();
  throw ScriptHalt();
}

CVelProcess* CVelProcess::GetCurrent() { return g_currentProcess; }

CVelProcess::CVelProcess(uint32_t functionId, const MapScriptRef* mapScript)
    : m_entryFunction(functionId), m_globalFunction((functionId & 0x80000000u) != 0) {
  if (mapScript != nullptr) {
    m_boundToMapScript = true;
    m_mapScript = *mapScript;
  }
  m_stack.reserve(kReservedStack);
  Call(functionId);
}

CVelProcess::~CVelProcess() {
  // The id goes from the exclusive stack only when this process still owned its table entry:
  // a restored or restarted process may own the same id by now.
  CScriptManager* manager = CScriptManager::GetSingleton();
  bool ownedId = manager != nullptr ? manager->RemoveProcess(this) : true;
  if (ownedId && m_id != kNoId) ExclusiveProcessStack::Remove(m_id);
}

bool CVelProcess::Call(uint32_t functionId) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return false;
  CodePosition position = manager->ResolveFunction(functionId, GetBoundMapScript());
  if (!position.code) return false;
  const ByteArray& code = *position.code;
  if (position.entry > code.size() || code.size() - position.entry < 4) {
    Qor::DebugPrintf("Function %u: its header lies outside the code\n", functionId);
    return false;
  }
  if (m_frames.size() >= kMaxFrames) Abort("call depth");

  const uint8_t* header = code.data() + position.entry;
  const uint16_t word = static_cast<uint16_t>(header[0] | (header[1] << 8));
  const int16_t locals = static_cast<int16_t>(header[2] | (header[3] << 8));
  const uint32_t params = word & 0x7FFFu;

  // A process started with fewer values than its function has parameters gets them as int 0,
  // so that its frame always begins inside the stack.
  size_t n = m_stack.size();
  if (n < params) {
    m_stack.insert(m_stack.begin(), params - n, Variant());
    n = params;
  }
  if (locals > 0) {
    if (n + static_cast<size_t>(locals) > kMaxStack) Abort("value stack");
    m_stack.resize(n + static_cast<size_t>(locals));
  }

  CallFrame& frame = m_frames.emplace_back();
  FillFrame(frame, functionId, word, n, position.entry, code.data(), static_cast<uint32_t>(code.size()));
  frame.code = std::move(position.code);
  return true;
}

// The plan of frame i's code, from the frame that owns the code (frame i or, when it borrows,
// a frame below it).
const uint8_t* CVelProcess::PlanOf(size_t i) {
  const ByteArray* code = m_frames[i].code.get();
  for (size_t j = i + 1; j-- > 0;) {
    const CallFrame& frame = m_frames[j];
    if (frame.code.get() == code && frame.code.Owner()) return vrb::PlanFor(frame.code.Owner());
  }
  return nullptr;
}

bool CVelProcess::Return() {
  if (m_frames.empty()) return false;
  const CallFrame& frame = m_frames.back();
  const size_t base = static_cast<size_t>(frame.base);
  if (frame.returnsValue && base < m_stack.size()) {
    // The result takes the place of local 0 (the first slot of the frame) and the rest goes.
    if (base + 1 != m_stack.size()) m_stack[base] = std::move(m_stack.back());
    m_stack.resize(base + 1);
  } else if (frame.returnsValue) {
    // The frame has no slot of its own: the top value is the caller's, which keeps it; the
    // result is a copy.
    Variant result = m_stack.empty() ? Variant() : m_stack.back();
    m_stack.push_back(std::move(result));
  } else if (base < m_stack.size()) {
    m_stack.erase(m_stack.begin() + static_cast<ptrdiff_t>(base), m_stack.end());
  }
  m_frames.pop_back();
  return !m_frames.empty();
}

void CVelProcess::Reset() {
  m_waits.clear();
  m_stack.clear();
  m_frames.clear();
}

void CVelProcess::Stop() {
  m_repeat = false;
  m_frames.clear();
}

void CVelProcess::Abort(const char* what) {
  Qor::DebugPrintf("Script process %d (function %u) outgrew its %s and ends\n", m_id, m_entryFunction, what);
  throw ScriptProcessAbort();
}

bool CVelProcess::Run() {
  if (g_nestedTicks >= kMaxNestedTicks) {
    Qor::DebugPrintf("Script process %d: too many ticks inside one another; it runs at the next frame\n", m_id);
    return true;
  }
  NestedTick nested;
  CurrentProcessScope scope(this);
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager != nullptr && manager->IsHalted()) return true;

  if (!ExclusiveProcessStack::IsEmpty() && ExclusiveProcessStack::Top() != m_id && !m_runNow) {
    if (m_debug) Qor::DebugPrintf(Qor::Texts::kDebugOne);
    return true;
  }

  try {
    for (auto it = m_waits.begin(); it != m_waits.end();) {
      boost::shared_ptr<CVelMiniProcess> wait = *it;
      if (wait->Run()) {
        it = m_waits.erase(it);
      } else {
        ++it;
      }
    }
    if (!m_waits.empty()) return true;
    if (m_frames.empty()) return false;

    Execute();
  } catch (const ScriptHalt&) {
    return true;
  } catch (const ScriptProcessAbort&) {
    m_repeat = false;
    Reset();
    return false;
  }

  if (m_repeat && m_frames.empty()) {
    Reset();
    Call(m_entryFunction);
    return true;
  }
  return !m_frames.empty();
}

namespace {

using namespace vrb;

// The variable forms the run loop reaches itself, by scope.
constexpr uint8_t kGlobalIntElementRef = IntElementRef + kGlobalScope;
constexpr uint8_t kLocalIntElementRef = IntElementRef + kLocalScope;
constexpr uint8_t kLocalIntRef = IntRef + kLocalScope;

// The integer comparisons, without a branch on the operator: each operator is the set of
// outcomes (less, equal, greater) that make it true.
[[gnu::always_inline]] inline bool CompareInts(uint8_t op, int32_t a, int32_t b) {
  constexpr uint8_t kLess = 1, kEqual = 2, kGreater = 4;
  // Eq, Ne, Gt, Ge, Lt, Le
  static constexpr uint8_t kTrueWhen[6] = {kEqual, kLess | kGreater, kGreater, kGreater | kEqual, kLess, kLess | kEqual};
  const uint8_t outcome = a < b ? kLess : a == b ? kEqual : kGreater;
  return (kTrueWhen[op - Eq] & outcome) != 0;
}

// The local at a byte offset from a frame's first local.
[[gnu::always_inline]] inline Variant& LocalAt(Variant* locals, uint32_t offset) {
  return *reinterpret_cast<Variant*>(reinterpret_cast<char*>(locals) + offset);
}

// A binary operator of an expression run, the operator known where it is used.
template <uint8_t Op>
[[gnu::always_inline]] inline int32_t RunCompute(int32_t a, int32_t b) {
  if constexpr (Op >= Eq && Op <= vrb::Le) {
    return CompareInts(Op, a, b) ? 1 : 0;
  } else {
    int32_t result = 0;
    IntOperator(Op, a, b, result);
    return result;
  }
}

// The stack's slot, or null past its end; and whether n more values fit. Both compare byte
// lengths, which spares the division by the value size that the element count costs.
[[gnu::always_inline]] inline Variant* StackSlot(const ValueStack::Local& stack, size_t slot) {
  Variant* begin = stack.data();
  const uintptr_t bytes = reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(begin);
  return slot * sizeof(Variant) < bytes ? begin + slot : nullptr;
}
[[gnu::always_inline]] inline bool StackHasRoom(const ValueStack::Local& stack, size_t n) {
  const uintptr_t bytes = reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data());
  return bytes + n * sizeof(Variant) <= CVelProcess::kMaxStack * sizeof(Variant);
}
// The two values on top of the stack (a below b) when both are ints.
[[gnu::always_inline]] inline bool TopInts(const ValueStack::Local& stack, int32_t*& a, int32_t*& b) {
  const size_t n = stack.size();
  if (n < 2) return false;
  a = stack[n - 2].IfInt();
  b = stack[n - 1].IfInt();
  return a != nullptr && b != nullptr;
}
// A local int (i >= 0) of the frame whose locals begin at base; null when there is none.
[[gnu::always_inline]] inline int32_t* LocalInt(const ValueStack::Local& stack, size_t base, int16_t i) {
  if (i < 0) return nullptr;
  Variant* slot = StackSlot(stack, base + static_cast<size_t>(i));
  return slot != nullptr ? slot->IfInt() : nullptr;
}

// The variable block of a reference's scope (0 global, 2 local: none, 1 or 3 map), from the
// blocks the run loop holds.
[[gnu::always_inline]] inline CVelVariable* RefBlock(int scope, CVelVariable* globals, CVelVariable* maps) {
  return scope == SCOPE_GLOBAL ? globals : scope == SCOPE_LOCAL ? nullptr : maps;
}

// The array of a variable form's scope (op's two low bits: 0 global, 1 map, 3 local) and index i,
// as an element read finds it; null when there is none, or for a local below the frame (the
// handler decides those).
template <class Array, class Ptr, Ptr* (Variant::*Get)(), std::vector<Array> CVelVariable::*Arrays>
[[gnu::always_inline]] inline Array* FormArray(uint8_t op, int16_t i, const ValueStack::Local& stack, size_t base,
                                               CVelVariable* globals, CVelVariable* maps) {
  if ((op & 3) == kLocalScope) {
    if (i < 0) return nullptr;
    Variant* slot = StackSlot(stack, base + static_cast<size_t>(i));
    Ptr* array = slot != nullptr ? (slot->*Get)() : nullptr;
    return array != nullptr ? array->get() : nullptr;
  }
  CVelVariable* block = (op & 3) == 0 ? globals : maps;
  const uint32_t index = static_cast<uint16_t>(i);
  return block != nullptr && index < (block->*Arrays).size() ? &(block->*Arrays)[index] : nullptr;
}

// The element an array-form reference names when it lies inside its array (nothing to grow);
// null otherwise. The local slot is looked up in a stack of n values.
template <class Array, class Ptr, Ptr* (Variant::*Get)(), std::vector<Array> CVelVariable::*Arrays>
[[gnu::always_inline]] inline Array* RefArray(const VariableRef& ref, const ValueStack::Local& stack, size_t n,
                                              size_t base, CVelVariable* globals, CVelVariable* maps) {
  const uint32_t index = ref.GetIndex();
  if (ref.GetScope() == SCOPE_LOCAL) {
    if (base + index >= n) return nullptr;
    Ptr* array = (stack[base + index].*Get)();
    return array != nullptr ? array->get() : nullptr;
  }
  CVelVariable* block = RefBlock(ref.GetScope(), globals, maps);
  return block != nullptr && index < (block->*Arrays).size() ? &(block->*Arrays)[index] : nullptr;
}

// The text a run's comparison reads; false when a local holds no text (the opcodes then run one
// by one). A global or map string outside its block reads as an empty text.
[[gnu::always_inline]] inline bool RunTextAt(const RunText& text, const uint8_t* code, const ValueStack::Local& stack,
                                             size_t base, const CVelVariable* globals, const CVelVariable* maps,
                                             std::string_view& out) {
  switch (text.kind) {
    case RunText::Literal:
      out = std::string_view(reinterpret_cast<const char*>(code + text.position), text.length);
      return true;
    case RunText::Local: {
      const Variant* slot = StackSlot(stack, base + text.position);
      const VelString* value = slot != nullptr ? slot->IfString() : nullptr;
      if (value == nullptr) return false;
      out = **value;
      return true;
    }
    default: {
      const CVelVariable* block = text.kind == RunText::Global ? globals : maps;
      out = block != nullptr && text.position < block->strings.size() ? std::string_view(*block->strings[text.position])
                                                                       : std::string_view();
      return true;
    }
  }
}

}  // namespace
// The text object of a plain string variable named by a value or reference opcode at q (scope
// in its two low bits; local 3), as the opcode would reach it; null when there is none (the
// opcodes then run one by one).
VelString* CVelProcess::StringVariable(const uint8_t* code, uint32_t q, size_t base, CVelVariable* globals,
                                       bool reference) {
  const int16_t i = Le16(code + q + 1);
  switch (code[q] & 3) {
    case 3: {
      // A value opcode reads local i (signed), a reference names local (unsigned) i.
      if (!reference && i < 0) return nullptr;
      const size_t slot = base + static_cast<uint16_t>(i);
      return slot < m_stack.size() ? m_stack[slot].IfString() : nullptr;
    }
    case 0: {
      const uint32_t index = static_cast<uint16_t>(i);
      return globals != nullptr && index < globals->strings.size() ? &globals->strings[index] : nullptr;
    }
    default:
      return nullptr;
  }
}

// "t = a .. b" on string variables, b also a literal (a reference, two values, Concat,
// AssignString), q the position after the reference opcode: the joined text is written straight
// into t's own text object (so values read from t earlier show it, as the assignment does); when
// a is t itself, b is appended to it in place. Returns the position after the sequence, or 0 when
// the opcodes must run one by one.
uint32_t CVelProcess::ConcatStep(const uint8_t* code, uint32_t size, uint32_t q, size_t base, CVelVariable* globals) {
  const uint32_t start = q - 1;
  if (m_stack.size() + 3 > kMaxStack) return 0;
  std::string_view second;
  const uint32_t join = JoinAt(code, size, start, &second);
  if (join == 0) return 0;
  VelString* secondVariable = nullptr;
  VelString* target = StringVariable(code, start, base, globals, true);
  VelString* first = StringVariable(code, start + 3, base, globals, false);
  if (code[start + 6] != vrb::PushString) {
    secondVariable = StringVariable(code, start + 6, base, globals, false);
    if (secondVariable == nullptr) return 0;
    second = **secondVariable;
  }
  if (target == nullptr || first == nullptr || CVelProcess::GetCurrent() != this) return 0;
  std::string& text = **target;
  const bool secondIsTarget = secondVariable != nullptr && secondVariable->get() == target->get();
  if (target->get() != first->get() && !secondIsTarget) {
    text.assign(**first).append(second);
  } else if (target->get() == first->get() && !secondIsTarget) {
    text.append(second);
  } else {
    std::string joined;
    joined.reserve((*first)->size() + second.size());
    joined.append(**first).append(second);
    text = std::move(joined);
  }
  return join + 2;
}

// "array[e] = array[e] + k" (or - k): the constant e (already read, its opcode ending at q), an
// element reference of a global or local int array, the same e and reference again, the constant
// k, Add or Sub and AssignInt. Runs it when the element lies inside the array (nothing to grow)
// and returns the position after it; 0 when the opcodes must run one by one.
uint32_t CVelProcess::ElementStep(const uint8_t* code, uint32_t size, uint32_t q, int32_t e, size_t base,
                                  CVelVariable* globals) {
  if (e < 0 || q >= size || size - q < 3 || m_stack.size() + 3 > kMaxStack) return 0;
  const uint8_t op = code[q];
  if (op != kGlobalIntElementRef && op != kLocalIntElementRef) return 0;
  const int16_t i = Le16(code + q + 1);
  int32_t again = 0;
  const uint32_t second = ConstantAt(code, size, q + 3, again);
  if (second == 0 || again != e || size - second < 3 || code[second] != op || Le16(code + second + 1) != i) return 0;
  int32_t k = 0;
  const uint32_t step = ConstantAt(code, size, second + 3, k);
  if (step == 0 || size - step < 2 || (code[step] != vrb::Add && code[step] != vrb::Sub) || code[step + 1] != vrb::AssignInt) {
    return 0;
  }
  const uint32_t index = static_cast<uint16_t>(i);
  IntArray* array = nullptr;
  if (op == kGlobalIntElementRef) {
    if (globals != nullptr && index < globals->intArrays.size()) array = &globals->intArrays[index];
  } else if (base + index < m_stack.size()) {
    if (IntArrayPtr* local = m_stack[base + index].IfInts()) array = local->get();
  }
  if (array == nullptr || static_cast<uint32_t>(e) >= array->size()) return 0;
  int32_t& element = (*array)[static_cast<size_t>(e)];
  IntOperator(code[step], element, k, element);
  return step + 2;
}

// The run loop keeps the current frame's code, plan, locals base and pc in locals and jumps from
// step to step through a table of labels. Every opcode the plan does not run itself goes through
// the handler table with pc stored back first, and the frame is looked up again after it (a
// handler may call, return or stop). A step that covers a sequence ends at the same pc and with
// the same values as its opcodes would; when its values are not plain ints, its first opcode
// runs alone.
#if defined(__clang__)
#define QOR_RUN_LOOP [[gnu::flatten]]
#else
// GCC would otherwise merge the steps' identical tails into shared blocks, which spreads a loop's
// steps over more taken jumps.
#define QOR_RUN_LOOP [[gnu::flatten, gnu::optimize("no-crossjumping")]]
#endif
QOR_RUN_LOOP void CVelProcess::Execute() {
  const OpHandler* handlers = GetOpHandlers();
  // The stack's ends live in registers while the loop runs: they are stored back before anything
  // else looks at the stack (a handler, a call, a return, leaving the loop) and loaded again after.
  ValueStack::Local stack(m_stack);
#define QOR_LEAVE() \
  do {              \
    stack.Store();  \
    return;         \
  } while (false)
  // The longest sequence a step runs, in opcodes (an expression run).
  constexpr int32_t kLongestStep = kMaxRunOpcodes;
  constexpr int32_t kCheckPeriod = static_cast<int32_t>(Qor::CQuitWatch::kInstructionsPerCheck);
  // The opcodes that may still be dispatched before the quit watch is asked, less kLongestStep.
  int32_t beforeQuitCheck = kCheckPeriod - kLongestStep;
  static const void* const kLabels[StepCount] = {
      &&handler,         &&constant,          &&boolean,         &&localInt,      &&localCompareU8,
      &&localCompareU16, &&localCompareU32,   &&localCompareLocal, &&localArithmetic, &&blockInt,
      &&intRef,          &&intUpdateU8,       &&intUpdateU16,    &&intUpdateU32,  &&intOperator,
      &&comparison,      &&assignInt,         &&jump,            &&jumpIf,        &&dropOne,
      &&call,            &&ret,               &&yield,           &&stringRef,     &&reference,
      &&localValue,      &&blockString,       &&blockBool,       &&elementRef,    &&intElement,
      &&stringElement,   &&boolElement,       &&literal,         &&concat,        &&stringCompare,
      &&assignString,    &&assignBool,        &&logicalNot,      &&constantOperator, &&constantIndex,
      &&localOperator,   &&localIndex,        &&blockOperator,   &&blockIndex,    &&literalOperand,
      &&runCandidate,    &&expressionRun,
  };
  // The same steps running their first opcode only: the dispatch just before the quit check.
  static const void* const kFirstOpcodeLabels[StepCount] = {
      &&handler,         &&constantAlone,     &&boolean,         &&localInt,      &&localInt,
      &&localInt,        &&localInt,          &&localInt,        &&localInt,      &&blockInt,
      &&intRef,          &&intRef,            &&intRef,          &&intRef,        &&intOperator,
      &&comparison,      &&assignInt,         &&jump,            &&jumpIf,        &&dropOne,
      &&call,            &&ret,               &&yield,           &&reference,     &&reference,
      &&localValue,      &&blockString,       &&blockBool,       &&elementRef,    &&intElement,
      &&stringElement,   &&boolElement,       &&literal,         &&concat,        &&stringCompare,
      &&assignString,    &&assignBool,        &&logicalNot,      &&constantAlone, &&constantAlone,
      &&localInt,        &&localInt,          &&blockInt,        &&blockInt,      &&literal,
      &&runFirstOpcode,  &&runFirstOpcode,
  };
  // In the order of RunNodeKind.
  static const void* const kRunLabels[RunNodeKindCount] = {
      &&runConstant,       &&runLocalInt,         &&runLocalBool,
      &&runBlockInt,       &&runBlockBool,        &&runIntElement,
      &&runBoolElement,    &&runBoolOperator,     &&runNot,
      &&runNotLocal,       &&runIsZero,           &&runTextCompare,
      &&runTextCompareLiteral, &&runTextCompareLiteralExit, &&runAddToLocal,
      &&runAssignLocalInt, &&runAssignLocalBool,  &&runAssign,
      &&runAssignElement,  &&runAssignFromStack, &&runExitIf,           &&runExitIfLocal,
      &&runCompareExitRegisterRegister, &&runCompareExitRegisterConstant, &&runCompareExitRegisterLocal,
      &&runCompareExitLocalRegister,    &&runCompareExitLocalConstant,    &&runCompareExitLocalLocal,
      &&runPushInt,        &&runPushBool,         &&runPushReference,
      &&runPushElementReference, &&runEndAtCall, &&runEnd,        &&runExit,
      &&runLoop,           &&runReturnInt,
#define QOR_RUN_LABEL(name, left, right) &&run##name##left##right,
#define QOR_RUN_LABELS(name) QOR_RUN_OPERANDS(QOR_RUN_LABEL, name)
      QOR_RUN_BINARY(QOR_RUN_LABELS)
#undef QOR_RUN_LABELS
#undef QOR_RUN_LABEL
  };
  // A run that stops this often is dropped.
  constexpr uint8_t kRunFallbackLimit = 16;
  CallFrame* frame;
  const uint8_t* code;
  const uint8_t* steps;
  uint32_t size;
  size_t base;
  uint32_t pc;
  uint8_t op;
  // The global and map blocks can only change inside a handler; they are looked up again after
  // each.
  CVelVariable* globals;
  CVelVariable* maps;
  int32_t returned;  // an int function result on its way to the caller
  // An int value that the next opcode takes as its operand, and the position of that opcode.
  int32_t operand = 0;
  uint32_t operandEnd = 0;
  // The last function the loop called in the same code: its id, the caller's code and the
  // function's header offset. Function tables and codes change only inside handlers, so the
  // memo is dropped after each (and at the start).
  uint32_t calledId = 0;
  const uint8_t* calledFrom = nullptr;
  uint32_t calledEntry = 0;
  // The runs of the frame's plan (loaded with the frame and after a run is compiled), and an
  // expression run on its way: the run, its node, its frame's first local, its values by depth.
  const uint32_t* runAt = nullptr;
  RunRecord* runRecords = nullptr;
  RunRecord* run = nullptr;
  const RunNode* node = nullptr;
  Variant* frameLocals = nullptr;  // the run's frame's first local
  int32_t r[kMaxRunOpcodes];

reloadAll:
  stack.Load();
  globals = GetVariableBlock(SCOPE_GLOBAL);
  maps = GetVariableBlock(SCOPE_MAP);
  calledFrom = nullptr;
reloadFrame:
  if (m_frames.empty()) QOR_LEAVE();
  frame = &m_frames.back();
  if (frame->steps == nullptr) frame->steps = PlanOf(m_frames.size() - 1);
  code = frame->bytes;
  steps = frame->steps;
  size = frame->size;
  base = static_cast<size_t>(frame->base);
  pc = frame->pc;
  {
    PlanRuns* runs = RunsOf(steps);
    runAt = runs->runAt.data();
    runRecords = runs->records.data();
  }

  // Every step ends in a copy of this dispatch (not a jump to one shared copy), so that each
  // step's own indirect jump learns which step usually follows it. Every opcode passes here. A
  // loop that never yields must not outlive the program's closing: every so many steps the
  // quit watch is asked, and the tick is given up where it stands (the process resumes there if
  // the program goes on). A step that runs n opcodes counts n towards the check, as its opcodes
  // would one by one.
#define QOR_NEXT_AFTER(n)                                    \
  do {                                                       \
    if ((beforeQuitCheck -= (n)) < 0) [[unlikely]]           \
      goto nearQuitCheck;                                    \
    if (pc >= size) [[unlikely]] goto pastEnd;               \
    op = code[pc];                                           \
    goto* kLabels[steps[pc]];                                \
  } while (false)
#define QOR_NEXT() QOR_NEXT_AFTER(1)
  // A push as the process's own: a full stack ends the process.
#define QOR_PUSH(...)                                \
  do {                                               \
    if (!StackHasRoom(stack, 1)) [[unlikely]] {      \
      stack.Store();                                 \
      Abort("value stack");                          \
    }                                                \
    stack.emplace_back(__VA_ARGS__);                 \
  } while (false)
#define QOR_PUSH_INT(v) QOR_PUSH(std::in_place_index<0>, (v))
  // A comparison's result (or a bool value), n opcodes run so far, with the opcode after them at
  // q: a conditional jump there (with its operand bytes) takes it at once, as it would pop it;
  // otherwise it is pushed. Just before the quit check (the count below 0) opcodes run one by
  // one: the result is pushed.
#define QOR_BRANCH_OR_PUSH(result, q, n)                                          \
  do {                                                                           \
    const bool taken = (result);                                                 \
    const uint32_t at = (q);                                                     \
    if (beforeQuitCheck >= 0 && size - at >= 5 &&                                \
        (code[at] == JumpIfFalse || code[at] == JumpIfTrue)) {                   \
      pc = at + 5;                                                               \
      if (taken == (code[at] == JumpIfTrue)) pc += Le32(code + at + 1);          \
      QOR_NEXT_AFTER((n) + 1);                                                   \
    }                                                                            \
    stack.emplace_back(std::in_place_index<2>, taken);                           \
    pc = at;                                                                     \
    QOR_NEXT_AFTER(n);                                                           \
  } while (false)
next:
  QOR_NEXT();
nearQuitCheck:
  // The last opcodes before the quit check run one by one, so that no step runs across the check
  // and the check comes after the same opcode as on the handlers' route.
  if (beforeQuitCheck > -kLongestStep) {
    if (pc >= size) goto pastEnd;
    op = code[pc];
    goto* kFirstOpcodeLabels[steps[pc]];
  }
  beforeQuitCheck = kCheckPeriod - kLongestStep;
  if (Qor::CQuitWatch::ShouldGiveUp()) {
    frame->pc = pc;
    QOR_LEAVE();
  }
  if (pc < size) {
    op = code[pc];
    goto* kLabels[steps[pc]];
  }
pastEnd:
  Qor::DebugPrintf("Script function %u ran past the end of its code; process %d ends\n", frame->functionId, m_id);
  m_repeat = false;
  m_frames.clear();
  QOR_LEAVE();

constantIndex:
  operandEnd = ConstantAt(code, size, pc, operand);
  // "array[e] = array[e] + or - constant" on an int element inside the array.
  if (code[operandEnd] == kGlobalIntElementRef || code[operandEnd] == kLocalIntElementRef) {
    stack.Store();
    const uint32_t after = ElementStep(code, size, operandEnd, operand, base, globals);
    if (after != 0) {
      pc = after;
      QOR_NEXT_AFTER(7);
    }
  }
  goto operandIndex;
constantOperator:
  operandEnd = ConstantAt(code, size, pc, operand);
  goto operandOperator;
localOperator:
localIndex: {
  const int32_t* value = LocalInt(stack, base, Le16(code + pc + 1));
  if (value == nullptr) goto handler;
  operand = *value;
  operandEnd = pc + 3;
  if (steps[pc] == StepLocalOperator) goto operandOperator;
  goto operandIndex;
}
blockOperator:
blockIndex: {
  const CVelVariable* block = (op & 3) == 0 ? globals : maps;
  const uint32_t i = static_cast<uint16_t>(Le16(code + pc + 1));
  operand = block != nullptr && i < block->ints.size() ? block->ints[i] : 0;
  operandEnd = pc + 3;
  if (steps[pc] == StepBlockOperator) goto operandOperator;
  goto operandIndex;
}
operandOperator: {
  // The int operator or comparison at operandEnd with the operand as its right value. Anything
  // but an int below it (or a full stack, where the push fails) runs the push alone.
  if (stack.empty() || !StackHasRoom(stack, 1)) goto pushOperand;
  int32_t* a = stack.back().IfInt();
  if (a == nullptr) goto pushOperand;
  op = code[operandEnd];
  if (IsComparison(op)) {
    const bool result = CompareInts(op, *a, operand);
    stack.pop_back();
    QOR_BRANCH_OR_PUSH(result, operandEnd + 1, 2);
  }
  IntOperator(op, *a, operand, *a);
  pc = operandEnd + 1;
  QOR_NEXT_AFTER(2);
}
operandIndex: {
  // The element reference or element value at operandEnd for the operand as its element.
  if (!StackHasRoom(stack, 1)) goto pushOperand;
  op = code[operandEnd];
  const int16_t i = Le16(code + operandEnd + 1);
  const int scope = FormScope(op);
  const uint32_t e = static_cast<uint32_t>(operand);
  switch (op & ~3) {
    case IntElementRef:
      stack.emplace_back(std::in_place_index<7>, MakeVariableRef(VAR_INT, scope, i, true, operand));
      break;
    case StringElementRef:
      stack.emplace_back(std::in_place_index<7>, MakeVariableRef(VAR_STRING, scope, i, true, operand));
      break;
    case BoolElementRef:
      stack.emplace_back(std::in_place_index<7>, MakeVariableRef(VAR_BOOL, scope, i, true, operand));
      break;
    case IntElement: {
      if (scope == SCOPE_LOCAL && i < 0) goto pushOperand;
      const IntArray* array =
          FormArray<IntArray, IntArrayPtr, &Variant::IfInts, &CVelVariable::intArrays>(op, i, stack, base, globals, maps);
      stack.emplace_back(std::in_place_index<0>, array != nullptr && e < array->size() ? (*array)[e] : 0);
      break;
    }
    case StringElement: {
      if (scope == SCOPE_LOCAL && i < 0) goto pushOperand;
      const StringArray* array = FormArray<StringArray, StringArrayPtr, &Variant::IfStrings,
                                           &CVelVariable::stringArrays>(op, i, stack, base, globals, maps);
      if (array != nullptr && e < array->size()) {
        stack.emplace_back(std::in_place_index<1>, (*array)[e]);
      } else {
        stack.emplace_back(std::in_place_index<1>, MakePoolString());
      }
      break;
    }
    default: {  // BoolElement
      if (scope == SCOPE_LOCAL && i < 0) goto pushOperand;
      const BoolArray* array = FormArray<BoolArray, BoolArrayPtr, &Variant::IfBools, &CVelVariable::boolArrays>(
          op, i, stack, base, globals, maps);
      stack.emplace_back(std::in_place_index<2>, array != nullptr && e < array->size() && (*array)[e]);
      break;
    }
  }
  pc = operandEnd + 3;
  QOR_NEXT_AFTER(2);
}
pushOperand:
  pc = operandEnd;
  QOR_PUSH_INT(operand);
  QOR_NEXT();
constant:
constantAlone:
  pc = ConstantAt(code, size, pc, operand);
  QOR_PUSH_INT(operand);
  QOR_NEXT();
boolean:
  ++pc;
  QOR_PUSH(std::in_place_index<2>, op == PushTrue);
  QOR_NEXT();

  // local <compare> (constant | local), then a conditional jump. The constant's width and the
  // position q of the comparison are known from the step.
#define QOR_LOCAL_COMPARE(label, otherValue, compareAt)            \
  label : {                                                          \
    const int32_t* value = LocalInt(stack, base, Le16(code + pc + 1)); \
    if (value == nullptr) goto handler;                              \
    otherValue;                                                      \
    if (!StackHasRoom(stack, 2)) goto localInt;                      \
    const uint32_t q = pc + (compareAt);                             \
    const bool result = CompareInts(code[q], *value, other);         \
    pc = q + 6;                                                      \
    if (result == (code[q + 1] == JumpIfTrue)) pc += Le32(code + q + 2); \
    QOR_NEXT_AFTER(4);                                               \
  }
QOR_LOCAL_COMPARE(localCompareU8, const int32_t other = code[pc + 4], 5)
QOR_LOCAL_COMPARE(localCompareU16, const int32_t other = static_cast<uint16_t>(Le16(code + pc + 4)), 6)
QOR_LOCAL_COMPARE(localCompareU32, const int32_t other = static_cast<int32_t>(Le32(code + pc + 4)), 8)
QOR_LOCAL_COMPARE(localCompareLocal, const int32_t* second = LocalInt(stack, base, Le16(code + pc + 4));
                  if (second == nullptr) goto localInt; const int32_t other = *second, 6)
#undef QOR_LOCAL_COMPARE
countedLocalInt:
  // Entered straight from the step before it, which ends inside the code: the opcode is counted
  // here instead of at the top.
  if (beforeQuitCheck < 1) goto next;  // near the quit check: dispatched at the top
  --beforeQuitCheck;
  op = code[pc];
localInt: {
  const int32_t* value = LocalInt(stack, base, Le16(code + pc + 1));
  if (value == nullptr) goto handler;
  const int32_t v = *value;
  pc += 3;
  QOR_PUSH_INT(v);
  QOR_NEXT();
}
localArithmetic: {
  // local <operator> constant: the result pushed in place of the two values.
  const int32_t* value = LocalInt(stack, base, Le16(code + pc + 1));
  if (value == nullptr) goto handler;
  if (!StackHasRoom(stack, 2)) goto localInt;
  int32_t constant = 0;
  const uint32_t q = ConstantAt(code, size, pc + 3, constant);
  int32_t result = 0;
  IntOperator(code[q], *value, constant, result);
  pc = q + 1;
  // "return local <operator> constant": the result goes straight to the caller.
  if (pc < size && code[pc] == vrb::Return && frame->returnsValue && frame != m_frames.data()) {
    if (Variant* slot = StackSlot(stack, base); slot != nullptr && slot->IfInt() != nullptr) {
      beforeQuitCheck -= 3;  // the next opcode's dispatch counts the fourth
      returned = result;
      goto returnInt;
    }
  }
  QOR_PUSH_INT(result);
  QOR_NEXT_AFTER(3);
}
blockInt: {
  const CVelVariable* block = (op & 3) == 0 ? globals : maps;
  const uint32_t i = static_cast<uint16_t>(Le16(code + pc + 1));
  pc += 3;
  QOR_PUSH_INT(block != nullptr && i < block->ints.size() ? block->ints[i] : 0);
  QOR_NEXT();
}
  // x = x + constant / x = x - constant, x a plain int (local i >= 0, or global i). The constant's
  // width and so the position q of Add or Sub are known from the step.
#define QOR_INT_UPDATE(label, constantValue, operatorAt)                                   \
  label : {                                                                                  \
    if (!StackHasRoom(stack, 3)) goto intRef;                                                \
    const int16_t i = Le16(code + pc + 1);                                                   \
    const uint32_t constant = static_cast<uint32_t>(constantValue);                          \
    const uint32_t q = pc + (operatorAt);                                                    \
    int32_t* target = nullptr;                                                               \
    if (op == kLocalIntRef) [[likely]] {                                                     \
      target = LocalInt(stack, base, i);                                                     \
      if (target == nullptr) goto intRef;                                                    \
    } else {                                                                                 \
      /* A global outside the block reads as 0 and takes no write. */                        \
      const uint32_t index = static_cast<uint16_t>(i);                                       \
      if (globals != nullptr && index < globals->ints.size()) target = &globals->ints[index]; \
    }                                                                                        \
    if (target != nullptr) {                                                                 \
      const uint32_t x = static_cast<uint32_t>(*target);                                     \
      *target = static_cast<int32_t>(code[q] == Add ? x + constant : x - constant);          \
    }                                                                                        \
    pc = q + 2;                                                                              \
    /* A loop's step is usually followed by its jump back: taken here at once. */            \
    int32_t opcodes = 5;                                                                     \
    if (size - pc >= 5 && code[pc] == Jump) [[likely]] {                                     \
      pc += 5 + Le32(code + pc + 1);                                                         \
      opcodes = 6;                                                                           \
    }                                                                                        \
    QOR_NEXT_AFTER(opcodes);                                                                 \
  }
QOR_INT_UPDATE(intUpdateU8, code[pc + 7], 8)
QOR_INT_UPDATE(intUpdateU16, static_cast<uint16_t>(Le16(code + pc + 7)), 9)
QOR_INT_UPDATE(intUpdateU32, Le32(code + pc + 7), 11)
#undef QOR_INT_UPDATE
intRef: {
  const int16_t i = Le16(code + pc + 1);
  pc += 3;
  QOR_PUSH(std::in_place_index<7>, MakeVariableRef(VAR_INT, op == kLocalIntRef ? SCOPE_LOCAL : SCOPE_GLOBAL, i, false, -1));
  // The value to assign usually follows at once ("x = y" pushes the reference, then y).
  if (steps[pc] == StepLocalInt) goto countedLocalInt;
  QOR_NEXT();
}

intOperator: {
  int32_t* a;
  int32_t* b;
  if (!TopInts(stack, a, b)) goto handler;
  IntOperator(op, *a, *b, *a);
  stack.pop_back();
  ++pc;
  QOR_NEXT();
}
comparison: {
  int32_t* a;
  int32_t* b;
  if (!TopInts(stack, a, b)) goto handler;
  const bool result = CompareInts(op, *a, *b);
  // Both are ints, which go without a release: the bool takes their place.
  stack.pop_back();
  stack.pop_back();
  QOR_BRANCH_OR_PUSH(result, pc + 1, 1);
}

  // An int or a bool into a variable of its kind, or into an element inside its array: the value
  // (alternative I) on top, the reference below it.
#define QOR_ASSIGN_PLAIN(label, I, IfKind, refTypeFits, Array, Ptr, Get, Arrays, values)            \
  label : {                                                                                         \
    const size_t n = stack.size();                                                                  \
    if (n < 2) goto handler;                                                                        \
    const auto* value = stack[n - 1].IfKind();                                                      \
    const VariableRef* ref = stack[n - 2].IfReference();                                            \
    if (value == nullptr || ref == nullptr || !(refTypeFits)) goto handler;                         \
    const auto v = *value;                                                                          \
    const uint32_t index = ref->GetIndex();                                                         \
    if (ref->IsArrayForm()) {                                                                       \
      Array* array = RefArray<Array, Ptr, Get, Arrays>(*ref, stack, n - 2, base, globals, maps);    \
      const uint32_t element = static_cast<uint32_t>(ref->element);                                 \
      if (array == nullptr || ref->element < 0 || element >= array->size()) goto handler;           \
      (*array)[element] = v;                                                                        \
      stack.pop_back();                                                                             \
      stack.pop_back();                                                                             \
    } else if (ref->GetScope() == SCOPE_LOCAL) {                                                    \
      const size_t slot = base + index;                                                             \
      stack.pop_back();                                                                             \
      stack.pop_back();                                                                             \
      if (Variant* local = StackSlot(stack, slot)) local->Store<I>(v);                              \
    } else {                                                                                        \
      CVelVariable* block = RefBlock(ref->GetScope(), globals, maps);                               \
      stack.pop_back();                                                                             \
      stack.pop_back();                                                                             \
      if (block != nullptr && index < block->values.size()) block->values[index] = v;               \
    }                                                                                               \
    ++pc;                                                                                           \
    QOR_NEXT();                                                                                     \
  }
QOR_ASSIGN_PLAIN(assignInt, 0, IfInt, ref->GetType() == VAR_INT, IntArray, IntArrayPtr, &Variant::IfInts,
                 &CVelVariable::intArrays, ints)
QOR_ASSIGN_PLAIN(assignBool, 2, IfBool, true, BoolArray, BoolArrayPtr, &Variant::IfBools, &CVelVariable::boolArrays,
                 bools)
#undef QOR_ASSIGN_PLAIN
assignString: {
  // A text into a string variable's own text object, or into an element inside its array.
  const size_t n = stack.size();
  if (n < 2) goto handler;
  const VelString* value = stack[n - 1].IfString();
  const VariableRef* ref = stack[n - 2].IfReference();
  if (value == nullptr || ref == nullptr) goto handler;
  VelString* target = nullptr;
  const uint32_t index = ref->GetIndex();
  if (ref->IsArrayForm()) {
    StringArray* array = RefArray<StringArray, StringArrayPtr, &Variant::IfStrings, &CVelVariable::stringArrays>(
        *ref, stack, n - 2, base, globals, maps);
    const uint32_t element = static_cast<uint32_t>(ref->element);
    if (array != nullptr && ref->element >= 0 && element < array->size()) target = &(*array)[element];
  } else if (ref->GetScope() == SCOPE_LOCAL) {
    if (base + index < n - 1) target = stack[base + index].IfString();
  } else if (CVelVariable* block = RefBlock(ref->GetScope(), globals, maps); block != nullptr) {
    if (index < block->strings.size()) target = &block->strings[index];
  }
  if (target == nullptr) goto handler;
  StoreText(*target, *value);
  stack.pop_back();
  stack.pop_back();
  ++pc;
  QOR_NEXT();
}
logicalNot:
  if (stack.empty()) goto handler;
  if (bool* b = stack.back().IfBool()) {
    *b = !*b;
    ++pc;
    QOR_NEXT();
  }
  goto handler;

jump:
  pc += 5 + Le32(code + pc + 1);
  QOR_NEXT();
jumpIf: {
  const uint32_t offset = Le32(code + pc + 1);
  pc += 5;
  bool condition;
  if (stack.empty()) {
    condition = false;
  } else if (const bool* b = stack.back().IfBool()) {
    condition = *b;
    stack.pop_back();
  } else {
    frame->pc = pc;
    stack.Store();
    condition = GetBoolByStack();
    stack.Load();
  }
  if (condition == (op == JumpIfTrue)) pc += offset;
  QOR_NEXT();
}
dropOne:
  if (!stack.empty()) stack.pop_back();
  ++pc;
  QOR_NEXT();

call: {
  const uint32_t id = Le32(code + pc + 1);
  frame->pc = pc + 5;
  {
    // A function in the code the caller runs (the usual case) whose frame fits: its frame
    // borrows the caller's code and plan, and the loop goes on in the same code. Everything else
    // goes through Call, with its log lines and limits.
    uint32_t entry;
    if (id == calledId && code == calledFrom) {
      entry = calledEntry;
    } else {
      const CScriptManager* manager = CScriptManager::GetSingleton();
      const MapScriptRef* bound = GetBoundMapScript();
      const FunctionTable* table = manager != nullptr ? manager->FunctionsFor(id, bound).get() : nullptr;
      const uint32_t index = id & 0x7FFFFFFFu;
      if (table == nullptr || index >= table->size() || manager->CodeFor(id, bound).get() != frame->code.get()) {
        goto slowCall;
      }
      entry = (*table)[index] & 0x7FFFFFFFu;
      if (entry >= size || size - entry < 4) goto slowCall;
      calledId = id;
      calledFrom = code;
      calledEntry = entry;
    }
    const size_t n = stack.size();
    const uint16_t word = static_cast<uint16_t>(Le16(code + entry));
    const int16_t locals = Le16(code + entry + 2);
    const uint32_t params = word & 0x7FFFu;
    if (frame < m_frames.data() + (kMaxFrames - 1) && params <= n &&
        (locals <= 0 || StackHasRoom(stack, static_cast<size_t>(locals)))) {
      if (locals > 0) stack.grow_to(n + static_cast<size_t>(locals));
      const ByteArray* bytes = frame->code.get();
      CallFrame& callee = m_frames.emplace_back();
      FillFrame(callee, id, word, n, entry, code, size);
      callee.code.Borrow(bytes);
      callee.steps = steps;
      frame = &callee;
      base = callee.base;
      pc = callee.pc;
      QOR_NEXT();
    }
  }
slowCall:
  stack.Store();
  Call(id);
  goto reloadAll;
}
ret: {
  // A function that returns an int computed on top of its frame (the usual case) leaves it in
  // local 0's slot here; every other return goes through Return.
  const size_t n = stack.size();
  if (frame->returnsValue && base + 1 < n && frame != m_frames.data() && stack[base].IfInt() != nullptr) {
    if (const int32_t* result = stack[n - 1].IfInt()) {
      returned = *result;
      goto returnInt;
    }
  }
  frame->pc = pc + 1;
  stack.Store();
  if (!Return()) return;
  stack.Load();
  goto reloadFrame;
}
returnInt:
  // The int result takes the place of local 0 (an int) and the rest of the frame goes; a caller
  // is left.
  *stack[base].IfInt() = returned;
  for (const Variant* const kept = stack.data() + base + 1; stack.end() > kept;) stack.pop_back();
  m_frames.pop_back();
  frame = &m_frames.back();
  // A caller in the same code (the usual case) keeps the loop's code, plan and runs.
  if (frame->bytes == code && frame->steps == steps) {
    base = static_cast<size_t>(frame->base);
    pc = frame->pc;
    QOR_NEXT();
  }
  goto reloadFrame;
yield:
  frame->pc = pc + 1;
  QOR_LEAVE();
stringRef: {
  stack.Store();
  const uint32_t after = ConcatStep(code, size, pc + 1, base, globals);
  if (after == 0) goto reference;
  pc = after;
  QOR_NEXT_AFTER(5);
}
reference: {
  // A reference to a plain variable: its type from the form's base (int, string or bool).
  if (!StackHasRoom(stack, 1)) goto handler;
  stack.emplace_back(std::in_place_index<7>, PlainReference(op, Le16(code + pc + 1)));
  pc += 3;
  QOR_NEXT();
}
elementRef: {
  // The element on top becomes a reference to it (element -1: the whole array).
  if (stack.empty()) goto handler;
  const int32_t* element = stack.back().IfInt();
  if (element == nullptr) goto handler;
  const int type = (op & ~3) == IntElementRef ? VAR_INT : (op & ~3) == StringElementRef ? VAR_STRING : VAR_BOOL;
  const int scope = FormScope(op);
  const VariableRef ref = MakeVariableRef(type, scope, Le16(code + pc + 1), true, *element);
  stack.back().ReplacePlain<7>(ref);
  pc += 3;
  QOR_NEXT();
}
localValue: {
  // A copy of a local whatever its kind (a text is shared, not copied).
  const int16_t i = Le16(code + pc + 1);
  if (i < 0 || !StackHasRoom(stack, 1)) goto handler;
  const Variant* slot = StackSlot(stack, base + static_cast<size_t>(i));
  if (slot == nullptr) goto handler;
  // A bool as a conditional jump's condition is taken at once.
  if (const bool* b = slot->IfBool()) QOR_BRANCH_OR_PUSH(*b, pc + 3, 1);
  stack.push_back(*slot);
  pc += 3;
  QOR_NEXT();
}
blockString: {
  // A global or map string's own text object (a missing one reads as a new empty text).
  if (!StackHasRoom(stack, 1)) goto handler;
  const CVelVariable* block = (op & 3) == 0 ? globals : maps;
  const uint32_t i = static_cast<uint16_t>(Le16(code + pc + 1));
  if (block != nullptr && i < block->strings.size()) {
    stack.emplace_back(std::in_place_index<1>, block->strings[i]);
  } else {
    stack.emplace_back(std::in_place_index<1>, MakePoolString());
  }
  pc += 3;
  QOR_NEXT();
}
blockBool: {
  if (!StackHasRoom(stack, 1)) goto handler;
  const CVelVariable* block = (op & 3) == 0 ? globals : maps;
  const uint32_t i = static_cast<uint16_t>(Le16(code + pc + 1));
  QOR_BRANCH_OR_PUSH(block != nullptr && i < block->bools.size() && block->bools[i], pc + 3, 1);
}
  // An element's value in place of the element on top; an element outside the array (a negative
  // one included) reads as 0, an empty text or false, and nothing grows.
#define QOR_ELEMENT_VALUE(label, Array, Ptr, Get, Arrays, store)                                       \
  label : {                                                                                            \
    if (stack.empty()) goto handler;                                                                   \
    int32_t* top = stack.back().IfInt();                                                               \
    if (top == nullptr) goto handler;                                                                  \
    const int16_t i = Le16(code + pc + 1);                                                             \
    if ((op & 3) == kLocalScope && i < 0) goto handler;                                                \
    const Array* array = FormArray<Array, Ptr, Get, Arrays>(op, i, stack, base, globals, maps);        \
    const uint32_t e = static_cast<uint32_t>(*top);                                                    \
    const bool inside = array != nullptr && e < array->size();                                         \
    store;                                                                                             \
    pc += 3;                                                                                           \
    QOR_NEXT();                                                                                        \
  }
QOR_ELEMENT_VALUE(intElement, IntArray, IntArrayPtr, &Variant::IfInts, &CVelVariable::intArrays,
                  *top = inside ? (*array)[e] : 0)
QOR_ELEMENT_VALUE(boolElement, BoolArray, BoolArrayPtr, &Variant::IfBools, &CVelVariable::boolArrays,
                  stack.back().ReplacePlain<2>(inside && (*array)[e]))
QOR_ELEMENT_VALUE(stringElement, StringArray, StringArrayPtr, &Variant::IfStrings, &CVelVariable::stringArrays,
                  if (inside) stack.back().ReplacePlain<1>((*array)[e]);
                  else stack.back().ReplacePlain<1>(MakePoolString()))
#undef QOR_ELEMENT_VALUE
literal: {
  // The plan saw the literal's NUL inside the code.
  if (!StackHasRoom(stack, 1)) goto handler;
  const char* text = reinterpret_cast<const char*>(code + pc + 1);
  const size_t length = std::strlen(text);
  stack.emplace_back(std::in_place_index<1>, MakePoolString(std::string_view(text, length)));
  pc += static_cast<uint32_t>(length) + 2;
  QOR_NEXT();
}
literalOperand: {
  // The join, string assignment or string comparison after the literal takes its text as the
  // value it would pop; anything but a text (or a reference to a string variable that exists)
  // below it, or a full stack, runs the push alone.
  if (!StackHasRoom(stack, 1) || stack.empty()) goto literal;
  const char* text = reinterpret_cast<const char*>(code + pc + 1);
  const std::string_view value(text, std::strlen(text));
  const uint32_t q = pc + static_cast<uint32_t>(value.size()) + 2;
  const uint8_t next = code[q];
  const size_t n = stack.size();
  if (next == Concat) {
    VelString* first = stack.back().IfString();
    if (first == nullptr) goto literal;
    if (first->IsOnlyHolder()) {
      (*first)->append(value);
    } else {
      VelString joined = MakePoolString();
      joined->reserve((*first)->size() + value.size());
      joined->append(**first).append(value);
      *first = std::move(joined);
    }
  } else if (next == AssignString) {
    // As the assignment finds its variable with the text pushed above the reference.
    const VariableRef* ref = stack.back().IfReference();
    if (ref == nullptr) goto literal;
    VelString* target = nullptr;
    const uint32_t index = ref->GetIndex();
    if (ref->IsArrayForm()) {
      StringArray* array = RefArray<StringArray, StringArrayPtr, &Variant::IfStrings, &CVelVariable::stringArrays>(
          *ref, stack, n - 1, base, globals, maps);
      const uint32_t element = static_cast<uint32_t>(ref->element);
      if (array != nullptr && ref->element >= 0 && element < array->size()) target = &(*array)[element];
    } else if (ref->GetScope() == SCOPE_LOCAL) {
      if (base + index < n) target = stack[base + index].IfString();
    } else if (CVelVariable* block = RefBlock(ref->GetScope(), globals, maps); block != nullptr) {
      if (index < block->strings.size()) target = &block->strings[index];
    }
    if (target == nullptr) goto literal;
    (*target)->assign(value);
    stack.pop_back();
  } else {
    VelString* first = stack.back().IfString();
    if (first == nullptr) goto literal;
    const bool result = CompareTexts(next, **first, value);
    stack.pop_back();
    QOR_BRANCH_OR_PUSH(result, q + 1, 2);
  }
  pc = q + 1;
  QOR_NEXT_AFTER(2);
}
concat:
  if (!JoinTopTexts(stack)) goto handler;
  ++pc;
  QOR_NEXT();
stringCompare: {
  bool result;
  if (!PopComparedTexts(stack, op, result)) goto handler;
  QOR_BRANCH_OR_PUSH(result, pc + 1, 1);
}

runCandidate: {
  PlanRuns* runs = RunsOf(steps);
  CompileRunAt(code, size, pc, *runs, kRunLabels);
  runAt = runs->runAt.data();
  runRecords = runs->records.data();
  goto* kLabels[steps[pc]];
}
runFirstOpcode:
  // Just before the quit check: the run's first opcode alone (a compiled run knows its step).
  if (steps[pc] == StepRun) {
    const PlanRuns* runs = RunsOf(steps);
    goto* kFirstOpcodeLabels[runs->statements[runs->records[runs->runAt[pc]].header.statements].plainStep];
  }
  goto* kFirstOpcodeLabels[PlanStep(code, size, pc)];
expressionRun:
  run = runRecords + runAt[pc];
  node = &run[1].node;
  frameLocals = stack.data() + base;
  if (reinterpret_cast<intptr_t>(stack.end()) - reinterpret_cast<intptr_t>(frameLocals) <
          static_cast<intptr_t>(run->header.localsBytes) ||
      reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data()) > run->header.roomBytes) {
    goto runFallback;
  }
#define QOR_NEXT_NODE()                                                \
  do {                                                                 \
    node = &reinterpret_cast<const RunRecord*>(node)[1].node;          \
    goto* node->label;                                                 \
  } while (false)
  goto* node->label;
  // A jump taken inside the run after count opcodes: out of it, or forward to the node that runs
  // its target (the opcodes jumped over are not counted).
#define QOR_RUN_TAKE(count)                                    \
  do {                                                         \
    if (const uint32_t skip = node->skip; skip != 0) {         \
      beforeQuitCheck += static_cast<int32_t>(skip >> 16);     \
      node = &run[skip & 0xFFFFu].node;                        \
      goto* node->label;                                       \
    }                                                          \
    pc = node->target;                                         \
    QOR_NEXT_AFTER(count);                                     \
  } while (false)
runConstant:
  r[node->d] = node->imm;
  QOR_NEXT_NODE();
runLocalInt: {
  const int32_t* value = LocalAt(frameLocals, node->a).IfInt();
  if (value == nullptr) goto runFallback;
  r[node->d] = *value;
  QOR_NEXT_NODE();
}
runLocalBool: {
  const bool* value = LocalAt(frameLocals, node->a).IfBool();
  if (value == nullptr) goto runFallback;
  r[node->d] = *value;
  QOR_NEXT_NODE();
}
runBlockInt: {
  const CVelVariable* block = (node->op & 3) == 0 ? globals : maps;
  r[node->d] = block != nullptr && node->a < block->ints.size() ? block->ints[node->a] : 0;
  QOR_NEXT_NODE();
}
runBlockBool: {
  const CVelVariable* block = (node->op & 3) == 0 ? globals : maps;
  r[node->d] = block != nullptr && node->a < block->bools.size() && block->bools[node->a];
  QOR_NEXT_NODE();
}
runIntElement: {
  const IntArray* array = FormArray<IntArray, IntArrayPtr, &Variant::IfInts, &CVelVariable::intArrays>(
      node->op, static_cast<int16_t>(node->a), stack, base, globals, maps);
  const uint32_t e = static_cast<uint32_t>(r[node->d]);
  r[node->d] = array != nullptr && e < array->size() ? (*array)[e] : 0;
  QOR_NEXT_NODE();
}
runBoolElement: {
  const BoolArray* array = FormArray<BoolArray, BoolArrayPtr, &Variant::IfBools, &CVelVariable::boolArrays>(
      node->op, static_cast<int16_t>(node->a), stack, base, globals, maps);
  const uint32_t e = static_cast<uint32_t>(r[node->d]);
  r[node->d] = array != nullptr && e < array->size() && (*array)[e];
  QOR_NEXT_NODE();
}
  // Each operator and operand places with a label of its own: the operator is a constant there,
  // and the shared operations fold to its one case. A local operand lies inside the stack (checked
  // for the run as a whole) but must hold an int.
#define QOR_RUN_FETCH_Register(out, field) out = r[node->field];
#define QOR_RUN_FETCH_Constant(out, field) out = node->imm;
#define QOR_RUN_FETCH_Local(out, field)                                  \
  {                                                                      \
    const int32_t* local = LocalAt(frameLocals, node->field).IfInt();          \
    if (local == nullptr) goto runFallback;                              \
    out = *local;                                                        \
  }
#define QOR_RUN_NODE(name, left, right)                    \
  run##name##left##right : {                               \
    int32_t a;                                             \
    int32_t b;                                             \
    QOR_RUN_FETCH_##left(a, a) QOR_RUN_FETCH_##right(b, b) \
    r[node->d] = RunCompute<vrb::name>(a, b);              \
    QOR_NEXT_NODE();                                       \
  }
#define QOR_RUN_NODES(name) QOR_RUN_OPERANDS(QOR_RUN_NODE, name)
  QOR_RUN_BINARY(QOR_RUN_NODES)
#undef QOR_RUN_NODES
#undef QOR_RUN_NODE
#define QOR_RUN_COMPARE_EXIT(left, right)                              \
  runCompareExit##left##right : {                                      \
    int32_t a;                                                         \
    int32_t b;                                                         \
    QOR_RUN_FETCH_##left(a, a) QOR_RUN_FETCH_##right(b, b)             \
    if (CompareInts(node->op, a, b) == ((node->x & 1) != 0)) {         \
      QOR_RUN_TAKE(node->x >> 1);                                      \
    }                                                                  \
    QOR_NEXT_NODE();                                                   \
  }
  QOR_RUN_COMPARE_EXIT(Register, Register)
  QOR_RUN_COMPARE_EXIT(Register, Constant)
  QOR_RUN_COMPARE_EXIT(Register, Local)
  QOR_RUN_COMPARE_EXIT(Local, Register)
  QOR_RUN_COMPARE_EXIT(Local, Constant)
  QOR_RUN_COMPARE_EXIT(Local, Local)
#undef QOR_RUN_COMPARE_EXIT
#undef QOR_RUN_FETCH_Local
#undef QOR_RUN_FETCH_Constant
#undef QOR_RUN_FETCH_Register
runBoolOperator: {
  const bool a = r[node->a] != 0;
  const bool b = r[node->b] != 0;
  r[node->d] = node->op == BoolEq ? a == b : node->op == BoolNe ? a != b : node->op == BoolAnd ? a && b : a || b;
  QOR_NEXT_NODE();
}
runNotLocal: {
  const bool* value = LocalAt(frameLocals, node->a).IfBool();
  if (value == nullptr) goto runFallback;
  r[node->d] = !*value;
  QOR_NEXT_NODE();
}
runNot:
runIsZero:
  r[node->d] = r[node->a] == 0;
  QOR_NEXT_NODE();
runTextCompare: {
  const auto& texts = RunsOf(steps)->texts[static_cast<size_t>(node->imm)];
  std::string_view a;
  std::string_view b;
  if (!RunTextAt(texts.first, code, stack, base, globals, maps, a) ||
      !RunTextAt(texts.second, code, stack, base, globals, maps, b)) {
    goto runFallback;
  }
  r[node->d] = CompareTexts(node->op, a, b);
  QOR_NEXT_NODE();
}
  // As an assignment through a reference to the plain variable finds it: a local of another kind
  // takes the value's kind (a local past the stack, which takes nothing, sends the whole run to
  // its opcodes).
runTextCompareLiteral: {
  const VelString* text = LocalAt(frameLocals, node->a).IfString();
  if (text == nullptr) goto runFallback;
  r[node->d] = CompareTexts(node->op, **text,
                            std::string_view(reinterpret_cast<const char*>(code) + node->imm, node->b));
  QOR_NEXT_NODE();
}
runTextCompareLiteralExit: {
  const VelString* text = LocalAt(frameLocals, node->a).IfString();
  if (text == nullptr) goto runFallback;
  if (CompareTexts(node->op, **text, std::string_view(reinterpret_cast<const char*>(code) + node->imm, node->b)) ==
      ((node->x & 1) != 0)) {
    QOR_RUN_TAKE(node->x >> 1);
  }
  QOR_NEXT_NODE();
}
runAddToLocal: {
  int32_t* value = LocalAt(frameLocals, node->a).IfInt();
  if (value == nullptr) goto runFallback;
  *value = static_cast<int32_t>(static_cast<uint32_t>(*value) + static_cast<uint32_t>(node->imm));
  QOR_NEXT_NODE();
}
runAssignLocalInt:
  // The local lies inside the stack (checked for the run as a whole).
  LocalAt(frameLocals, node->a).Store<0>(r[node->d]);
  QOR_NEXT_NODE();
runAssignLocalBool:
  LocalAt(frameLocals, node->a).Store<2>(r[node->d] != 0);
  QOR_NEXT_NODE();
runAssign: {
  const int32_t v = r[node->d];
  const bool isInt = (node->op & ~3) == IntRef;
  if (CVelVariable* block = (node->op & 3) == 0 ? globals : maps; block != nullptr) {
    if (isInt) {
      if (node->a < block->ints.size()) block->ints[node->a] = v;
    } else if (node->a < block->bools.size()) {
      block->bools[node->a] = v != 0;
    }
  }
  QOR_NEXT_NODE();
}
runAssignElement: {
  // Only an element inside its array: growing one is the assignment's own work.
  const int32_t element = r[node->d];
  if ((node->op & ~3) == IntElementRef) {
    IntArray* array = FormArray<IntArray, IntArrayPtr, &Variant::IfInts, &CVelVariable::intArrays>(
        node->op, static_cast<int16_t>(node->a), stack, base, globals, maps);
    if (array == nullptr || element < 0 || static_cast<uint32_t>(element) >= array->size()) goto runFallback;
    (*array)[static_cast<uint32_t>(element)] = r[node->d + 1];
  } else {
    BoolArray* array = FormArray<BoolArray, BoolArrayPtr, &Variant::IfBools, &CVelVariable::boolArrays>(
        node->op, static_cast<int16_t>(node->a), stack, base, globals, maps);
    if (array == nullptr || element < 0 || static_cast<uint32_t>(element) >= array->size()) goto runFallback;
    (*array)[static_cast<uint32_t>(element)] = r[node->d + 1] != 0;
  }
  QOR_NEXT_NODE();
}
runAssignFromStack: {
  // As the assignment step, for a plain int variable; the locals the run reads lie below the two
  // values it takes.
  const size_t n = stack.size();
  if (n < 2 || (base + 2) * sizeof(Variant) + run->header.localsBytes > n * sizeof(Variant)) goto runFallback;
  const int32_t* value = stack[n - 1].IfInt();
  const VariableRef* ref = stack[n - 2].IfReference();
  if (value == nullptr || ref == nullptr || ref->GetType() != VAR_INT || ref->IsArrayForm()) goto runFallback;
  const int32_t v = *value;
  const uint32_t index = ref->GetIndex();
  const int scope = ref->GetScope();
  stack.pop_back();
  stack.pop_back();
  if (scope == SCOPE_LOCAL) {
    if (Variant* local = StackSlot(stack, base + index)) local->Store<0>(v);
  } else if (CVelVariable* block = RefBlock(scope, globals, maps); block != nullptr && index < block->ints.size()) {
    block->ints[index] = v;
  }
  QOR_NEXT_NODE();
}
runExitIfLocal: {
  const bool* value = LocalAt(frameLocals, node->a).IfBool();
  if (value == nullptr) goto runFallback;
  if (*value == (node->op == JumpIfTrue)) QOR_RUN_TAKE(node->x);
  QOR_NEXT_NODE();
}
runExitIf:
  if ((r[node->d] != 0) == (node->op == JumpIfTrue)) QOR_RUN_TAKE(node->x);
  QOR_NEXT_NODE();
runExit:
  QOR_RUN_TAKE(node->x);
runLoop:
  // Each time round counts its opcodes; the loop stops at its start (the run's) when the quit
  // check is near, as the dispatch there would. Nothing the run does changes the stack or the
  // blocks, so what its start checked still holds.
  if ((beforeQuitCheck -= node->x) < 0) [[unlikely]] {
    pc = node->target;
    goto nearQuitCheck;
  }
  node = &run[1].node;
  goto* node->label;
runPushInt:
  stack.emplace_back(std::in_place_index<0>, r[node->d]);
  QOR_NEXT_NODE();
runPushBool:
  stack.emplace_back(std::in_place_index<2>, r[node->d] != 0);
  QOR_NEXT_NODE();
runPushReference: {
  VariableRef ref;
  ref.word = static_cast<uint32_t>(node->imm);
  ref.element = -1;
  stack.emplace_back(std::in_place_index<7>, ref);
  QOR_NEXT_NODE();
}
runPushElementReference: {
  const uint8_t form = node->op & ~3;
  const int type = form == IntRef || form == IntElementRef ? VAR_INT : VAR_BOOL;
  const int scope = FormScope(node->op);
  stack.emplace_back(std::in_place_index<7>, MakeVariableRef(type, scope, static_cast<int16_t>(node->a), true, r[node->d]));
  QOR_NEXT_NODE();
}
runEndAtCall:
  pc = run->header.end;
  if ((beforeQuitCheck -= run->header.opcodes) < 0) [[unlikely]] goto nearQuitCheck;
  op = vrb::Call;
  goto call;
runEnd:
  pc = run->header.end;
  QOR_NEXT_AFTER(run->header.opcodes);
runReturnInt:
  // As the return step takes an int on top: the opcodes before the Return are counted here, the
  // Return at the caller's next dispatch.
  beforeQuitCheck -= node->x - 1;
  if (frame->returnsValue && frame != m_frames.data() && StackSlot(stack, base) != nullptr &&
      stack[base].IfInt() != nullptr) {
    returned = r[node->d];
    goto returnInt;
  }
  stack.emplace_back(std::in_place_index<0>, r[node->d]);
  pc = node->target;
  op = code[pc];
  goto ret;
runFallback: {
  // The statement the run stopped in has written nothing: the opcodes run one by one from its
  // start, after the statements before it.
  const RunStatement* statements = RunsOf(steps)->statements.data() + run->header.statements;
  const uint32_t at = static_cast<uint32_t>(reinterpret_cast<const RunRecord*>(node) - (run + 1));
  const RunStatement* statement = statements;
  while (statement->last == 0 && statement[1].node <= at) ++statement;
  RunStatement& first = RunsOf(steps)->statements[run->header.statements];
  if (++first.fallbacks >= kRunFallbackLimit) DropRun(*RunsOf(steps), pc);
  pc = statement->pc;
  if ((beforeQuitCheck -= statement->opcodesBefore) < 0) goto nearQuitCheck;
  op = code[pc];
  goto* kLabels[statement->plainStep];
}
#undef QOR_RUN_TAKE
#undef QOR_NEXT_NODE

handler:
  // The handler reads its operands from the frame's pc; the frame may have changed after it.
  frame->pc = pc + 1;
  stack.Store();
  if (handlers[op](*this, op) != OpResult::Continue) return;
  goto reloadAll;
#undef QOR_BRANCH_OR_PUSH
#undef QOR_PUSH_INT
#undef QOR_PUSH
#undef QOR_LEAVE
#undef QOR_NEXT
#undef QOR_NEXT_AFTER
}

std::string_view CVelProcess::ReadStringLiteral() {
  CallFrame& frame = m_frames.back();
  if (frame.pc >= frame.size) return {};
  const char* begin = reinterpret_cast<const char*>(frame.bytes + frame.pc);
  const size_t left = frame.size - frame.pc;
  const void* nul = std::memchr(begin, 0, left);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : left;
  frame.pc += static_cast<uint32_t>(nul != nullptr ? length + 1 : length);
  return std::string_view(begin, length);
}

void CVelProcess::Push(Variant&& value) {
  CheckPush();
  m_stack.push_back(std::move(value));
}

void CVelProcess::Pop() {
  if (!m_stack.empty()) m_stack.pop_back();
}

void CVelProcess::PopValues(size_t n) {
  if (n <= m_stack.size()) m_stack.resize(m_stack.size() - n);
}

int32_t CVelProcess::GetIntByStack() {
  if (m_stack.empty()) return 0;
  Variant& top = m_stack.back();
  int32_t value;
  if (const int32_t* v = top.IfInt()) {
    value = *v;
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetIntByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::Int, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

VelString CVelProcess::GetStringByStack() {
  if (m_stack.empty()) return MakePoolString();
  Variant& top = m_stack.back();
  VelString value;
  if (VelString* v = top.IfString()) {
    value = std::move(*v);
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetStringByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::String, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

bool CVelProcess::GetBoolByStack() {
  if (m_stack.empty()) return false;
  Variant& top = m_stack.back();
  bool value;
  if (const bool* v = top.IfBool()) {
    value = *v;
  } else if (const VariableRef* ref = top.IfReference()) {
    value = GetBoolByRef(*ref);
  } else {
    ScriptTypeError(TypedPop::Bool, VEL_SOURCE_FILE, __LINE__);
  }
  m_stack.pop_back();
  return value;
}

VariableRef CVelProcess::PopClassRef() {
  if (m_stack.empty()) return VariableRef();
  if (const VariableRef* ref = m_stack.back().IfReference()) {
    if (ref->GetType() == VAR_CLASS) {
      VariableRef result = *ref;
      m_stack.pop_back();
      return result;
    }
  }
  const uint32_t n = static_cast<uint32_t>(GetIntByStack());
  return MakeVariableRef(VAR_CLASS, static_cast<int>(n >> 30), static_cast<int>((n - 1u) & 0xFFFFu), false, -1);
}

VelClassPtr CVelProcess::PopClassObject() {
  VariableRef ref = PopClassRef();
  if (ref.GetType() != VAR_CLASS) return {};
  return GetClassByRef(ref);
}

boost::shared_ptr<CTaskEventBase> CVelProcess::PopTargetEvent() {
  const int32_t id = GetIntByStack();
  if (id == -2) return m_ownerEvent.lock();
  CScriptManager* manager = CScriptManager::GetSingleton();
  return manager != nullptr ? manager->GetEvent(id) : boost::shared_ptr<CTaskEventBase>();
}

int CVelProcess::GetClassScope() {
  if (m_stack.empty()) return 0;
  const Variant& top = m_stack.back();
  if (const VariableRef* ref = top.IfReference()) return ref->GetScope();
  if (top.IfInt() != nullptr) return 2;
  Qor::DebugPrintf(Qor::Texts::kClassScopeWrong);
  return 2;
}
