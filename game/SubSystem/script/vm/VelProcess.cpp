#include "game/SubSystem/script/vm/VelProcess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/make_shared.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "game/Core/GDebug.h"
#include "game/Core/ProcessState.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/ScriptText.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/vm/VariableOps.h"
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

// The room of an ended process's frames and values, kept for the next process to start in: a
// process that recursed thousands deep leaves room that the next one would otherwise ask the
// system for again, page by page. The biggest room up to a bound is kept, so that a runaway
// script does not hold its memory for the whole run. Made once and never destroyed, for
// processes may end as the program exits; scripts run on the game thread only.
struct SpareRoom {
  static constexpr size_t kMaxValues = size_t {1} << 16;
  static constexpr size_t kMaxFrames = size_t {1} << 14;
  std::vector<CallFrame> frames;
  ValueStack stack;
};
SpareRoom& Spare() {
  static SpareRoom* const spare = new SpareRoom;
  return *spare;
}
void DropSpareRoom() {
  SpareRoom& spare = Spare();
  std::vector<CallFrame>().swap(spare.frames);
  ValueStack().swap(spare.stack);
}
const Qor::ProcessStateEntry kSpareRoomEntry{"spare room of ended script processes", &DropSpareRoom};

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
  SpareRoom& spare = Spare();
  if (spare.stack.capacity() > kReservedStack) m_stack.swap(spare.stack);
  m_stack.reserve(kReservedStack);
  m_frames.swap(spare.frames);
  Call(functionId);
}

CVelProcess::~CVelProcess() {
  // The id goes from the exclusive stack only when this process still owned its table entry:
  // a restored or restarted process may own the same id by now.
  CScriptManager* manager = CScriptManager::GetSingleton();
  bool ownedId = manager != nullptr ? manager->RemoveProcess(this) : true;
  if (ownedId && m_id != kNoId) ExclusiveProcessStack::Remove(m_id);
  // The waits go first, as they would before the frames and values; the room of those is left.
  m_waits.clear();
  SpareRoom& spare = Spare();
  m_frames.clear();
  if (m_frames.capacity() > spare.frames.capacity() && m_frames.capacity() <= SpareRoom::kMaxFrames) {
    m_frames.swap(spare.frames);
  }
  m_stack.clear();
  if (m_stack.capacity() > spare.stack.capacity() && m_stack.capacity() <= SpareRoom::kMaxValues) {
    m_stack.swap(spare.stack);
  }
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

  CallFrame& frame = m_frames.emplace_back(functionId, word, n, position.entry, nullptr, nullptr, code.data(),
                                           static_cast<uint32_t>(code.size()));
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

// The local at a byte offset from a frame's first local.
[[gnu::always_inline]] inline Variant& LocalAt(const StackHeld<Variant>& locals, uint32_t offset) {
  return *reinterpret_cast<Variant*>(reinterpret_cast<char*>(locals.get()) + offset);
}

// An int comparison (Eq to Le) known where it is used.
template <uint8_t Op>
[[gnu::always_inline]] inline bool IntComparison(int32_t a, int32_t b) {
  static_assert(Op >= Eq && Op <= vrb::Le);
  if constexpr (Op == Eq) return a == b;
  if constexpr (Op == Ne) return a != b;
  if constexpr (Op == Gt) return a > b;
  if constexpr (Op == Ge) return a >= b;
  if constexpr (Op == Lt) return a < b;
  if constexpr (Op == vrb::Le) return a <= b;
}

// A binary operator of a run, the operator known where it is used.
template <uint8_t Op>
[[gnu::always_inline]] inline int32_t RunCompute(int32_t a, int32_t b) {
  if constexpr (Op >= Eq && Op <= vrb::Le) {
    return IntComparison<Op>(a, b) ? 1 : 0;
  } else {
    int32_t result = 0;
    IntOperator(Op, a, b, result);
    return result;
  }
}

// Whether the stack holds a slot; the slot, or null past the stack's end; and whether n more
// values fit. All compare byte lengths, which spares the division by the value size that the
// element count costs.
[[gnu::always_inline]] inline bool InStack(const ValueStack::Local& stack, size_t slot) {
  return slot * sizeof(Variant) < reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data());
}
[[gnu::always_inline]] inline Variant* StackSlot(const ValueStack::Local& stack, size_t slot) {
  return InStack(stack, slot) ? stack.data() + slot : nullptr;
}
[[gnu::always_inline]] inline bool StackHasRoom(const ValueStack::Local& stack, size_t n) {
  const uintptr_t bytes = reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data());
  return bytes + n * sizeof(Variant) <= CVelProcess::kMaxStack * sizeof(Variant);
}

// The variable block of a reference's scope (0 global, 2 local: none, 1 or 3 map), from the
// blocks the run loop holds.
[[gnu::always_inline]] inline CVelVariable* RefBlock(int scope, CVelVariable* globals, CVelVariable* maps) {
  return scope == SCOPE_GLOBAL ? globals : scope == SCOPE_LOCAL ? nullptr : maps;
}

// The blocks a variable form reaches, by its scope code (op's two low bits) when it is not a
// local's: 0 global, 1 map. Looked up by the code, in place of a choice between the two.
using FormBlocks = CVelVariable* [2];

// The array of a variable form's scope (op's two low bits: 0 global, 1 map, 3 local) and index i,
// as an element read finds it; null when there is none.
template <class Array>
[[gnu::always_inline]] inline Array* FormArray(uint8_t op, uint32_t index, const ValueStack::Local& stack, size_t base,
                                               const FormBlocks& blocks) {
  if ((op & 3) == kLocalScope) return LocalArray<Array>(StackSlot(stack, base + index));
  return BlockArray<Array>(blocks[op & 1], index);
}

// Pushes count ints into the room the run made at its start.
[[gnu::always_inline]] inline void PushInts(ValueStack::Local& stack, const int32_t* values, uint32_t count) {
  // Walked by pointer: a count-indexed loop here compiles to a first pass that only counts.
  for (const int32_t* const end = values + count; values != end; ++values) {
    stack.emplace_unchecked(std::in_place_index<0>, *values);
  }
}

// The int of a local that the run found holding one as it started and never gives another kind
// (RunHeader::intLocals), read without a look at its kind; builds with stack checks look all the
// same, and trap.
[[gnu::always_inline]] inline int32_t& GuardedInt(Variant& local) {
  int32_t* value = local.IfInt();
#if QOR_STACK_CHECKS
  if (value == nullptr) ValueStack::StackCheckFailed("a local a run checked as an int holds another kind");
#else
  if (value == nullptr) __builtin_unreachable();
#endif
  return *value;
}

// "x = x + constant" on an int local (wrapping); false, with nothing written, for another kind. And
// the same on a local the run checked as an int as it started.
[[gnu::always_inline]] inline bool AddToLocalInt(Variant& local, int32_t constant) {
  int32_t* value = local.IfInt();
  if (value == nullptr) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(*value) + static_cast<uint32_t>(constant));
  return true;
}
[[gnu::always_inline]] inline void AddToGuardedInt(Variant& local, int32_t constant) {
  int32_t& value = GuardedInt(local);
  value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(constant));
}

// The variables as a run reaches them: the frame's locals among the stack's first slots values
// (values a statement pops lie above them) and the blocks the run loop holds.
struct RunAccess {
  const ValueStack::Local& stack;
  size_t base;
  size_t slots;
  CVelVariable* globals;
  CVelVariable* maps;
  Variant* Local(uint32_t index) const { return base + index < slots ? &stack[base + index] : nullptr; }
  CVelVariable* Block(int scope) const { return RefBlock(scope, globals, maps); }
};

// An int or bool assignment through a reference a run took ("x = f(...)"), as the handler makes it
// for a plain variable of the value's kind or an element; false, with nothing written, for anything
// else, which is the handler's own work.
[[gnu::always_inline]] inline bool AssignThroughReference(const VariableRef& ref, int32_t v, bool isInt,
                                                          const RunAccess& access) {
  if (ref.GetType() != (isInt ? VAR_INT : VAR_BOOL)) return false;
  return isInt ? StoreThroughReference(ref, v, access, ElementRefusal::Quiet)
               : StoreThroughReference(ref, v != 0, access, ElementRefusal::Quiet);
}

