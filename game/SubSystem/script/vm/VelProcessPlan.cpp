#include "game/SubSystem/script/vm/VelProcessPlan.h"

#include <boost/weak_ptr.hpp>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/ProcessState.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace vrb {

namespace {

constexpr uint8_t kLocalIntValue = IntValue + kLocalScope;
constexpr uint8_t kGlobalIntValue = IntValue + kGlobalScope;
constexpr uint8_t kLocalIntRef = IntRef + kLocalScope;
constexpr uint8_t kGlobalIntRef = IntRef + kGlobalScope;

// The step of a constant opcode of the given width: PushU8, PushU16 or PushU32.
uint8_t ByWidth(uint8_t push, uint8_t u8, uint8_t u16, uint8_t u32) {
  return push == PushU8 ? u8 : push == PushU16 ? u16 : u32;
}

// How the opcode at q takes the value pushed just before it: as an int operator's or a
// comparison's right operand, as an element (an element reference or element value with its two
// index bytes), or not at all.
enum class Consumer { None, Operator, Index };
Consumer ConsumerAt(const uint8_t* code, uint32_t size, uint32_t q) {
  if (q >= size) return Consumer::None;
  const uint8_t op = code[q];
  if (IsIntOperator(op) || IsComparison(op)) return Consumer::Operator;
  if (size - q < 3 || (op & 3) == 2) return Consumer::None;
  switch (op & ~3) {
    case IntElementRef:
    case StringElementRef:
    case BoolElementRef:
    case IntElement:
    case StringElement:
    case BoolElement:
      return Consumer::Index;
    default:
      return Consumer::None;
  }
}

// The step of an int value at pc that ends at q: as the next opcode's operand, or otherwise alone.
uint8_t IntOperand(const uint8_t* code, uint32_t size, uint32_t q, uint8_t asOperator, uint8_t asIndex,
                   uint8_t alone) {
  switch (ConsumerAt(code, size, q)) {
    case Consumer::Operator: return asOperator;
    case Consumer::Index: return asIndex;
    default: return alone;
  }
}

// "local <compare> (constant | local), then a conditional jump with its 4 operand bytes", the
// local's opcode at pc: its step, or plain StepLocalInt.
uint8_t LocalCompare(const uint8_t* code, uint32_t size, uint32_t pc) {
  int32_t ignored = 0;
  uint32_t q = ConstantAt(code, size, pc + 3, ignored);
  uint8_t step = q != 0 ? ByWidth(code[pc + 3], StepLocalCompareU8, StepLocalCompareU16, StepLocalCompareU32)
                        : static_cast<uint8_t>(StepLocalCompareLocal);
  if (q == 0 && pc + 3 < size && code[pc + 3] == kLocalIntValue && size - (pc + 4) >= 2) q = pc + 6;
  if (q != 0 && q < size && IsComparison(code[q]) && q + 1 < size &&
      (code[q + 1] == JumpIfFalse || code[q + 1] == JumpIfTrue) && size - (q + 2) >= 4) {
    return step;
  }
  // local <operator> constant
  if (q != 0 && q < size && code[pc + 3] != kLocalIntValue && IsIntOperator(code[q])) return StepLocalArithmetic;
  return IntOperand(code, size, pc + 3, StepLocalOperator, StepLocalIndex, StepLocalInt);
}

// "x = x + or - constant": the reference at pc, the value of the same variable, a constant with
// its operand bytes, Add or Sub, AssignInt. Its step, or plain StepIntRef.
uint8_t IntUpdate(const uint8_t* code, uint32_t size, uint32_t pc) {
  const uint8_t value = code[pc] == kLocalIntRef ? kLocalIntValue : kGlobalIntValue;
  if (size - pc < 6 || code[pc + 3] != value || Le16(code + pc + 4) != Le16(code + pc + 1)) return StepIntRef;
  int32_t ignored = 0;
  const uint32_t q = ConstantAt(code, size, pc + 6, ignored);
  if (q != 0 && size - q >= 2 && (code[q] == Add || code[q] == Sub) && code[q + 1] == AssignInt) {
    return ByWidth(code[pc + 6], StepIntUpdateU8, StepIntUpdateU16, StepIntUpdateU32);
  }
  return StepIntRef;
}

// The step of a variable form (base + scope: 0 global, 1 map, 3 local) at pc, which has its two
// index bytes; StepCount when op is no variable form the run loop takes.
uint8_t VariableStep(const uint8_t* code, uint32_t size, uint32_t pc) {
  const uint8_t op = code[pc];
  if (op < IntArrayRef || (op & 3) == 2) return StepCount;
  const bool local = (op & 3) == kLocalScope;
  switch (op & ~3) {
    case IntValue:
      if (!local) return IntOperand(code, size, pc + 3, StepBlockOperator, StepBlockIndex, StepBlockInt);
      return size - pc >= 3 ? LocalCompare(code, size, pc) : static_cast<uint8_t>(StepHandler);
    case StringValue:
      return local ? StepLocalValue : StepBlockString;
    case BoolValue:
      return local ? StepLocalValue : StepBlockBool;
    case IntRef:
      if (op == kLocalIntRef || op == kGlobalIntRef) return size - pc >= 3 ? IntUpdate(code, size, pc) : static_cast<uint8_t>(StepHandler);
      return StepReference;
    case StringRef:
      return (op == StringRef + kGlobalScope || op == StringRef + kLocalScope) && JoinAt(code, size, pc, nullptr) != 0
                 ? StepStringRef
                 : StepReference;
    case BoolRef:
      return StepReference;
    case IntElementRef:
    case StringElementRef:
    case BoolElementRef:
      return StepElementRef;
    case IntElement:
      return StepIntElement;
    case StringElement:
      return StepStringElement;
    case BoolElement:
      return StepBoolElement;
    default:
      return StepCount;
  }
}

// The steps are stored after a pointer to the plan's runs (RunsOf).
struct Plan {
  boost::weak_ptr<const ByteArray> code;
  const ByteArray* address = nullptr;
  bool handlerOnly = false;
  std::unique_ptr<uint8_t[]> storage;
  std::unique_ptr<PlanRuns> runs;
  const uint8_t* Steps() const { return storage.get() + sizeof(PlanRuns*); }
};

// Steps that run a whole statement (or a loop's head) as one: a run that starts there replaces a
// cheap step, and is worth it only when it goes on for a few statements more.
bool IsStatementStep(uint8_t step) {
  switch (step) {
    case StepLocalCompareU8:
    case StepLocalCompareU16:
    case StepLocalCompareU32:
    case StepLocalCompareLocal:
    case StepLocalArithmetic:
    case StepIntUpdateU8:
    case StepIntUpdateU16:
    case StepIntUpdateU32:
      return true;
    default:
      return false;
  }
}

// The steps whose opcode may begin an expression run.
bool MayBeginRun(uint8_t step) {
  if (IsStatementStep(step)) return true;
  switch (step) {
    case StepConstant:
    case StepConstantOperator:
    case StepConstantIndex:
    case StepBool:
    case StepLocalInt:
    case StepLocalOperator:
    case StepLocalIndex:
    case StepBlockInt:
    case StepBlockOperator:
    case StepBlockIndex:
    case StepIntRef:
    case StepReference:
    case StepLocalValue:
    case StepBlockBool:
    case StepBlockString:
    case StepLiteral:
    case StepLiteralOperand:
    case StepAssignInt:  // after a call: its result and the reference below it
      return true;
    default:
      return false;
  }
}

// Records (32 bytes each) a plan's runs may hold in all, for a code of the given size. Runs are
// compiled where the loop goes, about one record for every few bytes of the statements a game
// runs; a code that jumps into every byte must not make them grow past its own scale, and runs
// past the bound are left to the steps.
size_t RunNodeBound(uint32_t size) { return static_cast<size_t>(size) / 2 + 4096u; }

std::vector<Plan>& Plans() {
  static std::vector<Plan> plans;
  return plans;
}

bool g_handlerOnly = false;
// The node kinds of the runs compiled so far (for tests).
bool g_compiledKinds[RunNodeKindCount] = {};

// Plans already made stay: frames of live processes may point at them, and each is found only
// in its own mode.
void ResetPlanMode() {
  g_handlerOnly = false;
  std::fill(std::begin(g_compiledKinds), std::end(g_compiledKinds), false);
}
const Qor::ProcessStateEntry kPlanModeEntry{"interpreter plan mode", &ResetPlanMode};

}  // namespace

