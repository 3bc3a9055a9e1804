#include "game/SubSystem/script/VelProcess.h"

#include <array>
#include <boost/make_shared.hpp>
#include <cstring>

#include "game/Core/GDebug.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/ExclusiveProcessStack.h"
#include "game/SubSystem/script/Interpreter.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/VariableAccess.h"
#include "game/SubSystem/script/VelMiniProcess.h"
#include "game/SubSystem/script/VelVariable.h"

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

}  // namespace

void ScriptTypeError(TypedPop which, const char* file, int line) {
  switch (which) {
    case TypedPop::Int:
      // "GetIntByStack失敗\nFile%s\nLine:%d\n"
      Qor::DebugPrintf("GetIntByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
      break;
    case TypedPop::String:
      Qor::DebugPrintf("GetStringByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
      break;
    case TypedPop::Bool:
      Qor::DebugPrintf("GetBoolByStack\x8E\xB8\x94s\nFile%s\nLine:%d\n", file, line);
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

  CallFrame frame;
  frame.base = static_cast<int32_t>(n - params);
  frame.paramCount = params;
  frame.returnsValue = (word & 0x8000u) != 0;
  frame.functionId = functionId;
  frame.entry = position.entry;
  frame.bytes = code.data();
  frame.size = static_cast<uint32_t>(code.size());
  frame.pc = position.entry + 4;
  frame.code = std::move(position.code);
  m_frames.push_back(std::move(frame));
  return true;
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
    Variant result = m_stack.empty() ? Variant() : std::move(m_stack.back());
    if (base < m_stack.size()) m_stack.erase(m_stack.begin() + static_cast<ptrdiff_t>(base), m_stack.end());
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
    if (m_debug) Qor::DebugPrintf("\x82\xC5\x82\xCE\x82\xC1\x82\xAE" "1\n");  // "でばっぐ1\n"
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

// The opcodes the run loop executes itself; every other opcode goes to its handler.
enum Opcode : uint8_t {
  kAdd = 1,
  kMul = 2,
  kSub = 3,
  kAnd = 5,
  kOr = 6,
  kXor = 7,
  kEq = 11,
  kNe = 12,
  kGt = 13,
  kGe = 14,
  kLt = 15,
  kLe = 16,
  kAssignInt = 41,
  kJump = 47,
  kJumpIfTrue = 48,
  kJumpIfFalse = 49,
  kCall = 50,
  kReturn = 51,
  kDropOne = 56,
  kYield = 107,
  kPushU32 = 160,
  kPushU16 = 161,
  kPushU8 = 162,
  kGlobalIntValue = 164,
  kLocalIntValue = 167,
  kPushTrue = 176,
  kPushFalse = 184,
  kGlobalIntElementRef = 196,
  kLocalIntElementRef = 199,
  kGlobalIntRef = 228,
  kConcat = 57,
  kAssignString = 42,
  kGlobalStringValue = 172,
  kLocalStringValue = 175,
  kGlobalStringRef = 236,
  kLocalStringRef = 239,
  kLocalIntRef = 231,
};

// What the run loop does itself with each opcode, as dense numbers (so that the loop's switch is
// one indexed jump); 0 sends the opcode to its handler.
enum Step : uint8_t {
  kStepHandler = 0,
  kStepConstant,
  kStepBool,
  kStepLocalInt,
  kStepGlobalInt,
  kStepIntRef,
  kStepIntOperator,
  kStepComparison,
  kStepAssignInt,
  kStepJump,
  kStepJumpIf,
  kStepDropOne,
  kStepCall,
  kStepReturn,
  kStepYield,
  kStepStringRef,
};

constexpr std::array<uint8_t, 256> MakeSteps() {
  std::array<uint8_t, 256> steps {};
  steps[kPushU8] = kStepConstant;
  steps[kPushU16] = kStepConstant;
  steps[kPushU32] = kStepConstant;
  steps[kPushTrue] = kStepBool;
  steps[kPushFalse] = kStepBool;
  steps[kLocalIntValue] = kStepLocalInt;
  steps[kGlobalIntValue] = kStepGlobalInt;
  steps[kLocalIntRef] = kStepIntRef;
  steps[kGlobalIntRef] = kStepIntRef;
  steps[kAdd] = kStepIntOperator;
  steps[kMul] = kStepIntOperator;
  steps[kSub] = kStepIntOperator;
  steps[kAnd] = kStepIntOperator;
  steps[kOr] = kStepIntOperator;
  steps[kXor] = kStepIntOperator;
  steps[kEq] = kStepComparison;
  steps[kNe] = kStepComparison;
  steps[kGt] = kStepComparison;
  steps[kGe] = kStepComparison;
  steps[kLt] = kStepComparison;
  steps[kLe] = kStepComparison;
  steps[kAssignInt] = kStepAssignInt;
  steps[kJump] = kStepJump;
  steps[kJumpIfTrue] = kStepJumpIf;
  steps[kJumpIfFalse] = kStepJumpIf;
  steps[kDropOne] = kStepDropOne;
  steps[kCall] = kStepCall;
  steps[kReturn] = kStepReturn;
  steps[kYield] = kStepYield;
  steps[kGlobalStringRef] = kStepStringRef;
  steps[kLocalStringRef] = kStepStringRef;
  return steps;
}
constexpr std::array<uint8_t, 256> kSteps = MakeSteps();

[[gnu::always_inline]] inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
[[gnu::always_inline]] inline int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The 32-bit operand at pc, pc moving past it; a cut operand reads as 0 and leaves pc at the end.
[[gnu::always_inline]] inline uint32_t Operand32(const uint8_t* code, uint32_t size, uint32_t& pc) {
  if (size - pc < 4) {
    pc = size;
    return 0;
  }
  const uint32_t value = Le32(code + pc);
  pc += 4;
  return value;
}

// An integer constant opcode at q with all its operand bytes inside the code: its value and the
// position after it; 0 when there is none.
[[gnu::always_inline]] inline uint32_t ConstantAt(const uint8_t* code, uint32_t size, uint32_t q, int32_t& value) {
  if (q >= size) return 0;
  const uint32_t left = size - q;
  switch (code[q]) {
    case kPushU32:
      if (left < 5) return 0;
      value = static_cast<int32_t>(Le32(code + q + 1));
      return q + 5;
    case kPushU16:
      if (left < 3) return 0;
      value = static_cast<uint16_t>(Le16(code + q + 1));
      return q + 3;
    case kPushU8:
      if (left < 2) return 0;
      value = code[q + 1];
      return q + 2;
    default:
      return 0;
  }
}

// The integer operators the run loop computes itself (wrapping in 32 bits).
[[gnu::always_inline]] inline bool IntOperator(uint8_t op, int32_t a, int32_t b, int32_t& result) {
  const uint32_t x = static_cast<uint32_t>(a);
  const uint32_t y = static_cast<uint32_t>(b);
  switch (op) {
    case kAdd: result = static_cast<int32_t>(x + y); return true;
    case kMul: result = static_cast<int32_t>(x * y); return true;
    case kSub: result = static_cast<int32_t>(x - y); return true;
    case kAnd: result = a & b; return true;
    case kOr: result = a | b; return true;
    case kXor: result = a ^ b; return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline bool IntComparison(uint8_t op, int32_t a, int32_t b) {
  switch (op) {
    case kEq: return a == b;
    case kNe: return a != b;
    case kGt: return a > b;
    case kGe: return a >= b;
    case kLt: return a < b;
    default: return a <= b;  // kLe
  }
}

[[gnu::always_inline]] inline bool IsComparison(uint8_t op) { return op >= kEq && op <= kLe; }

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

// "t = a .. b" on string variables (a reference, two values, Concat, AssignString), q the position
// after the reference opcode: the joined text is written straight into t's own text object (so
// values read from t earlier show it, as the assignment does). Returns the position after the
// sequence, or 0 when the opcodes must run one by one.
uint32_t CVelProcess::ConcatStep(const uint8_t* code, uint32_t size, uint32_t q, size_t base, CVelVariable* globals) {
  const uint32_t start = q - 1;
  if (size - start < 11 || m_stack.size() + 3 > kMaxStack) return 0;
  const uint8_t a = code[start + 3];
  const uint8_t b = code[start + 6];
  if ((a != kLocalStringValue && a != kGlobalStringValue) || (b != kLocalStringValue && b != kGlobalStringValue) ||
      code[start + 9] != kConcat || code[start + 10] != kAssignString) {
    return 0;
  }
  VelString* target = StringVariable(code, start, base, globals, true);
  VelString* first = StringVariable(code, start + 3, base, globals, false);
  VelString* second = StringVariable(code, start + 6, base, globals, false);
  if (target == nullptr || first == nullptr || second == nullptr || CVelProcess::GetCurrent() != this) return 0;
  std::string& text = **target;
  if (target->get() != first->get() && target->get() != second->get()) {
    text.assign(**first).append(**second);
  } else {
    std::string joined;
    joined.reserve((*first)->size() + (*second)->size());
    joined.append(**first).append(**second);
    text = std::move(joined);
  }
  return start + 11;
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
  if (step == 0 || size - step < 2 || (code[step] != kAdd && code[step] != kSub) || code[step + 1] != kAssignInt) {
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

// The run loop keeps the current frame's code, size and pc in locals and executes the commonest
// opcodes itself; every other opcode goes through the handler table with pc stored back first,
// and the frame is looked up again after it (a handler may call, return or stop). Two common
// sequences are recognised where they begin and run as one step: "local/global = itself + or -
// constant" and "local compared with a constant or local, then a conditional jump". A sequence
// runs as one step only when every byte of it lies in the code and its values are plain ints;
// otherwise its opcodes run one by one. Each step ends at the same pc and with the same values
// as its opcodes would, so saves and jumps into the middle of a sequence see no difference.
void CVelProcess::Execute() {
  const OpHandler* handlers = GetOpHandlers();
  std::vector<Variant>& stack = m_stack;
  uint32_t untilQuitCheck = Qor::CQuitWatch::kInstructionsPerCheck;
  while (!m_frames.empty()) {
    CallFrame& frame = m_frames.back();
    const uint8_t* const code = frame.bytes;
    const uint32_t size = frame.size;
    const size_t base = static_cast<size_t>(frame.base);
    // The global block can only change inside a handler; it is looked up again after each.
    CVelVariable* const globals = GetVariableBlock(SCOPE_GLOBAL);
    uint32_t pc = frame.pc;
    for (;;) {
      // Every opcode passes here. A loop that never yields must not outlive the program's closing:
      // the tick is given up where it stands (the process resumes there if the program goes on).
      if (--untilQuitCheck == 0) {
        untilQuitCheck = Qor::CQuitWatch::kInstructionsPerCheck;
        if (Qor::CQuitWatch::ShouldGiveUp()) {
          frame.pc = pc;
          return;
        }
      }
      if (pc >= size) {
        Qor::DebugPrintf("Script function %u ran past the end of its code; process %d ends\n", frame.functionId,
                         m_id);
        m_repeat = false;
        m_frames.clear();
        return;
      }
      const uint8_t op = code[pc++];
      switch (kSteps[op]) {
        case kStepConstant: {
          int32_t value = 0;
          const uint32_t end = ConstantAt(code, size, pc - 1, value);
          if (end == 0) {
            pc = size;  // a cut operand reads as 0 and leaves pc at the end
          } else {
            // "array[e] = array[e] + or - constant" on an int element inside the array.
            if (end < size && (code[end] == kGlobalIntElementRef || code[end] == kLocalIntElementRef)) {
              const uint32_t after = ElementStep(code, size, end, value, base, globals);
              if (after != 0) {
                pc = after;
                continue;
              }
            }
            pc = end;
          }
          frame.pc = pc;
          PushInt(value);
          continue;
        }
        case kStepBool:
          frame.pc = pc;
          PushBool(op == kPushTrue);
          continue;

        case kStepLocalInt: {
          if (size - pc < 2) break;
          const int16_t i = Le16(code + pc);
          const size_t slot = base + static_cast<size_t>(static_cast<int64_t>(i));
          const int32_t* value = i >= 0 && slot < stack.size() ? stack[slot].IfInt() : nullptr;
          if (value == nullptr) break;
          // local <compare> (constant | local), then a conditional jump.
          int32_t other = 0;
          uint32_t q = ConstantAt(code, size, pc + 2, other);
          if (q == 0 && pc + 2 < size && code[pc + 2] == kLocalIntValue && size - (pc + 3) >= 2) {
            const int16_t j = Le16(code + pc + 3);
            const size_t slot2 = base + static_cast<size_t>(static_cast<int64_t>(j));
            const int32_t* second = j >= 0 && slot2 < stack.size() ? stack[slot2].IfInt() : nullptr;
            if (second != nullptr) {
              other = *second;
              q = pc + 5;
            }
          }
          if (q != 0 && q < size && IsComparison(code[q]) && q + 1 < size &&
              (code[q + 1] == kJumpIfFalse || code[q + 1] == kJumpIfTrue) && size - (q + 2) >= 4 &&
              stack.size() + 2 <= kMaxStack) {
            const bool result = IntComparison(code[q], *value, other);
            const uint32_t offset = Le32(code + q + 2);
            pc = q + 6;
            if (result == (code[q + 1] == kJumpIfTrue)) pc += offset;
            continue;
          }
          frame.pc = pc + 2;
          const int32_t v = *value;
          PushInt(v);
          pc += 2;
          continue;
        }
        case kStepGlobalInt: {
          if (size - pc < 2) break;
          const uint32_t i = static_cast<uint16_t>(Le16(code + pc));
          pc += 2;
          frame.pc = pc;
          PushInt(globals != nullptr && i < globals->ints.size() ? globals->ints[i] : 0);
          continue;
        }

        case kStepIntRef: {
          if (size - pc < 2) break;
          const int16_t i = Le16(code + pc);
          // x = x + constant / x = x - constant, x a plain int (local i >= 0, or global i).
          if (pc + 2 < size && code[pc + 2] == static_cast<uint8_t>(op == kLocalIntRef ? kLocalIntValue : kGlobalIntValue) &&
              size - (pc + 3) >= 2 && Le16(code + pc + 3) == i && stack.size() + 3 <= kMaxStack) {
            int32_t constant = 0;
            const uint32_t q = ConstantAt(code, size, pc + 5, constant);
            if (q != 0 && size - q >= 2 && (code[q] == kAdd || code[q] == kSub) && code[q + 1] == kAssignInt) {
              int32_t* target = nullptr;
              bool known = false;  // the sequence's effect is known without running it
              if (op == kLocalIntRef) {
                const size_t slot = base + static_cast<size_t>(static_cast<int64_t>(i));
                if (i >= 0 && slot < stack.size()) target = stack[slot].IfInt();
                known = target != nullptr;
              } else {
                const uint32_t index = static_cast<uint16_t>(i);
                if (globals != nullptr && index < globals->ints.size()) target = &globals->ints[index];
                // A global outside the block reads as 0 and takes no write.
                known = true;
              }
              if (known) {
                if (target != nullptr) IntOperator(code[q], *target, constant, *target);
                pc = q + 2;
                // A loop's step is usually followed by its jump back: taken here at once.
                if (size - pc >= 5 && code[pc] == kJump) pc += 5 + Le32(code + pc + 1);
                continue;
              }
            }
          }
          pc += 2;
          frame.pc = pc;
          PushReference(MakeVariableRef(VAR_INT, op == kLocalIntRef ? SCOPE_LOCAL : SCOPE_GLOBAL, i, false, -1));
          continue;
        }

        case kStepIntOperator: {
          const size_t n = stack.size();
          if (n < 2) break;
          int32_t* a = stack[n - 2].IfInt();
          const int32_t* b = stack[n - 1].IfInt();
          if (a == nullptr || b == nullptr) break;
          IntOperator(op, *a, *b, *a);
          stack.pop_back();
          continue;
        }
        case kStepComparison: {
          const size_t n = stack.size();
          if (n < 2) break;
          const int32_t* a = stack[n - 2].IfInt();
          const int32_t* b = stack[n - 1].IfInt();
          if (a == nullptr || b == nullptr) break;
          const bool result = IntComparison(op, *a, *b);
          stack.pop_back();
          stack.back().value.emplace<2>(result);
          continue;
        }

        case kStepAssignInt: {
          // An int into a plain (not array) local or global int variable.
          const size_t n = stack.size();
          if (n < 2) break;
          const int32_t* value = stack[n - 1].IfInt();
          const VariableRef* ref = stack[n - 2].IfReference();
          if (value == nullptr || ref == nullptr || ref->IsArrayForm() || ref->GetType() != VAR_INT) break;
          const int32_t v = *value;
          const uint32_t index = ref->GetIndex();
          if (ref->GetScope() == SCOPE_LOCAL) {
            const size_t slot = base + index;
            stack.pop_back();
            stack.pop_back();
            if (slot < stack.size()) stack[slot].value.emplace<0>(v);
          } else {
            CVelVariable* block = GetVariableBlock(ref->GetScope());
            stack.pop_back();
            stack.pop_back();
            if (block != nullptr && index < block->ints.size()) block->ints[index] = v;
          }
          continue;
        }

        case kStepJump: {
          const uint32_t offset = Operand32(code, size, pc);
          pc += offset;
          continue;
        }
        case kStepJumpIf: {
          const uint32_t offset = Operand32(code, size, pc);
          bool condition;
          if (stack.empty()) {
            condition = false;
          } else if (const bool* b = stack.back().IfBool()) {
            condition = *b;
            stack.pop_back();
          } else {
            frame.pc = pc;
            condition = GetBoolByStack();
          }
          if (condition == (op == kJumpIfTrue)) pc += offset;
          continue;
        }
        case kStepDropOne:
          if (!stack.empty()) stack.pop_back();
          continue;

        case kStepCall: {
          const uint32_t id = Operand32(code, size, pc);
          frame.pc = pc;
          Call(id);
          break;
        }
        case kStepReturn:
          frame.pc = pc;
          if (!Return()) return;
          break;
        case kStepYield:
          frame.pc = pc;
          return;
        case kStepStringRef: {
          const uint32_t after = ConcatStep(code, size, pc, base, globals);
          if (after != 0) {
            pc = after;
            continue;
          }
          break;
        }
        default:
          break;
      }
      if (op == kCall || op == kReturn) break;  // done above: the frame has changed
      // The handler reads its operands from the frame's pc; the frame may have changed after it.
      frame.pc = pc;
      if (handlers[op](*this, op) != OpResult::Continue) return;
      break;
    }
  }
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
  // "GetClassScopeクラスでも数値型でもありません。\n"
  Qor::DebugPrintf("GetClassScope\x83N\x83\x89\x83X\x82\xC5\x82\xE0\x90\x94\x92l\x8C^\x82\xC5\x82\xE0\x82\xA0\x82"
                   "\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
                   "B\n");
  return 2;
}