// What a run keeps of a value it took from the stack, so that a stop puts it back as it was.
enum class Kept : uint8_t { Int, Bool, Reference };

// A value of the kind the run takes, kept: its int or bool in number, its reference in ref. A value
// taken only to be dropped is kept as the int, bool or reference it is. False, with nothing kept,
// for a value of another kind.
[[gnu::always_inline]] inline bool KeepTaken(uint8_t kind, const Variant& value, Kept& kept, int32_t& number,
                                             VariableRef& ref) {
  if (const int32_t* v = value.IfInt(); v != nullptr && (kind == TakenInt || kind == TakenAny)) {
    kept = Kept::Int;
    number = *v;
    return true;
  }
  if (const bool* v = value.IfBool(); v != nullptr && (kind == TakenBool || kind == TakenAny)) {
    kept = Kept::Bool;
    number = *v;
    return true;
  }
  if (const VariableRef* v = value.IfReference(); v != nullptr && (kind == TakenReference || kind == TakenAny)) {
    kept = Kept::Reference;
    ref = *v;
    return true;
  }
  return false;
}

// A kept value back on the stack, as it was taken.
[[gnu::always_inline]] inline void PutBackTaken(Kept kept, int32_t number, const VariableRef& ref,
                                                ValueStack::Local& stack) {
  switch (kept) {
    case Kept::Int:
      stack.emplace_back(std::in_place_index<0>, number);
      return;
    case Kept::Bool:
      stack.emplace_back(std::in_place_index<2>, number != 0);
      return;
    case Kept::Reference:
      stack.emplace_back(std::in_place_index<7>, ref);
      return;
  }
}

// A text a run holds in a register: its characters, and the variable's own text object when it
// was read from a variable (a push then shares that object, as the opcode's value does).
struct TextValue {
  const char* data;
  uint32_t size;
  StackHeld<const VelString> owner;
  std::string_view View() const { return {data, size}; }
};
constexpr char kNoText[] = "";

// The texts runs join into, one per register (the game thread's).
std::string* JoinBuffers() {
  thread_local std::string buffers[kRunRegisters];
  return buffers;
}

// A string assignment of a run's text, as StoreText makes it: nothing into the text's own object;
// a joined text's characters are taken, not copied.
[[gnu::always_inline]] inline void StoreTextValue(const VelString& target, const TextValue& text, std::string& joined) {
  StoreTextChars(target, text.owner ? text.owner->get() : nullptr, text.View(),
                 !text.owner && text.data == joined.data() ? &joined : nullptr);
}

}  // namespace

// The run loop keeps the current frame's code, plan, locals base and pc in locals and jumps from
// step to step through a table of labels: an opcode goes to its handler (with pc stored back
// first, the frame looked up again after it, for a handler may call, return or stop), or a run
// starts there. The run nodes' records hold the addresses of this function's labels, so it is
// kept from being inlined or cloned: there is one copy of it.
//
// The builds that look for faults (AddressSanitizer, with UBSan and the fuzzers' coverage) jump
// through a switch over the same labels instead, each label named by a number in the records. A
// jump to a label's address may go to any label whose address is taken, so the compilers see every
// node's end as a jump to every node and copy the one jump back into each end, hundreds of copies
// with hundreds of ways out each; the instrumentation gives each node dozens of blocks of its own,
// and the passes that work over those ways and blocks together (branch probabilities, register
// coalescing, variable tracking) grew with their product: this one function took many times
// longer to compile than the rest of its library under the sanitizers. A switch keeps one jump the
// compilers do not copy. There GCC also leaves the callees where they are: flattening them into
// the loop only multiplies the instrumented code its points-to analysis and variable tracking go
// over (clang's inliner, left to choose for itself in a function this size, costs more than the
// flattening saves).
// In clang each sanitizer check's report is a call that never returns, so each is a way out of the
// loop, and its branch probabilities walk all of a loop's ways out again for each of the loop's
// blocks: thousands times thousands. Two things keep those ways few. This file's checks report
// and return (-fsanitize-recover=address,undefined, given where the library is built; the first
// report still ends the program, by the sanitizers' halt_on_error). And the loop leaves out UBSan's
// checks of the pointers it goes through (null, alignment, object size, pointer overflow), the
// most numerous: every access through them is still an address check, and the stack checks and
// UBSan's checks of the values (overflow, shifts, bounds, bools, enums) stay.
// The nodes' bodies, and what each does, are the same in every build.
#if defined(__SANITIZE_ADDRESS__)
#define QOR_RUN_LOOP_SWITCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_RUN_LOOP_SWITCH 1
#endif
#endif
#ifndef QOR_RUN_LOOP_SWITCH
#define QOR_RUN_LOOP_SWITCH 0
#endif
#if defined(__clang__) && QOR_RUN_LOOP_SWITCH
#define QOR_RUN_LOOP \
  [[gnu::noinline, gnu::flatten, clang::no_sanitize("null", "alignment", "object-size", "pointer-overflow")]]
#elif defined(__clang__)
#define QOR_RUN_LOOP [[gnu::noinline, gnu::flatten]]
#elif QOR_RUN_LOOP_SWITCH
#define QOR_RUN_LOOP [[gnu::noinline]]
#else
// GCC would otherwise merge the nodes' identical tails into shared blocks, which spreads a run's
// nodes over more taken jumps, and pack neighbouring stores (a new call frame's fields) into vector
// registers, which costs more moves than it saves.
#define QOR_RUN_LOOP \
  [[gnu::noinline, gnu::noclone, gnu::flatten, gnu::optimize("no-crossjumping", "no-tree-slp-vectorize")]]
#endif

// The node kinds with a second body, for the runs that look at the kinds of their int locals as
// they start (runGuarded...): QOR_GUARDED_KIND(kind) for each, which the user defines.
#define QOR_GUARDED_PAIR(name, left, right) QOR_GUARDED_KIND(name##left##right)
#define QOR_GUARDED_OPERATOR(name, unused) QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, name)
#define QOR_GUARDED_ASSIGN(element, value) \
  QOR_GUARDED_KIND(AssignElement##element##value) QOR_GUARDED_KIND(AssignLocalElement##element##value)
#define QOR_RUN_GUARDED_KINDS                                                                         \
  QOR_RUN_BINARY(QOR_GUARDED_OPERATOR, _)                                                             \
  QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitEq) QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitNe) \
  QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitGt) QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitGe) \
  QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitLt) QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, CompareExitLe) \
  QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, AddIntoLocal) QOR_RUN_LOCAL_OPERANDS(QOR_GUARDED_PAIR, SubIntoLocal)   \
  QOR_RUN_LOCAL_PLACE_PAIRS(QOR_GUARDED_ASSIGN)                                                       \
  QOR_GUARDED_KIND(IntElementLocal) QOR_GUARDED_KIND(BoolElementLocal) QOR_GUARDED_KIND(TextElementLocal) \
  QOR_GUARDED_KIND(LocalIntElementLocal) QOR_GUARDED_KIND(LocalBoolElementLocal)                      \
  QOR_GUARDED_KIND(LocalTextElementLocal) QOR_GUARDED_KIND(ReturnIntLocal) QOR_GUARDED_KIND(AddToLocal) \
  QOR_GUARDED_KIND(AddToLocalLoop)

#if QOR_RUN_LOOP_SWITCH
namespace {

// A label as the switch knows it: a node kind's first body by its kind, its second body past them.
// The number is kept one up in the record, for a record's label is never null (the guarded labels'
// table is null until it is filled).
constexpr uint32_t kGuardedBody = RunNodeKindCount;
const void* LabelNumber(uint32_t number) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(number) + 1); }
uintptr_t NumberOfLabel(const void* label) { return reinterpret_cast<uintptr_t>(label) - 1; }
[[noreturn, gnu::cold]] void NoSuchLabel() {
  std::fputs("run loop: a run node whose label names no body\n", stderr);
  std::abort();
}

}  // namespace
#endif