uint32_t JoinAt(const uint8_t* code, uint32_t size, uint32_t pc, std::string_view* literal) {
  constexpr uint8_t kLocalString = StringValue + kLocalScope;
  constexpr uint8_t kGlobalString = StringValue + kGlobalScope;
  if (size - pc < 10) return 0;
  const uint8_t a = code[pc + 3];
  const uint8_t b = code[pc + 6];
  if (a != kLocalString && a != kGlobalString) return 0;
  uint32_t join;
  if (b == kLocalString || b == kGlobalString) {
    join = pc + 9;
  } else if (b == PushString) {
    const void* nul = std::memchr(code + pc + 7, 0, size - (pc + 7));
    if (nul == nullptr) return 0;
    join = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - code) + 1;
    if (literal != nullptr) *literal = std::string_view(reinterpret_cast<const char*>(code + pc + 7), join - 1 - (pc + 7));
  } else {
    return 0;
  }
  return size - join >= 2 && code[join] == Concat && code[join + 1] == AssignString ? join : 0;
}

uint8_t PlanStep(const uint8_t* code, uint32_t size, uint32_t pc) {
  const uint8_t op = code[pc];
  const uint32_t left = size - pc;  // the opcode and its operand bytes
  if (const uint8_t step = VariableStep(code, size, pc); step != StepCount) return left >= 3 ? step : static_cast<uint8_t>(StepHandler);
  switch (op) {
    case PushU8:
    case PushU16:
    case PushU32: {
      int32_t ignored = 0;
      const uint32_t q = ConstantAt(code, size, pc, ignored);
      if (q == 0) return StepHandler;
      return IntOperand(code, size, q, StepConstantOperator, StepConstantIndex, StepConstant);
    }
    case PushTrue:
    case PushFalse:
      return StepBool;
    case PushString: {
      const void* nul = std::memchr(code + pc + 1, 0, left - 1);
      if (nul == nullptr) return StepHandler;
      const uint32_t q = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - code) + 1;
      if (q < size && (code[q] == Concat || code[q] == AssignString || (code[q] >= StrEq && code[q] <= StrLe))) {
        return StepLiteralOperand;
      }
      return StepLiteral;
    }
    case Eq:
    case Ne:
    case Gt:
    case Ge:
    case Lt:
    case vrb::Le:
      return StepComparison;
    case StrEq:
    case StrNe:
    case StrGt:
    case StrGe:
    case StrLt:
    case StrLe:
      return StepStringCompare;
    case AssignInt:
      return StepAssignInt;
    case AssignString:
      return StepAssignString;
    case AssignBool:
      return StepAssignBool;
    case Not:
      return StepNot;
    case Concat:
      return StepConcat;
    case Jump:
      return left >= 5 ? StepJump : StepHandler;
    case JumpIfTrue:
    case JumpIfFalse:
      return left >= 5 ? StepJumpIf : StepHandler;
    case Drop:
      return StepDropOne;
    case Call:
      return left >= 5 ? StepCall : StepHandler;
    case Return:
      return StepReturn;
    case Yield:
      return StepYield;
    default:
      return IsIntOperator(op) ? StepIntOperator : StepHandler;
  }
}