QOR_RUN_LOOP void CVelProcess::Execute() {
  // The table's place never changes (installing operations fills it in place): looked up once, not
  // on every tick.
  static const OpHandler* const handlers = GetOpHandlers();
  // The stack's ends live in registers while the loop runs: they are stored back before anything
  // else looks at the stack (a handler, a call, a return, leaving the loop) and loaded again after.
  ValueStack::Local stack(m_stack, kMaxStack);
#define QOR_LEAVE() \
  do {              \
    stack.Store();  \
    return;         \
  } while (false)
  constexpr int32_t kCheckPeriod = static_cast<int32_t>(Qor::CQuitWatch::kInstructionsPerCheck);
  // The opcodes that may still run before the quit watch is asked, less kMaxRunOpcodes: while it is
  // not below 0, any run fits before the check.
  int32_t beforeQuitCheck = kCheckPeriod - kMaxRunOpcodes;
#if QOR_RUN_LOOP_SWITCH
#define QOR_LABEL(label, number) LabelNumber(number)
  // A jump to the node's label, or to the step at pc.
#define QOR_GOTO_NODE() goto dispatchNode
#define QOR_GOTO_STEP() goto dispatchStep
#else
#define QOR_LABEL(label, number) &&label
#define QOR_GOTO_NODE() goto* node->label
#define QOR_GOTO_STEP() goto* kStepLabels[steps[pc]]
  static const void* const kStepLabels[] = {
#define QOR_STEP_LABEL(name) &&step##name,
      QOR_STEPS(QOR_STEP_LABEL)
#undef QOR_STEP_LABEL
  };
#endif
  static const void* const kRunLabels[RunNodeKindCount] = {
#define QOR_RUN_LABEL(name) QOR_LABEL(run##name, Run##name),
#define QOR_RUN_LABEL_BINARY(name, left, right) QOR_LABEL(run##name##left##right, Run##name##left##right),
      QOR_RUN_ALL_KINDS(QOR_RUN_LABEL, QOR_RUN_LABEL_BINARY)
#undef QOR_RUN_LABEL_BINARY
#undef QOR_RUN_LABEL
  };
  // The labels of the runs that look at the kinds of their int locals as they start: the kinds that
  // read an int local have bodies of their own (runGuarded...), the others the same as above. Made
  // where a run is first compiled (fillGuardedRunLabels), for the labels are this function's own; a
  // tick that compiles nothing never looks at them.
  static const void* guardedRunLabels[RunNodeKindCount] = {};
  const void* afterGuardedRunLabels;  // where their making goes back to
  // A run that stops this often is dropped.
  constexpr uint8_t kRunFallbackLimit = 16;
  std::string* const joined = JoinBuffers();
  CallFrame* frame;
  const uint8_t* code;
  const uint8_t* steps;
  uint32_t size;
  size_t base;
  uint32_t pc;
  uint8_t op = 0;  // the opcode a handler runs
  // The global and map blocks can only change inside a handler; they are looked up again after
  // each.
  FormBlocks blocks;
  CVelVariable*& globals = blocks[0];
  CVelVariable*& maps = blocks[1];
  int32_t returned;  // an int function result on its way to the caller
  // The last function the loop called in the same code: its id, the caller's code and the
  // function's header offset. Function tables and codes change only inside handlers, so the
  // memo is dropped after each (and at the start).
  uint32_t calledId = 0;
  const uint8_t* calledFrom = nullptr;
  uint32_t calledEntry = 0;
  uint16_t calledWord = 0;   // its header's first word (parameters, returned value)
  int16_t calledLocals = 0;  // and its count of locals
  // Behind it, the functions called before in the frame's code, by the low bits of their ids (a
  // loop calling a few functions in turn), a bit of calledKnown for each entry. The loop's code
  // changes only where it reloads its frame (after each handler, too): there they go.
  struct CallMemo {
    uint32_t id;
    uint32_t entry;
    uint16_t word;
    int16_t locals;
  };
  constexpr uint32_t kCallMemos = 8;
  CallMemo calledBefore[kCallMemos];
  uint32_t calledKnown = 0;
  // The runs of the frame's plan (loaded with the frame and after a run is compiled), and a run on
  // its way: the run, its node, its frame's first local, its registers.
  const uint32_t* runAt = nullptr;
  RunRecord* runRecords = nullptr;
  RunRecord* run = nullptr;
  const RunNode* node = nullptr;
  StackHeld<Variant> frameLocals {};
  int32_t r[kRunRegisters];
  TextValue t[kRunRegisters];
  VariableRef taken[kMaxTaken];
  int32_t takenValues[kMaxTaken];
  Kept keptAs[kMaxTaken];

reloadAll:
  stack.Load();
  // The blocks GetVariableBlock would give, the manager looked up once: this runs on every tick.
  if (CScriptManager* manager = CScriptManager::GetSingleton(); manager != nullptr) {
    globals = manager->GetGlobalVariables();
    maps = manager->GetMapVariables();
  } else {
    globals = maps = nullptr;
  }
  calledFrom = nullptr;
reloadFrame:
  calledKnown = 0;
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
  // loop that never yields must not outlive the program's closing: every so many opcodes the
  // quit watch is asked, and the tick is given up where it stands (the process resumes there if
  // the program goes on). A run that runs n opcodes counts n towards the check, as its opcodes
  // would one by one.
  // A run is entered where the dispatch stands, so that each place that goes on into a run has its
  // own jump to the run's first node (and learns which run usually follows it).
#define QOR_NEXT_AFTER(n)                                                 \
  do {                                                                    \
    if ((beforeQuitCheck -= (n)) < 0) [[unlikely]]                        \
      goto nearQuitCheck;                                                 \
    if (pc >= size) [[unlikely]] goto pastEnd;                            \
    QOR_DISPATCH();                                                       \
  } while (false)
  // The step at pc, which lies inside the code.
#define QOR_DISPATCH()                    \
  do {                                    \
    if (steps[pc] != StepRun) {           \
      op = code[pc];                      \
      QOR_GOTO_STEP();                    \
    }                                     \
    run = runRecords + runAt[pc];         \
    QOR_ENTER_RUN();                      \
  } while (false)
  // The locals the nodes reach unchecked lie inside the stack once the taken values are gone, and
  // the values the run pushes fit under the stack's limit (the room ends there at the latest);
  // otherwise the run stops before its first statement. The room for every value the run pushes is
  // made before it starts, so that no push of the run moves the stack: its nodes hold the frame's
  // locals and texts read from them.
#define QOR_ENTER_RUN()                                                                                           \
  do {                                                                                                            \
    if (!stack.has_room(run->header.depthBytes)) [[unlikely]]                                                     \
      goto reserveForRun;                                                                                         \
    const uintptr_t stackBytes = reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data()); \
    if (static_cast<intptr_t>(stackBytes) - static_cast<intptr_t>(base * sizeof(Variant)) <                       \
        static_cast<intptr_t>(run->header.localsBytes)) [[unlikely]]                                              \
      goto lookAtLocals;                                                                                          \
    frameLocals = StackHeld(stack.data() + base, m_stack);                                                        \
    node = &run[1].node;                                                                                          \
    QOR_GOTO_NODE();                                                                                            \
  } while (false)
#define QOR_NEXT() QOR_NEXT_AFTER(1)
  QOR_NEXT();
nearQuitCheck:
  // While the program is not closing, the check ahead would answer no and change nothing: it is
  // counted as made where it falls, and the runs go on whole (a request that comes meanwhile is
  // seen at the next check, as one that comes a little later would be).
  if (beforeQuitCheck > -kMaxRunOpcodes && !Qor::CQuitWatch::QuitRequested()) {
    beforeQuitCheck += kCheckPeriod;
    if (pc >= size) goto pastEnd;
    QOR_DISPATCH();
  }
  // The last opcodes before the quit check: a run goes only when it ends before the check, so that
  // the check comes after the same opcode as on the handlers' route.
  if (beforeQuitCheck > -kMaxRunOpcodes) {
    if (pc >= size) goto pastEnd;
    op = code[pc];
    const int32_t left = beforeQuitCheck + kMaxRunOpcodes;
    if (steps[pc] == StepRun && runRecords[runAt[pc]].header.opcodes <= left) goto stepRun;
    if (steps[pc] != StepHandler) {
      if (guardedRunLabels[0] == nullptr) [[unlikely]] {
        afterGuardedRunLabels = &&nearQuitCheck;
        goto fillGuardedRunLabels;
      }
      // Statement by statement, while each ends before the check.
      PlanRuns* runs = RunsOf(steps);
      const uint32_t at = StatementRunAt(code, size, pc, *runs, RunLabels {kRunLabels, guardedRunLabels});
      runAt = runs->runAt.data();
      runRecords = runs->records.data();
      if (at != kNoRun && runRecords[at].header.opcodes <= left) {
        run = runRecords + at;
        goto enterRun;
      }
    }
    goto stepHandler;
  }
  beforeQuitCheck = kCheckPeriod - kMaxRunOpcodes;
  if (Qor::CQuitWatch::ShouldGiveUp()) {
    frame->pc = pc;
    QOR_LEAVE();
  }
  if (pc < size) {
    op = code[pc];
    QOR_GOTO_STEP();
  }
pastEnd:
  Qor::DebugPrintf("Script function %u ran past the end of its code; process %d ends\n", frame->functionId, m_id);
  m_repeat = false;
  m_frames.clear();
  QOR_LEAVE();

stepHandler:
  // The handler reads its operands from the frame's pc; the frame may have changed after it.
  ++g_opcodesThroughHandlers;
  frame->pc = pc + 1;
  stack.Store();
  if (handlers[op](*this, op) != OpResult::Continue) return;
  goto reloadAll;

stepRunCandidate: {
  if (guardedRunLabels[0] == nullptr) [[unlikely]] {
    afterGuardedRunLabels = &&stepRunCandidate;
    goto fillGuardedRunLabels;
  }
  PlanRuns* runs = RunsOf(steps);
  CompileRunAt(code, size, pc, *runs, RunLabels {kRunLabels, guardedRunLabels});
  runAt = runs->runAt.data();
  runRecords = runs->records.data();
  QOR_GOTO_STEP();
}

fillGuardedRunLabels:
  std::copy(std::begin(kRunLabels), std::end(kRunLabels), guardedRunLabels);
#define QOR_GUARDED_KIND(name) guardedRunLabels[Run##name] = QOR_LABEL(runGuarded##name, kGuardedBody + Run##name);
  QOR_RUN_GUARDED_KINDS
#undef QOR_GUARDED_KIND
  goto* afterGuardedRunLabels;

lookAtLocals: {
  // A run's start whose locals lie outside the stack, or one that looks at the kinds of its int
  // locals first (RunHeader::kRunLooksAtLocals): each of those must hold an int (the locals' bound
  // covers them).
  const uintptr_t stackBytes = reinterpret_cast<uintptr_t>(stack.end()) - reinterpret_cast<uintptr_t>(stack.data());
  node = &run[1].node;
  if ((run->header.localsBytes & kRunLooksAtLocals) == 0 ||
      static_cast<intptr_t>(stackBytes) - static_cast<intptr_t>(base * sizeof(Variant)) <
          static_cast<intptr_t>(run->header.localsBytes & ~kRunLooksAtLocals)) {
    goto runFallback;
  }
  Variant* const locals = stack.data() + base;
  for (uint32_t guard = run->header.intLocals; guard != 0; guard &= guard - 1) {
    if (locals[static_cast<uint32_t>(std::countr_zero(guard))].IfInt() == nullptr) goto runFallback;
  }
  frameLocals = StackHeld(locals, m_stack);
  QOR_GOTO_NODE();
}

reserveForRun:
  // Pushes that would pass the stack's limit are left to the handlers, which meet the limit.
  if (!stack.reserve_room(run->header.depth)) {
    node = &run[1].node;
    goto runFallback;
  }
  goto enterRun;

stepRun:
  run = runRecords + runAt[pc];
enterRun:
  QOR_ENTER_RUN();
#define QOR_NEXT_NODE()                                                \
  do {                                                                 \
    node = &reinterpret_cast<const RunRecord*>(node)[1].node;          \
    QOR_GOTO_NODE();                                                 \
  } while (false)
  // A jump taken inside the run after count opcodes: out of it, or forward to the node that runs
  // its target (the opcodes jumped over are not counted).
#define QOR_RUN_TAKE(count)                                    \
  do {                                                         \
    if (const uint32_t skip = node->skip; skip != 0) {         \
      beforeQuitCheck += static_cast<int32_t>(skip >> 16);     \
      node = &run[skip & 0xFFFFu].node;                        \
      QOR_GOTO_NODE();                                       \
    }                                                          \
    pc = node->target;                                         \
    QOR_NEXT_AFTER(count);                                     \
  } while (false)
runTake: {
  // All are checked before any goes, so that a value of another kind stops the run with the stack
  // as it found it. Their values are kept apart from the registers too, which the statement's
  // nodes may reuse: a stop in the first statement puts those back.
  const uint32_t count = run->header.taken;
  Variant* first = stack.end() - count;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t reg = kMaxTaken - count + k;
    if (!KeepTaken(run->header.takenKinds[k], first[k], keptAs[reg], takenValues[reg], taken[reg])) goto runFallback;
    r[reg] = takenValues[reg];
  }
  for (uint32_t k = 0; k < count; ++k) stack.pop_back();
  QOR_NEXT_NODE();
}
  // The two commonest takes, as Take makes them.
runTakeInt: {
  const int32_t* value = stack.back().IfInt();
  if (value == nullptr) goto runFallback;
  r[kMaxTaken - 1] = takenValues[kMaxTaken - 1] = *value;
  keptAs[kMaxTaken - 1] = Kept::Int;
  stack.drop_plain(1);
  QOR_NEXT_NODE();
}
runTakeInts: {
  // Nothing goes before all are read: a stop leaves the stack as it was.
  const uint32_t count = run->header.taken;
  Variant* first = stack.end() - count;
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t* value = first[k].IfInt();
    if (value == nullptr) goto runFallback;
    const uint32_t reg = kMaxTaken - count + k;
    r[reg] = takenValues[reg] = *value;
    keptAs[reg] = Kept::Int;
  }
  stack.drop_plain(count);
  QOR_NEXT_NODE();
}
runTakeReferenceInts: {
  const uint32_t count = run->header.taken;
  Variant* first = stack.end() - count;
  const VariableRef* ref = first[0].IfReference();
  if (ref == nullptr) goto runFallback;
  for (uint32_t k = 1; k < count; ++k) {
    const int32_t* value = first[k].IfInt();
    if (value == nullptr) goto runFallback;
    const uint32_t reg = kMaxTaken - count + k;
    r[reg] = takenValues[reg] = *value;
    keptAs[reg] = Kept::Int;
  }
  taken[kMaxTaken - count] = *ref;
  keptAs[kMaxTaken - count] = Kept::Reference;
  stack.drop_plain(count);
  QOR_NEXT_NODE();
}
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
  // An int operand where the kind places it: a register, a constant in the node, or a local, which
  // must hold an int, as the value a handler pops must be. The nodes that read an int local have two
  // bodies: one looks at the local's kind (its label run...), the other (runGuarded...) is for the
  // runs that looked at the kinds of all the int locals they read as they started, where no node
  // gives one of them another kind (RunHeader::intLocals): it reads the int as it is. The mode is
  // empty for the first, Guarded for the second.
#define QOR_RUN_OPERAND_Register(out, field, mode) out = r[node->field];
#define QOR_RUN_OPERAND_Constant(out, field, mode) out = static_cast<int32_t>(node->field);
#define QOR_RUN_OPERAND_Local(out, field, mode) QOR_RUN_LOCAL_INT##mode(out, field)
#define QOR_RUN_LOCAL_INT(out, field)                                   \
  {                                                                     \
    const int32_t* local = LocalAt(frameLocals, node->field).IfInt();   \
    if (local == nullptr) goto runFallback;                             \
    out = *local;                                                       \
  }
#define QOR_RUN_LOCAL_INTGuarded(out, field) out = GuardedInt(LocalAt(frameLocals, node->field));
  // The array an element node reaches: a global or map variable's (Block), or the one a local holds
  // (Local: the local lies inside the stack's checked part, but may hold anything).