const uint8_t* PlanFor(const ByteArrayPtr& owner) {
  std::vector<Plan>& plans = Plans();
  // A plan whose code is gone may name an address that new code has taken since: such plans are
  // dropped before any is looked up by address.
  for (size_t i = 0; i < plans.size();) {
    if (plans[i].code.expired()) {
      plans[i] = std::move(plans.back());
      plans.pop_back();
    } else {
      if (plans[i].address == owner.get() && plans[i].handlerOnly == g_handlerOnly) return plans[i].Steps();
      ++i;
    }
  }
  const ByteArray& code = *owner;
  const uint32_t size = static_cast<uint32_t>(code.size());
  Plan plan;
  plan.code = owner;
  plan.address = owner.get();
  plan.handlerOnly = g_handlerOnly;
  // Every entry starts as StepHandler.
  plan.storage = std::make_unique<uint8_t[]>(sizeof(PlanRuns*) + size + 1u);
  plan.runs = std::make_unique<PlanRuns>();
  PlanRuns* runs = plan.runs.get();
  std::memcpy(plan.storage.get(), &runs, sizeof(runs));
  uint8_t* steps = plan.storage.get() + sizeof(PlanRuns*);
  runs->steps = steps;
  if (!g_handlerOnly) {
    for (uint32_t pc = 0; pc < size; ++pc) {
      const uint8_t step = PlanStep(code.data(), size, pc);
      steps[pc] = MayBeginRun(step) ? static_cast<uint8_t>(StepRunCandidate) : step;
    }
  }
  plans.push_back(std::move(plan));
  return plans.back().Steps();
}