#define QOR_RUN_ARRAY_Block(Array) BlockArray<Array>(blocks[node->op & 1], node->a)
#define QOR_RUN_ARRAY_Local(Array) LocalArray<Array>(&LocalAt(frameLocals, node->a))
#define QOR_RUN_ELEMENT_READS(holder, prefix, place, mode)                                                          \
  run##mode##prefix##IntElement##place : {                                                                           \
    int32_t e;                                                                                                       \
    QOR_RUN_OPERAND_##place(e, b, mode)                                                                              \
    r[node->d] = IntInsideArray(QOR_RUN_ARRAY_##holder(IntArray), e);                                                \
    QOR_NEXT_NODE();                                                                                                 \
  }                                                                                                                  \
  run##mode##prefix##BoolElement##place : {                                                                          \
    int32_t e;                                                                                                       \
    QOR_RUN_OPERAND_##place(e, b, mode)                                                                              \
    r[node->d] = BoolInsideArray(QOR_RUN_ARRAY_##holder(BoolArray), e);                                              \
    QOR_NEXT_NODE();                                                                                                 \
  }                                                                                                                  \
  run##mode##prefix##TextElement##place : {                                                                          \
    int32_t e;                                                                                                       \
    QOR_RUN_OPERAND_##place(e, b, mode)                                                                              \
    const VelString* text = InsideArray(QOR_RUN_ARRAY_##holder(StringArray), e);                                     \
    t[node->d] = text != nullptr ? TextValue{(*text)->data(), static_cast<uint32_t>((*text)->size()),              \
                                             StackHeld<const VelString>::Outside(text)}                           \
                                 : TextValue{kNoText, 0, {}};                                                   \
    QOR_NEXT_NODE();                                                                                                 \
  }
  QOR_RUN_ELEMENT_READS(Block, , Register, )
  QOR_RUN_ELEMENT_READS(Block, , Constant, )
  QOR_RUN_ELEMENT_READS(Block, , Local, )
  QOR_RUN_ELEMENT_READS(Local, Local, Register, )
  QOR_RUN_ELEMENT_READS(Local, Local, Constant, )
  QOR_RUN_ELEMENT_READS(Local, Local, Local, )
  QOR_RUN_ELEMENT_READS(Block, , Local, Guarded)
  QOR_RUN_ELEMENT_READS(Local, Local, Local, Guarded)
#undef QOR_RUN_ELEMENT_READS
runArrayLength: {
  // As the opcode finds the array through its whole-array reference: -1 when there is none.
  const void* array;
  size_t length = 0;
  switch (node->op & ~3) {
    case IntArrayRef: {
      const IntArray* ints = FormArray<IntArray>(node->op, node->a, stack, base, blocks);
      array = ints;
      if (ints != nullptr) length = ints->size();
      break;
    }
    case BoolArrayRef: {
      const BoolArray* bools = FormArray<BoolArray>(node->op, node->a, stack, base, blocks);
      array = bools;
      if (bools != nullptr) length = bools->size();
      break;
    }
    default: {
      const StringArray* strings = FormArray<StringArray>(node->op, node->a, stack, base, blocks);
      array = strings;
      if (strings != nullptr) length = strings->size();
      break;
    }
  }
  r[node->d] = array != nullptr ? static_cast<int32_t>(length) : -1;
  QOR_NEXT_NODE();
}
runTextLiteral:
  t[node->d] = TextValue{reinterpret_cast<const char*>(code) + node->imm, node->b, {}};
  QOR_NEXT_NODE();
runTextLocal: {
  const VelString* text = LocalAt(frameLocals, node->a).IfString();
  if (text == nullptr) goto runFallback;
  t[node->d] = TextValue{(*text)->data(), static_cast<uint32_t>((*text)->size()), StackHeld(text, m_stack)};
  QOR_NEXT_NODE();
}
runTextBlock: {
  // A global or map string's own text object (a missing one reads as a new empty text).
  const CVelVariable* block = (node->op & 3) == 0 ? globals : maps;
  if (block != nullptr && node->a < block->strings.size()) {
    const VelString& text = block->strings[node->a];
    t[node->d] = TextValue{text->data(), static_cast<uint32_t>(text->size()), StackHeld<const VelString>::Outside(&text)};
  } else {
    t[node->d] = TextValue{kNoText, 0, {}};
  }
  QOR_NEXT_NODE();
}
runElementThrough: {
  // A read through a reference would lengthen the array to hold an element outside it: that is
  // left to the handlers, for the operand popped after it may stop the statement before the read.
  const int32_t e = r[node->d];
  if ((node->op & ~3) == IntElementRef) {
    const int32_t* element = InsideArray(FormArray<IntArray>(node->op, node->a, stack, base, blocks), e);
    if (element == nullptr) goto runFallback;
    r[node->d] = *element;
  } else {
    const BoolArray* array = FormArray<BoolArray>(node->op, node->a, stack, base, blocks);
    if (array == nullptr || static_cast<uint32_t>(e) >= array->size()) goto runFallback;
    r[node->d] = (*array)[static_cast<uint32_t>(e)];
  }
  QOR_NEXT_NODE();
}
runTextElementThrough: {
  const VelString* text =
      InsideArray(FormArray<StringArray>(node->op, node->a, stack, base, blocks), r[node->d]);
  if (text == nullptr) goto runFallback;
  t[node->d] = TextValue{(*text)->data(), static_cast<uint32_t>((*text)->size()), StackHeld<const VelString>::Outside(text)};
  QOR_NEXT_NODE();
}
  // Each operator and operand places with a label of its own: the operator is a constant there,
  // and the shared operations fold to its one case. A local operand lies inside the stack (checked
  // for the run as a whole) but must hold an int (looked at as it is read, or as the run started).
#define QOR_RUN_NODE_IN(name, left, right, mode)                           \
  run##mode##name##left##right : {                                         \
    int32_t a;                                                             \
    int32_t b;                                                             \
    QOR_RUN_OPERAND_##left(a, a, mode) QOR_RUN_OPERAND_##right(b, b, mode) \
    r[node->d] = RunCompute<vrb::name>(a, b);                              \
    QOR_NEXT_NODE();                                                       \
  }
#define QOR_RUN_NODE(name, left, right) QOR_RUN_NODE_IN(name, left, right, )
#define QOR_RUN_GUARDED_NODE(name, left, right) QOR_RUN_NODE_IN(name, left, right, Guarded)
#define QOR_RUN_NODES(name, unused) \
  QOR_RUN_OPERANDS(QOR_RUN_NODE, name) QOR_RUN_LOCAL_OPERANDS(QOR_RUN_GUARDED_NODE, name)
  QOR_RUN_BINARY(QOR_RUN_NODES, _)
#undef QOR_RUN_NODES
#undef QOR_RUN_GUARDED_NODE
#undef QOR_RUN_NODE
#undef QOR_RUN_NODE_IN
  // A comparison and the jump on it, each comparison with a label of its own (the jump is taken on
  // that comparison's outcome, as the branch of the run loop).
#define QOR_RUN_COMPARE_EXIT_IN(name, left, right, mode)                   \
  run##mode##CompareExit##name##left##right : {                            \
    int32_t a;                                                             \
    int32_t b;                                                             \
    QOR_RUN_OPERAND_##left(a, a, mode) QOR_RUN_OPERAND_##right(b, b, mode) \
    if (IntComparison<vrb::name>(a, b)) {                                  \
      QOR_RUN_TAKE(node->x >> 1);                                          \
    }                                                                      \
    QOR_NEXT_NODE();                                                       \
  }
#define QOR_RUN_COMPARE_EXIT(name, left, right) QOR_RUN_COMPARE_EXIT_IN(name, left, right, )
#define QOR_RUN_GUARDED_COMPARE_EXIT(name, left, right) QOR_RUN_COMPARE_EXIT_IN(name, left, right, Guarded)
#define QOR_RUN_COMPARE_EXITS(name)                   \
  QOR_RUN_OPERANDS(QOR_RUN_COMPARE_EXIT, name)        \
  QOR_RUN_LOCAL_OPERANDS(QOR_RUN_GUARDED_COMPARE_EXIT, name)
  QOR_RUN_COMPARE_EXITS(Eq)
  QOR_RUN_COMPARE_EXITS(Ne)
  QOR_RUN_COMPARE_EXITS(Gt)
  QOR_RUN_COMPARE_EXITS(Ge)
  QOR_RUN_COMPARE_EXITS(Lt)
  QOR_RUN_COMPARE_EXITS(Le)
#undef QOR_RUN_COMPARE_EXITS
#undef QOR_RUN_GUARDED_COMPARE_EXIT
#undef QOR_RUN_COMPARE_EXIT
#undef QOR_RUN_COMPARE_EXIT_IN
  // "x = y + or - z": the local takes the int (whatever it held, as an assignment to it does).
#define QOR_RUN_TO_LOCAL_IN(name, left, right, mode)                                      \
  run##mode##name##IntoLocal##left##right : {                                             \
    int32_t a;                                                                            \
    int32_t b;                                                                            \
    QOR_RUN_OPERAND_##left(a, a, mode) QOR_RUN_OPERAND_##right(b, b, mode)                \
    LocalAt(frameLocals, node->target).Store<0>(RunCompute<vrb::name>(a, b));             \
    QOR_NEXT_NODE();                                                                      \
  }
#define QOR_RUN_TO_LOCAL(name, left, right) QOR_RUN_TO_LOCAL_IN(name, left, right, )
#define QOR_RUN_GUARDED_TO_LOCAL(name, left, right) QOR_RUN_TO_LOCAL_IN(name, left, right, Guarded)
  QOR_RUN_OPERANDS(QOR_RUN_TO_LOCAL, Add)
  QOR_RUN_OPERANDS(QOR_RUN_TO_LOCAL, Sub)
  QOR_RUN_LOCAL_OPERANDS(QOR_RUN_GUARDED_TO_LOCAL, Add)
  QOR_RUN_LOCAL_OPERANDS(QOR_RUN_GUARDED_TO_LOCAL, Sub)
#undef QOR_RUN_GUARDED_TO_LOCAL
#undef QOR_RUN_TO_LOCAL
#undef QOR_RUN_TO_LOCAL_IN
  // The bool operators, each with a label of its own.
runBoolEq:
  r[node->d] = (r[node->a] != 0) == (r[node->b] != 0);
  QOR_NEXT_NODE();
runBoolNe:
  r[node->d] = (r[node->a] != 0) != (r[node->b] != 0);
  QOR_NEXT_NODE();
runBoolAnd:
  r[node->d] = r[node->a] != 0 && r[node->b] != 0;
  QOR_NEXT_NODE();
runBoolOr:
  r[node->d] = r[node->a] != 0 || r[node->b] != 0;
  QOR_NEXT_NODE();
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
runJoin: {
  // Into the register's own buffer: the left text is copied there unless it is already there.
  TextValue& left = t[node->d];
  const TextValue& right = t[node->d + 1];
  std::string& buffer = joined[node->d];
  if (left.data != buffer.data() || left.owner) buffer.assign(left.data, left.size);
  buffer.append(right.data, right.size);
  left = TextValue{buffer.data(), static_cast<uint32_t>(buffer.size()), {}};
  QOR_NEXT_NODE();
}
runLength:
  r[node->d] = static_cast<int32_t>(ScriptLength(t[node->d].View()));
  QOR_NEXT_NODE();
  // A text operand where it lies: a register, a literal in the code (at imm, field bytes long) or a
  // local (which must hold a text).
#define QOR_RUN_TEXT_Register(out, field) out = t[node->field].View();
#define QOR_RUN_TEXT_Constant(out, field) \
  out = std::string_view(reinterpret_cast<const char*>(code) + node->imm, node->field);
#define QOR_RUN_TEXT_Local(out, field)                                      \
  {                                                                         \
    const VelString* local = LocalAt(frameLocals, node->field).IfString();  \
    if (local == nullptr) goto runFallback;                                 \
    out = **local;                                                          \
  }
#define QOR_RUN_TEXT_COMPARE(left, right)                                                             \
  runTextCompare##left##right : {                                                                     \
    std::string_view a;                                                                               \
    std::string_view b;                                                                               \
    QOR_RUN_TEXT_##left(a, a) QOR_RUN_TEXT_##right(b, b)                                              \
    r[node->d] = CompareTexts(node->op, a, b);                                                        \
    QOR_NEXT_NODE();                                                                                  \
  }                                                                                                   \
  runTextCompareExit##left##right : {                                                                 \
    std::string_view a;                                                                               \
    std::string_view b;                                                                               \
    QOR_RUN_TEXT_##left(a, a) QOR_RUN_TEXT_##right(b, b)                                              \
    if (CompareTexts(node->op, a, b) == ((node->x & 1) != 0)) QOR_RUN_TAKE(node->x >> 1);             \
    QOR_NEXT_NODE();                                                                                  \
  }
  QOR_RUN_TEXT_COMPARE(Register, Register)
  QOR_RUN_TEXT_COMPARE(Register, Constant)
  QOR_RUN_TEXT_COMPARE(Register, Local)
  QOR_RUN_TEXT_COMPARE(Local, Register)
  QOR_RUN_TEXT_COMPARE(Local, Constant)
  QOR_RUN_TEXT_COMPARE(Local, Local)
#undef QOR_RUN_TEXT_COMPARE
runAddToLocal:
  if (!AddToLocalInt(LocalAt(frameLocals, node->a), node->imm)) goto runFallback;
  QOR_NEXT_NODE();
runGuardedAddToLocal:
  AddToGuardedInt(LocalAt(frameLocals, node->a), node->imm);
  QOR_NEXT_NODE();
  // As an assignment through a reference to the plain variable finds it: a local of another kind
  // takes the value's kind.
runAssignLocalInt:
  LocalAt(frameLocals, node->a).Store<0>(r[node->d]);
  QOR_NEXT_NODE();
runAssignLocalBool:
  LocalAt(frameLocals, node->a).Store<2>(r[node->d] != 0);
  QOR_NEXT_NODE();
runAssign: {
  const int32_t v = r[node->d];
  if (CVelVariable* block = (node->op & 3) == 0 ? globals : maps; block != nullptr) {
    if ((node->op & ~3) == IntRef) {
      if (node->a < block->ints.size()) block->ints[node->a] = v;
    } else if (node->a < block->bools.size()) {
      block->bools[node->a] = v != 0;
    }
  }
  QOR_NEXT_NODE();
}
  // An int or bool into an element (lengthening the array as the handlers' writes do), the element
  // and the value each placed as the kind says. Both are read before the write.
#define QOR_RUN_BOOL_VALUE_Register(out) out = r[node->imm] != 0;
#define QOR_RUN_BOOL_VALUE_Constant(out) out = node->imm != 0;
#define QOR_RUN_BOOL_VALUE_Local(out)                                                 \
  {                                                                                   \
    const bool* local = LocalAt(frameLocals, static_cast<uint32_t>(node->imm)).IfBool(); \
    if (local == nullptr) goto runFallback;                                           \
    out = *local;                                                                     \
  }
#define QOR_RUN_ASSIGN_ELEMENT_IN(holder, prefix, element, value, mode)                          \
  run##mode##Assign##prefix##Element##element##value : {                                        \
    int32_t e;                                                                                  \
    QOR_RUN_OPERAND_##element(e, b, mode)                                                        \
    if ((node->op & ~3) == IntElementRef) {                                                     \
      int32_t v;                                                                                \
      QOR_RUN_OPERAND_##value(v, imm, mode)                                                      \
      IntArray* array = QOR_RUN_ARRAY_##holder(IntArray);                                       \
      if (!ReachElement(array, e, ElementRefusal::Quiet)) goto runFallback;                     \
      (*array)[static_cast<uint32_t>(e)] = v;                                                   \
    } else {                                                                                    \
      bool v;                                                                                   \
      QOR_RUN_BOOL_VALUE_##value(v)                                                             \
      BoolArray* array = QOR_RUN_ARRAY_##holder(BoolArray);                                     \
      if (!ReachElement(array, e, ElementRefusal::Quiet)) goto runFallback;                     \
      (*array)[static_cast<uint32_t>(e)] = v;                                                   \
    }                                                                                           \
    QOR_NEXT_NODE();                                                                            \
  }