namespace {

// A local's byte offset from its frame's first local: how nodes that reach a local unchecked
// name it.
uint32_t LocalOffset(uint16_t index) { return index * static_cast<uint32_t>(sizeof(Variant)); }

// A value on the compiler's model of a statement's stack (its register is its depth). An int or
// bool is in its register, or still a constant or a local to be read where it is used.
struct RunItem {
  enum Type : uint8_t { Int, Bool, Text, Reference, ElementReference } type = Int;
  enum Place : uint8_t { InRegister, Constant, Local } place = InRegister;
  uint8_t op = 0;      // a reference's form
  uint16_t index = 0;  // a reference's variable, or the local
  int32_t constant = 0;
  RunText text;
};

// The compiler's state; copies of it mark the points where the run may end.
struct RunState {
  std::vector<RunItem> items;
  std::vector<RunNode> nodes;
  std::vector<std::pair<RunText, RunText>> texts;
  std::vector<RunStatement> statements;  // node: index into nodes
  uint32_t at = 0;
  int opcodes = 0;
  size_t depth = 0;
  uint32_t localsRead = 0;
  // Jumps forward whose targets the run has not reached yet: their nodes, their targets and the
  // opcodes up to them.
  struct Skip {
    uint32_t node;
    uint32_t target;
    int opcodes;
  };
  std::vector<Skip> skips;