#define QOR_RUN_ASSIGN_ELEMENT(element, value)                          \
  QOR_RUN_ASSIGN_ELEMENT_IN(Block, , element, value, )                  \
  QOR_RUN_ASSIGN_ELEMENT_IN(Local, Local, element, value, )
#define QOR_RUN_GUARDED_ASSIGN_ELEMENT(element, value)                  \
  QOR_RUN_ASSIGN_ELEMENT_IN(Block, , element, value, Guarded)           \
  QOR_RUN_ASSIGN_ELEMENT_IN(Local, Local, element, value, Guarded)
  QOR_RUN_PLACE_PAIRS(QOR_RUN_ASSIGN_ELEMENT)
  QOR_RUN_LOCAL_PLACE_PAIRS(QOR_RUN_GUARDED_ASSIGN_ELEMENT)
#undef QOR_RUN_GUARDED_ASSIGN_ELEMENT
#undef QOR_RUN_ASSIGN_ELEMENT
#undef QOR_RUN_ASSIGN_ELEMENT_IN
#undef QOR_RUN_BOOL_VALUE_Local
#undef QOR_RUN_BOOL_VALUE_Constant
#undef QOR_RUN_BOOL_VALUE_Register
#undef QOR_RUN_ARRAY_Local
#undef QOR_RUN_ARRAY_Block
runAssignTaken: {
  // Both values are checked, and the write made, before they go.
  const VariableRef* ref = stack.end()[-2].IfReference();
  const int32_t* number = node->op == AssignInt ? stack.back().IfInt() : nullptr;
  const bool* flag = node->op == AssignBool ? stack.back().IfBool() : nullptr;
  if (ref == nullptr || (number == nullptr && flag == nullptr) ||
      !AssignThroughReference(*ref, number != nullptr ? *number : *flag, node->op == AssignInt,
                              RunAccess{stack, base, stack.size() - 2, globals, maps})) {
    goto runFallback;
  }
  stack.drop_plain(2);
  QOR_NEXT_NODE();
}
runAssignThrough:
  if (!AssignThroughReference(taken[node->d], r[node->d + 1], node->op == AssignInt,
                              RunAccess{stack, base, stack.size(), globals, maps})) {
    goto runFallback;
  }
  QOR_NEXT_NODE();
  // A text into a plain string variable's own text object (values read from it earlier show the
  // new text). A local that holds no text, or a variable outside its block, is the assignment's
  // own work.
#define QOR_RUN_TEXT_TARGET(target)                                                 \
  VelString* target;                                                                \
  if ((node->op & 3) == kLocalScope) {                                              \
    target = LocalAt(frameLocals, node->a).IfString();                              \
  } else {                                                                          \
    CVelVariable* block = (node->op & 3) == 0 ? globals : maps;                     \
    target = block != nullptr && node->a < block->strings.size() ? &block->strings[node->a] : nullptr; \
  }                                                                                 \
  if (target == nullptr) goto runFallback;
runAssignTextRegister: {
  QOR_RUN_TEXT_TARGET(target)
  StoreTextValue(*target, t[node->d], joined[node->d]);
  QOR_NEXT_NODE();
}
runAssignTextConstant: {
  QOR_RUN_TEXT_TARGET(target)
  (*target)->assign(reinterpret_cast<const char*>(code) + node->imm, node->b);
  QOR_NEXT_NODE();
}
runAssignTextLocal: {
  // As the assignment of a value read from the local: nothing into the local's own text object.
  const VelString* text = LocalAt(frameLocals, node->b).IfString();
  if (text == nullptr) goto runFallback;
  QOR_RUN_TEXT_TARGET(target)
  if (text->get() != target->get()) **target = **text;
  QOR_NEXT_NODE();
}
runAppendText: {
  // "t = t .. x": x appended to t's own text (its characters are read before the text grows).
  QOR_RUN_TEXT_TARGET(target)
  (*target)->append(t[node->d].data, t[node->d].size);
  QOR_NEXT_NODE();
}
#undef QOR_RUN_TEXT_TARGET
#undef QOR_RUN_TEXT_Local
#undef QOR_RUN_TEXT_Constant
#undef QOR_RUN_TEXT_Register
runAssignTextElement: {
  StringArray* array = FormArray<StringArray>(node->op, node->a, stack, base, blocks);
  const int32_t e = r[node->d];
  const TextValue& text = t[node->d + 1];
  if (array == nullptr || static_cast<uint32_t>(e) >= array->size()) {
    // The text may be one of the array's own, which the array's growth moves: it is kept first.
    std::string& kept = joined[node->d + 1];
    if (text.data != kept.data()) kept.assign(text.data, text.size);
    if (!ReachElement(array, e, ElementRefusal::Quiet)) goto runFallback;
    StoreTextValue((*array)[static_cast<uint32_t>(e)], TextValue{kept.data(), static_cast<uint32_t>(kept.size()), {}}, kept);
  } else {
    StoreTextValue((*array)[static_cast<uint32_t>(e)], text, joined[node->d + 1]);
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
runAddToLocalLoop:
  if (!AddToLocalInt(LocalAt(frameLocals, node->a), node->imm)) goto runFallback;
  goto runLoop;
runGuardedAddToLocalLoop:
  AddToGuardedInt(LocalAt(frameLocals, node->a), node->imm);
runLoop:
  // Each time round counts its opcodes. Near the quit check the loop goes round again only while
  // the run's longest way round still ends before the check, as the dispatch at its start (the
  // run's) would let it; otherwise it stops there, and the dispatch goes on by statements.
  if ((beforeQuitCheck -= node->x) < 0) [[unlikely]] {
    if (beforeQuitCheck + kMaxRunOpcodes < static_cast<int32_t>(run->header.opcodes)) {
      pc = node->target;
      goto nearQuitCheck;
    }
  }
  node = &run[1].node;
  QOR_GOTO_NODE();
runPushInt:
  PushInts(stack, r + node->d, node->x);
  QOR_NEXT_NODE();
runPushBool:
  stack.emplace_unchecked(std::in_place_index<2>, r[node->d] != 0);
  QOR_NEXT_NODE();
runPushText: {
  // The variable's own text object, as the opcode that read it pushes it; any other text is new.
  const TextValue& text = t[node->d];
  if (text.owner) {
    stack.emplace_unchecked(std::in_place_index<1>, *text.owner);
  } else {
    stack.emplace_unchecked(std::in_place_index<1>, MakePoolString(text.View()));
  }
  QOR_NEXT_NODE();
}
runPushLocal: {
  // A copy of the local, whatever it holds, as its value form pushes it (the run made room for its
  // pushes before it started, so the local stays where it is).
  const Variant& local = LocalAt(frameLocals, node->a);
  if (const int32_t* value = local.IfInt()) {
    stack.emplace_unchecked(std::in_place_index<0>, *value);
  } else {
    stack.emplace_unchecked(local);
  }
  QOR_NEXT_NODE();
}
runPushReference: {
  VariableRef ref;
  ref.word = static_cast<uint32_t>(node->imm);
  ref.element = -1;
  stack.emplace_unchecked(std::in_place_index<7>, ref);
  QOR_NEXT_NODE();
}
runPushElementReference: {
  const uint8_t form = node->op & ~3;
  const int type = form == IntElementRef ? VAR_INT : form == BoolElementRef ? VAR_BOOL : VAR_STRING;
  stack.emplace_unchecked(std::in_place_index<7>,
                          MakeVariableRef(type, FormScope(node->op), static_cast<int16_t>(node->a), true, r[node->d]));
  QOR_NEXT_NODE();
}
runEnd:
  pc = run->header.end;
  QOR_NEXT_AFTER(run->header.opcodes);
runYield:
  frame->pc = node->target + 1;
  QOR_LEAVE();
runCall: {
  PushInts(stack, r + node->d, node->b);
  pc = node->target;
  const uint32_t id = static_cast<uint32_t>(node->imm);
  frame->pc = pc + 5;
  {
    // A function in the code the caller runs (the usual case) whose frame fits: its frame
    // borrows the caller's code and plan, and the loop goes on in the same code. Everything else
    // goes through Call, with its log lines and limits.
    if (id != calledId || code != calledFrom) {
      CallMemo& before = calledBefore[id % kCallMemos];
      if ((calledKnown & (1u << (id % kCallMemos))) != 0 && before.id == id) {
        calledId = id;
        calledFrom = code;
        calledEntry = before.entry;
        calledWord = before.word;
        calledLocals = before.locals;
        goto called;
      }
      const CScriptManager* manager = CScriptManager::GetSingleton();
      const MapScriptRef* bound = GetBoundMapScript();
      const FunctionTable* table = manager != nullptr ? manager->FunctionsFor(id, bound).get() : nullptr;
      const uint32_t index = id & 0x7FFFFFFFu;
      if (table == nullptr || index >= table->size() || manager->CodeFor(id, bound).get() != frame->code.get()) {
        goto slowCall;
      }
      // The function's first opcode lies inside the code.
      const uint32_t entry = (*table)[index] & 0x7FFFFFFFu;
      if (entry >= size || size - entry <= 4) goto slowCall;
      calledId = id;
      calledFrom = code;
      calledEntry = entry;
      calledWord = static_cast<uint16_t>(Le16(code + entry));
      calledLocals = Le16(code + entry + 2);
      before = {id, entry, calledWord, calledLocals};
      calledKnown |= 1u << (id % kCallMemos);
    }
  called:
    const uint32_t entry = calledEntry;
    const size_t n = stack.size();
    const uint16_t word = calledWord;
    const int16_t locals = calledLocals;
    const uint32_t params = word & 0x7FFFu;
    if (static_cast<size_t>(frame - m_frames.data()) < kMaxFrames - 1 && params <= n &&
        (locals <= 0 || StackHasRoom(stack, static_cast<size_t>(locals)))) {
      if (locals > 0) stack.push_zeros(static_cast<size_t>(locals));
      CallFrame& callee = m_frames.emplace_back(id, word, n, entry, frame->code.get(), steps, code, size);
      frame = &callee;
      base = callee.base;
      pc = callee.pc;
      // The dispatch at the function's first opcode, which lies inside the code; the call's
      // opcodes are counted here.
      if ((beforeQuitCheck -= node->x) < 0) [[unlikely]]
        goto nearQuitCheck;
      QOR_DISPATCH();
    }
  }
slowCall:
  // The opcodes before the call are counted here, the call at the next dispatch.
  beforeQuitCheck -= node->x - 1;
  stack.Store();
  Call(id);
  goto reloadAll;
}
  // A return's opcodes are counted where the caller goes on: the Return itself at its next dispatch.
#define QOR_RUN_RETURN_INT(place, mode)                                                           \
  run##mode##ReturnInt##place : {                                                                 \
    QOR_RUN_OPERAND_##place(returned, b, mode)                                                    \
    if (frame->returnsValue && frame != m_frames.data()) {                                        \
      if (InStack(stack, base)) {                                                                 \
        stack[base].Store<0>(returned);                                                           \
        goto returnInt;                                                                           \
      }                                                                                           \
    }                                                                                             \
    stack.emplace_unchecked(std::in_place_index<0>, returned);                                    \
    beforeQuitCheck -= node->x - 1;                                                               \
    goto returnAny;                                                                               \
  }
  QOR_RUN_RETURN_INT(Register, )
  QOR_RUN_RETURN_INT(Constant, )
  QOR_RUN_RETURN_INT(Local, )
  QOR_RUN_RETURN_INT(Local, Guarded)
#undef QOR_RUN_RETURN_INT
runReturn:
  beforeQuitCheck -= node->x - 1;
returnAny:
  frame->pc = node->target + 1;
  stack.Store();
  if (!Return()) return;
  stack.Load();
  goto reloadFrame;
returnInt:
  // The int result has taken the place of local 0 (whatever that held) and the rest of the frame
  // goes; a caller is left.
  for (const Variant* const kept = stack.data() + base + 1; stack.end() > kept;) stack.pop_back();
  m_frames.pop_back();
  --frame;  // the caller's (the return made sure there is one)
  // A caller in the same code (the usual case) keeps the loop's code, plan and runs. The
  // return's opcodes are counted here.
  if (frame->bytes == code && frame->steps == steps) {
    base = static_cast<size_t>(frame->base);
    pc = frame->pc;
    if ((beforeQuitCheck -= node->x) < 0) [[unlikely]]
      goto nearQuitCheck;
    if (pc >= size) [[unlikely]] goto pastEnd;
    // A caller that returns the int at once ("return f(...)") returns it here: its run would take
    // the int just left on top and return it, as this does without entering the run.
    if (steps[pc] == StepRun) {
      run = runRecords + runAt[pc];
      if (run->header.returnsTaken != 0 && frame->returnsValue && frame != m_frames.data()) {
        if (InStack(stack, base)) {
          stack[base].Store<0>(returned);
          node = &run[2].node;
          goto returnInt;
        }
      }
      QOR_ENTER_RUN();
    }
    op = code[pc];
    QOR_GOTO_STEP();
  }
  beforeQuitCheck -= node->x - 1;
  goto reloadFrame;
#if QOR_RUN_LOOP_SWITCH
dispatchStep:
  switch (steps[pc]) {
#define QOR_STEP_CASE(name) \
  case Step##name:          \
    goto step##name;
    QOR_STEPS(QOR_STEP_CASE)
#undef QOR_STEP_CASE
  }
  NoSuchLabel();
dispatchNode:
  switch (NumberOfLabel(node->label)) {
#define QOR_NODE_CASE(name) \
  case Run##name:           \
    goto run##name;
#define QOR_NODE_CASE_BINARY(name, left, right) QOR_NODE_CASE(name##left##right)
#define QOR_GUARDED_KIND(name)    \
  case kGuardedBody + Run##name: \
    goto runGuarded##name;
    QOR_RUN_ALL_KINDS(QOR_NODE_CASE, QOR_NODE_CASE_BINARY)
    QOR_RUN_GUARDED_KINDS
#undef QOR_GUARDED_KIND
#undef QOR_NODE_CASE_BINARY
#undef QOR_NODE_CASE
  }
  NoSuchLabel();
#endif
runFallback: {
  // The statement the run stopped in has written nothing: the values the run took are put back
  // when it stopped in its first statement, and the handlers run that statement from its start,
  // after the statements before it.
  const RunStatement* statements = RunsOf(steps)->statements.data() + run->header.statements;
  const uint32_t at = static_cast<uint32_t>(reinterpret_cast<const RunRecord*>(node) - (run + 1));
  const RunStatement* statement = statements;
  while (statement->last == 0 && statement[1].node <= at) ++statement;
  if (statement == statements && at > 0) {
    const uint32_t count = run->header.taken;
    for (uint32_t reg = kMaxTaken - count; reg < kMaxTaken; ++reg) PutBackTaken(keptAs[reg], takenValues[reg], taken[reg], stack);
  }
  RunStatement& first = RunsOf(steps)->statements[run->header.statements];
  if (++first.fallbacks >= kRunFallbackLimit && run->header.statement == 0) DropRun(*RunsOf(steps), pc);
  pc = statement->pc;
  beforeQuitCheck -= statement->opcodesBefore;
  // The statement's first opcode goes to its handler, unless the quit check comes first.
  if (beforeQuitCheck <= -kMaxRunOpcodes) goto nearQuitCheck;
  op = code[pc];
  goto stepHandler;
}
#undef QOR_RUN_LOCAL_INTGuarded
#undef QOR_RUN_LOCAL_INT
#undef QOR_RUN_OPERAND_Local
#undef QOR_RUN_OPERAND_Constant
#undef QOR_RUN_OPERAND_Register
#undef QOR_RUN_TAKE
#undef QOR_NEXT_NODE
#undef QOR_LEAVE
#undef QOR_NEXT
#undef QOR_ENTER_RUN
#undef QOR_NEXT_AFTER
#undef QOR_GOTO_STEP
#undef QOR_GOTO_NODE
#undef QOR_LABEL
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