  bool Pushable() const {
    for (const RunItem& item : items) {
      if (item.type == RunItem::Text) return false;
    }
    return true;
  }
  RunNode& Emit(uint8_t kind) {
    nodes.push_back(RunNode{});
    nodes.back().kind = kind;
    return nodes.back();
  }
  // Item k into its register.
  void Materialize(size_t k) {
    RunItem& item = items[k];
    if (item.place == RunItem::Constant) {
      RunNode& n = Emit(RunConstant);
      n.d = static_cast<uint8_t>(k);
      n.imm = item.constant;
    } else if (item.place == RunItem::Local) {
      RunNode& n = Emit(item.type == RunItem::Int ? RunLocalInt : RunLocalBool);
      n.d = static_cast<uint8_t>(k);
      n.a = LocalOffset(item.index);
      ReadsLocal(item.index);
    }
    item.place = RunItem::InRegister;
  }
  void Push(RunItem::Type type, RunItem::Place place, uint16_t index, int32_t constant) {
    RunItem item;
    item.type = type;
    item.place = place;
    item.index = index;
    item.constant = constant;
    items.push_back(item);
  }
  // The last node exits at target, a jump made after the run's first opcodes - 1 opcodes: when
  // the target lies ahead, the node goes on at the target's nodes if the run reaches it between
  // statements.
  void ExitsTo(uint32_t target, uint32_t from) {
    nodes.back().target = target;
    if (target > from) skips.push_back(Skip{static_cast<uint32_t>(nodes.size() - 1), target, opcodes + 1});
  }
  // The run has reached q between statements: the jumps forward to q go on at the next node.
  void Reached(uint32_t q) {
    for (size_t k = 0; k < skips.size();) {
      if (skips[k].target != q) {
        ++k;
        continue;
      }
      const uint32_t skipped = static_cast<uint32_t>(opcodes - skips[k].opcodes);
      nodes[skips[k].node].skip = (skipped << 16) | static_cast<uint32_t>(nodes.size() + 1);
      skips.erase(skips.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  bool Reaches(uint32_t q) const {
    return std::any_of(skips.begin(), skips.end(), [q](const Skip& skip) { return skip.target == q; });
  }
  bool TopAre(RunItem::Type type, size_t n) const {
    if (items.size() < n) return false;
    for (size_t k = items.size() - n; k < items.size(); ++k) {
      if (items[k].type != type) return false;
    }
    return true;
  }
  void ReadsLocal(uint16_t index) { localsRead = std::max<uint32_t>(localsRead, index + 1u); }
};

}  // namespace

void CompileRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& plan, const void* const* labels) {
  const uint8_t plainStep = PlanStep(code, size, pc);
  plan.steps[pc] = plainStep;
  if (plan.records.size() >= RunNodeBound(size)) return;

  RunState state;
  state.at = pc;
  // The last point with every value pushable, and the last point between statements.
  RunState good;
  RunState boundary;
  bool exited = false;    // ended by an unconditional jump or a return
  bool loops = false;     // ended by a jump back to its start
  bool returns = false;   // ended by a return of an int
  // The targets of the jumps the run has followed: a jump to one of them ends it.
  std::vector<uint32_t> followed;
  bool typeStop = false;  // stopped at an opcode it runs, but not with these values
  uint32_t q = pc;
  while (state.opcodes < kMaxRunOpcodes && q < size) {
    std::vector<RunItem>& items = state.items;
    if (items.empty()) state.Reached(q);
    // A statement that is only a jump never stops the run: it needs no record.
    if (items.empty() && code[q] != Jump) {
      RunStatement statement {};
      statement.node = static_cast<uint32_t>(state.nodes.size());
      statement.pc = q;
      statement.opcodesBefore = static_cast<uint8_t>(state.opcodes);
      statement.plainStep = PlanStep(code, size, q);
      state.statements.push_back(statement);
    }
    const uint8_t op = code[q];
    const uint32_t left = size - q;
    const size_t n = items.size();
    uint32_t next = 0;
    int32_t value = 0;
    if (const uint32_t after = ConstantAt(code, size, q, value); after != 0) {
      state.Push(RunItem::Int, RunItem::Constant, 0, value);
      next = after;
    } else if (op == PushTrue || op == PushFalse) {
      state.Push(RunItem::Bool, RunItem::Constant, 0, op == PushTrue ? 1 : 0);
      next = q + 1;
    } else if (op == PushString) {
      const void* nul = std::memchr(code + q + 1, 0, left - 1);
      if (nul == nullptr) break;
      const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (code + q + 1));
      state.Push(RunItem::Text, RunItem::InRegister, 0, 0);
      items.back().text = RunText{RunText::Literal, q + 1, length};
      next = q + length + 2;
    } else if (op >= IntArrayRef && (op & 3) != 2) {
      if (left < 3) break;
      const int16_t i = Le16(code + q + 1);
      const bool local = (op & 3) == kLocalScope;
      const uint16_t index = static_cast<uint16_t>(i);
      next = q + 3;
      const uint8_t form = op & ~3;
      if (form == IntValue || form == BoolValue) {
        if (local && i < 0) break;
        const RunItem::Type type = form == IntValue ? RunItem::Int : RunItem::Bool;
        if (local) {
          state.Push(type, RunItem::Local, index, 0);
        } else {
          state.Push(type, RunItem::InRegister, 0, 0);
          RunNode& node = state.Emit(type == RunItem::Int ? RunBlockInt : RunBlockBool);
          node.op = op;
          node.a = index;
          node.d = static_cast<uint8_t>(n);
        }
      } else if (form == StringValue) {
        if (local && i < 0) break;
        state.Push(RunItem::Text, RunItem::InRegister, 0, 0);
        const RunText::Kind kind = local ? RunText::Local : (op & 3) == 0 ? RunText::Global : RunText::Map;
        items.back().text = RunText{kind, index, 0};
      } else if (form == IntRef || form == BoolRef) {
        state.Push(RunItem::Reference, RunItem::InRegister, index, 0);
        items.back().op = op;
      } else if (form == IntElementRef || form == BoolElementRef) {
        if (!state.TopAre(RunItem::Int, 1)) break;
        state.Materialize(n - 1);
        items.back().type = RunItem::ElementReference;
        items.back().op = op;
        items.back().index = index;
      } else if (form == IntElement || form == BoolElement) {
        if (local && i < 0) break;
        if (!state.TopAre(RunItem::Int, 1)) break;
        state.Materialize(n - 1);
        RunNode& node = state.Emit(form == IntElement ? RunIntElement : RunBoolElement);
        node.op = op;
        node.a = index;
        node.d = static_cast<uint8_t>(n - 1);
        items.back().type = form == IntElement ? RunItem::Int : RunItem::Bool;
      } else {
        break;
      }
    } else if (IsIntOperator(op) || IsComparison(op)) {
      if (!state.TopAre(RunItem::Int, 2)) {
        typeStop = true;
        break;
      }
      if (items[n - 2].place == RunItem::Constant) state.Materialize(n - 2);
      const RunItem& x = items[n - 2];
      const RunItem& y = items[n - 1];
      const int leftPlace = x.place == RunItem::Local ? 1 : 0;
      const int rightPlace = y.place == RunItem::Constant ? 1 : y.place == RunItem::Local ? 2 : 0;
      RunNode node {};
      node.kind = RunBinaryKind(op, leftPlace, rightPlace);
      node.d = static_cast<uint8_t>(n - 2);
      node.a = leftPlace == 1 ? LocalOffset(x.index) : static_cast<uint32_t>(n - 2);
      node.b = rightPlace == 2 ? LocalOffset(y.index) : static_cast<uint32_t>(n - 1);
      node.imm = y.constant;
      if (leftPlace == 1) state.ReadsLocal(x.index);
      if (rightPlace == 2) state.ReadsLocal(y.index);
      state.nodes.push_back(node);
      items.pop_back();
      items.back().type = IsComparison(op) ? RunItem::Bool : RunItem::Int;
      items.back().place = RunItem::InRegister;
      next = q + 1;
    } else if (op >= BoolEq && op <= BoolOr) {
      if (!state.TopAre(RunItem::Bool, 2)) {
        typeStop = true;
        break;
      }
      state.Materialize(n - 2);
      state.Materialize(n - 1);
      RunNode& node = state.Emit(RunBoolOperator);
      node.op = op;
      node.d = static_cast<uint8_t>(n - 2);
      node.a = static_cast<uint16_t>(n - 2);
      node.b = static_cast<uint16_t>(n - 1);
      items.pop_back();
      next = q + 1;
    } else if (op >= StrEq && op <= StrLe) {
      if (!state.TopAre(RunItem::Text, 2)) {
        typeStop = true;
        break;
      }
      const RunText& x = items[n - 2].text;
      const RunText& y = items[n - 1].text;
      if (x.kind == RunText::Local && y.kind == RunText::Literal) {
        // The usual "t == literal": both read where they lie.
        RunNode& node = state.Emit(RunTextCompareLiteral);
        node.op = op;
        node.d = static_cast<uint8_t>(n - 2);
        node.a = LocalOffset(static_cast<uint16_t>(x.position));
        node.b = y.length;
        node.imm = static_cast<int32_t>(y.position);
        state.ReadsLocal(static_cast<uint16_t>(x.position));
      } else {
        RunNode& node = state.Emit(RunTextCompare);
        node.op = op;
        node.d = static_cast<uint8_t>(n - 2);
        node.imm = static_cast<int32_t>(state.texts.size());
        state.texts.emplace_back(x, y);
      }
      items.pop_back();
      items.back().type = RunItem::Bool;
      next = q + 1;
    } else if (op == Not || op == IsZero) {
      if (!state.TopAre(op == Not ? RunItem::Bool : RunItem::Int, 1)) {
        typeStop = true;
        break;
      }
      const bool local = op == Not && items[n - 1].place == RunItem::Local;
      const uint16_t index = items[n - 1].index;
      if (local) {
        state.ReadsLocal(index);
      } else {
        state.Materialize(n - 1);
      }
      RunNode& node = state.Emit(local ? RunNotLocal : op == Not ? RunNot : RunIsZero);
      node.d = static_cast<uint8_t>(n - 1);
      node.a = local ? LocalOffset(index) : static_cast<uint32_t>(n - 1);
      items.back().place = RunItem::InRegister;
      items.back().type = RunItem::Bool;
      next = q + 1;
    } else if (op == AssignInt && n == 0 && q == pc) {
      // "x = f(...)" after the call: the values are on the stack, of kinds the node checks.
      state.Emit(RunAssignFromStack);
      next = q + 1;
    } else if (op == AssignInt || op == AssignBool) {
      // Only a value into a variable of its own kind, with nothing else below.
      const RunItem::Type type = op == AssignInt ? RunItem::Int : RunItem::Bool;
      const uint8_t plainForm = op == AssignInt ? IntRef : BoolRef;
      const uint8_t elementForm = op == AssignInt ? IntElementRef : BoolElementRef;
      if (n != 2 || items[1].type != type) {
        typeStop = true;
        break;
      }
      const RunItem target = items[0];
      uint8_t kind;
      if (target.type == RunItem::Reference && (target.op & ~3) == plainForm) {
        kind = (target.op & 3) != kLocalScope ? RunAssign : op == AssignInt ? RunAssignLocalInt : RunAssignLocalBool;
      } else if (target.type == RunItem::ElementReference && (target.op & ~3) == elementForm) {
        kind = RunAssignElement;
      } else {
        typeStop = true;
        break;
      }
      state.Materialize(1);
      if (kind == RunAssignLocalInt || kind == RunAssignLocalBool) state.ReadsLocal(target.index);
      // "x = x + or - constant" on a local: one node (a difference wraps as the sum with the
      // negated constant does).
      RunNode* last = state.nodes.empty() ? nullptr : &state.nodes.back();
      if (kind == RunAssignLocalInt && last != nullptr &&
          (last->kind == RunAddLocalConstant || last->kind == RunSubLocalConstant) && last->d == 1 &&
          last->a == LocalOffset(target.index)) {
        if (last->kind == RunSubLocalConstant) last->imm = static_cast<int32_t>(0u - static_cast<uint32_t>(last->imm));
        last->kind = RunAddToLocal;
      } else {
        RunNode& node = state.Emit(kind);
        node.op = target.op;
        node.a = kind == RunAssignLocalInt || kind == RunAssignLocalBool ? LocalOffset(target.index) : target.index;
        node.d = kind == RunAssignElement ? 0 : 1;
      }
      items.clear();
      next = q + 1;
    } else if (op == JumpIfTrue || op == JumpIfFalse) {
      if (left < 5) break;
      if (n != 1 || items[0].type != RunItem::Bool) {
        typeStop = true;
        break;
      }
      const bool local = items[0].place == RunItem::Local;
      const uint32_t target = q + 5 + Le32(code + q + 1);
      const uint8_t exitCount = static_cast<uint8_t>(state.opcodes + 1);
      if (!local && items[0].place == RunItem::InRegister && !state.nodes.empty() && state.nodes.back().d == 0 &&
          state.nodes.back().kind == RunTextCompareLiteral) {
        RunNode& node = state.nodes.back();
        node.kind = RunTextCompareLiteralExit;
        node.x = static_cast<uint8_t>((exitCount << 1) | (op == JumpIfTrue ? 1 : 0));
      } else if (!local && items[0].place == RunItem::InRegister && !state.nodes.empty() && state.nodes.back().d == 0 &&
                 state.nodes.back().kind >= RunEqRegisterRegister && state.nodes.back().kind <= RunLeLocalLocal) {
        // The comparison just made is the condition: one node compares and jumps.
        RunNode& node = state.nodes.back();
        const int compare = node.kind - RunEqRegisterRegister;
        node.op = static_cast<uint8_t>(Eq + compare / 6);
        node.kind = static_cast<uint8_t>(RunCompareExitRegisterRegister + compare % 6);
        node.x = static_cast<uint8_t>((exitCount << 1) | (op == JumpIfTrue ? 1 : 0));
      } else {
        if (local) {
          state.ReadsLocal(items[0].index);
        } else {
          state.Materialize(0);
        }
        RunNode& node = state.Emit(local ? RunExitIfLocal : RunExitIf);
        node.op = op;
        node.d = 0;
        if (local) node.a = LocalOffset(items[0].index);
        node.x = exitCount;
      }
      state.ExitsTo(target, q);
      items.clear();
      next = q + 5;
    } else if (op == Return && n == 1 && items[0].type == RunItem::Int) {
      state.Materialize(0);
      RunNode& node = state.Emit(RunReturnInt);
      node.d = 0;
      node.x = static_cast<uint8_t>(state.opcodes + 1);
      node.target = q;
      ++state.opcodes;
      state.at = q + 1;
      state.depth = std::max<size_t>(state.depth, 1);
      exited = true;
      returns = true;
      break;
    } else if (op == Jump && n == 0 && left >= 5) {
      const uint32_t target = q + 5 + Le32(code + q + 1);
      next = q + 5;
      if (target != pc && target < size && !state.Reaches(next) &&
          std::find(followed.begin(), followed.end(), target) == followed.end()) {
        // A jump elsewhere (the end of a loop the run began inside, say) is followed once, unless
        // the run goes on with an "else" part after it.
        followed.push_back(target);
        next = target;
      } else {
        RunNode& node = state.Emit(target == pc ? RunLoop : RunExit);
        node.x = static_cast<uint8_t>(state.opcodes + 1);
        state.ExitsTo(target, q);
        // The end of an "if" part: the run goes on with the "else" part when it has a jump to it.
        if (target == pc || !state.Reaches(next)) {
          ++state.opcodes;
          state.at = next;
          exited = true;
          loops = target == pc;
          break;
        }
      }
    } else {
      break;
    }
    ++state.opcodes;
    q = next;
    state.at = q;
    state.depth = std::max(state.depth, state.items.size());
    if (state.items.empty()) boundary = state;
    if (state.Pushable()) good = state;
  }
  if (!exited) {
    // The run ends at its last point with pushable values (they are pushed), or where its last
    // whole statement ended when it stopped at an opcode it runs, but not with these values, or
    // at its length.
    state = typeStop || state.opcodes >= kMaxRunOpcodes ? std::move(boundary) : std::move(good);
    if (state.opcodes == 0) return;
    // Every value is read before the first push: a read that stops the run must find nothing
    // pushed.
    for (size_t k = 0; k < state.items.size(); ++k) {
      if (state.items[k].type == RunItem::Int || state.items[k].type == RunItem::Bool) state.Materialize(k);
    }
    for (size_t k = 0; k < state.items.size(); ++k) {
      const RunItem item = state.items[k];
      RunNode& node = state.Emit(item.type == RunItem::Int         ? RunPushInt
                                 : item.type == RunItem::Bool      ? RunPushBool
                                 : item.type == RunItem::Reference ? RunPushReference
                                                                   : RunPushElementReference);
      node.d = static_cast<uint8_t>(k);
      node.op = item.op;
      node.a = item.index;
      // A plain reference's word, as its opcode makes it.
      if (item.type == RunItem::Reference) {
        node.imm = static_cast<int32_t>(PlainReference(item.op, static_cast<int16_t>(item.index)).word);
      }
    }
    state.Emit(state.at < size && PlanStep(code, size, state.at) == StepCall ? RunEndAtCall : RunEnd);
  }
  // Fewer than three opcodes, opcodes that only push values, or a statement step with little
  // after it, are run as well by their own steps.
  const bool onlyPushes = std::all_of(state.nodes.begin(), state.nodes.end(), [](const RunNode& node) {
    return node.kind <= RunBlockBool || (node.kind >= RunPushInt && node.kind <= RunEnd);
  });
  // A loop, or a function's last statement that returns an int (its run goes straight to the
  // caller), is worth a run of any length.
  if (!loops && !returns && (state.opcodes < 3 || onlyPushes || (IsStatementStep(plainStep) && state.statements.size() < 3) ||
                 (plainStep == StepAssignInt && state.statements.size() < 2))) {
    return;
  }

  RunRecord header {};
  header.header.end = state.at;
  header.header.statements = static_cast<uint32_t>(plan.statements.size());
  header.header.localsBytes = state.localsRead * static_cast<uint32_t>(sizeof(Variant));
  header.header.roomBytes = static_cast<uint32_t>((CVelProcess::kMaxStack - state.depth) * sizeof(Variant));
  header.header.opcodes = static_cast<uint8_t>(state.opcodes);
  const int32_t textBase = static_cast<int32_t>(plan.texts.size());
  if (plan.runAt.empty()) plan.runAt.resize(size + 1u);
  plan.runAt[pc] = static_cast<uint32_t>(plan.records.size());
  plan.records.push_back(header);
  for (RunNode& node : state.nodes) {
    if (node.kind == RunTextCompare) node.imm += textBase;
    node.label = labels[node.kind];
    g_compiledKinds[node.kind] = true;
    RunRecord record {};
    record.node = node;
    plan.records.push_back(record);
  }
  state.statements.back().last = 1;
  plan.statements.insert(plan.statements.end(), state.statements.begin(), state.statements.end());
  plan.texts.insert(plan.texts.end(), state.texts.begin(), state.texts.end());
  plan.steps[pc] = StepRun;
}

void DropRun(PlanRuns& plan, uint32_t pc) {
  plan.steps[pc] = plan.statements[plan.records[plan.runAt[pc]].header.statements].plainStep;
}

void SetHandlerOnlyPlans(bool on) { g_handlerOnly = on; }

std::vector<std::string> RunKindsNeverCompiled() {
  std::vector<std::string> never;
  for (int kind = 0; kind < RunNodeKindCount; ++kind) {
    if (!g_compiledKinds[kind]) never.push_back("run node kind " + std::to_string(kind));
  }
  return never;
}

}  // namespace vrb
