#include "game/SubSystem/script/vm/VelProcessPlan.h"

#include <boost/weak_ptr.hpp>
#include <algorithm>
#include <bit>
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

// The steps are stored after a pointer to the plan's runs (RunsOf).
struct Plan {
  boost::weak_ptr<const ByteArray> code;
  const ByteArray* address = nullptr;
  bool handlerOnly = false;
  std::unique_ptr<uint8_t[]> storage;
  std::unique_ptr<PlanRuns> runs;
  const uint8_t* Steps() const { return storage.get() + sizeof(PlanRuns*); }
};

// A run that does not go round a loop looks at the kinds of its int locals as it starts (in place
// of a look at each read) only when its nodes read them this many times for each, and once more.
constexpr int kReadsPerGuardedLocal = 4;

// Records (32 bytes each) a plan's runs may hold in all, for a code of the given size. Runs are
// compiled where the loop goes, about one record for every few bytes of the statements a game
// runs; a code that jumps into every byte must not make them grow past its own scale, and runs
// past the bound are left to the handlers.
size_t RunNodeBound(uint32_t size) { return static_cast<size_t>(size) / 2 + 4096u; }

std::vector<Plan>& Plans() {
  static std::vector<Plan> plans;
  return plans;
}

bool g_handlerOnly = false;
// The node kinds of the runs compiled so far (for tests).
bool g_compiledKinds[RunNodeKindCount] = {};
// The kinds whose nodes have a body of their own in runs that look at their int locals as they
// start (their two labels differ: noted as a run is stored, from the run loop's labels), and those
// compiled into such runs so far.
bool g_guardedBodies[RunNodeKindCount] = {};
bool g_compiledGuarded[RunNodeKindCount] = {};

// Plans already made stay: frames of live processes may point at them, and each is found only
// in its own mode.
void ResetPlanMode() {
  g_handlerOnly = false;
  g_opcodesThroughHandlers = 0;
  std::fill(std::begin(g_compiledKinds), std::end(g_compiledKinds), false);
  std::fill(std::begin(g_compiledGuarded), std::end(g_compiledGuarded), false);
}
const Qor::ProcessStateEntry kPlanModeEntry{"interpreter plan mode", &ResetPlanMode};

bool IsComparison(uint8_t op) { return op >= Eq && op <= Le; }

// The comparison true exactly when op's is false.
uint8_t OppositeComparison(uint8_t op) {
  switch (op) {
    case Eq: return Ne;
    case Ne: return Eq;
    case Gt: return Le;
    case Ge: return Lt;
    case Lt: return Ge;
    default: return Gt;  // Le
  }
}

// A variable form (a base and a scope code; scope code 2 names none): an i16 variable index follows.
bool IsVariableForm(uint8_t op) {
  return op >= IntArrayRef && (op & 3) != 2 && op != PushString && op != PushTrue && op != PushFalse;
}

// The bytes of the fixed operands that follow the opcodes runs take (a literal text's are not
// fixed: 0, as for an opcode without operands).
uint32_t OperandBytes(uint8_t op) {
  switch (op) {
    case PushU32:
    case Jump:
    case JumpIfTrue:
    case JumpIfFalse:
    case vrb::Call:
      return 4;
    case PushU16:
      return 2;
    case PushU8:
      return 1;
    default:
      return IsVariableForm(op) ? 2 : 0;
  }
}

// The position after the opcode at q and its fixed operands, when they lie inside the code; 0 when
// they do not.
uint32_t AfterOperands(const uint8_t* code, uint32_t size, uint32_t q) {
  const uint32_t operands = OperandBytes(code[q]);
  return size - q > operands ? q + 1 + operands : 0;
}

// An integer constant opcode at q with all its operand bytes inside the code: its value and the
// position after it; 0 when there is none.
uint32_t ConstantAt(const uint8_t* code, uint32_t size, uint32_t q, int32_t& value) {
  const uint8_t op = code[q];
  if (op != PushU32 && op != PushU16 && op != PushU8) return 0;
  const uint32_t after = AfterOperands(code, size, q);
  if (after == 0) return 0;
  value = op == PushU32 ? static_cast<int32_t>(Le32(code + q + 1))
          : op == PushU16 ? static_cast<uint16_t>(Le16(code + q + 1))
                          : code[q + 1];
  return after;
}

// A local's byte offset from its frame's first local: how nodes that reach a local unchecked
// name it.
uint32_t LocalOffset(uint16_t index) { return index * static_cast<uint32_t>(sizeof(Variant)); }

// A value on the compiler's model of a statement's stack. An int or bool is in its register, or
// still a constant or a local to be read where it is used; a text is in its register.
struct RunItem {
  enum Type : uint8_t {
    Int,
    Bool,
    Text,
    Reference,         // to a plain variable: its form (with scope) and variable
    ArrayReference,    // to a whole array: its form and variable
    ElementReference,  // to an element of an array: its form and variable, the element placed as an int
    TakenReference,    // a reference the run took from the stack
    TakenAny,          // a value the run took from the stack only to drop it
  } type = Int;
  enum Place : uint8_t { InRegister, Constant, Local } place = InRegister;
  uint8_t op = 0;          // a reference's form
  uint16_t variable = 0;   // a reference's variable
  uint16_t index = 0;      // the local of a value (or element) in a local
  int32_t constant = 0;    // the constant of one that is a constant (a literal text's position)
  uint32_t length = 0;     // a literal text's length
  // A text read from a plain string variable (its value form and index); a joined text whose
  // left side was, with its join node.
  bool fromVariable = false;
  uint8_t variableOp = 0;
  uint16_t variableIndex = 0;
  int32_t joinNode = -1;
  // A local's value as its value form pushes it, whatever its kind: only a push, which copies
  // it, needs no kind; anything else reads it as its type.
  bool anyKind = false;
};

// Compiles one run: a model of the statement's stack (items) turned into nodes opcode by opcode.
class RunCompiler {
public:
  // A compiler of a run inside another's (depth 1) compiles no other.
  RunCompiler(const uint8_t* code, uint32_t size, uint32_t pc, bool oneStatement, PlanRuns& plan,
              const RunLabels& labels, int depth)
      : m_code(code), m_size(size), m_pc(pc), m_oneStatement(oneStatement), m_plan(plan), m_labels(labels),
        m_depth(depth) {}

  // Fills the run's records into the plan: the header's record, or kNoRun when no run starts at pc.
  uint32_t Compile();

private:
  // The compiler's state; copies of it mark the points where the run may end.
  struct State {
    std::vector<RunItem> items;
    std::vector<RunNode> nodes;
    std::vector<RunStatement> statements;  // node: index into nodes
    uint32_t at = 0;
    int opcodes = 0;
    size_t depth = 0;
    uint32_t localsRead = 0;
    int taken = 0;
    uint8_t takenKinds[kMaxTaken] = {};  // the deepest first
    bool assignsTaken = false;  // node 0 assigns what it takes
    // Jumps forward whose targets the run has not reached yet: their nodes, their targets and the
    // opcodes up to them.
    struct Skip {
      uint32_t node;
      uint32_t target;
      int opcodes;
    };
    std::vector<Skip> skips;
    // The node that jumps forward last went on at (nodes.size() when they were reached).
    size_t landing = SIZE_MAX;
    // The locals nodes read as ints without looking at their kinds (bit i: local i), which the run
    // checks as it starts; the locals it writes a bool into; whether it writes a bool through a
    // reference (into any local, for all it knows).
    uint32_t intLocals = 0;
    uint32_t boolLocals = 0;
    bool boolThrough = false;
    int guardedReads = 0;  // the nodes' reads of those locals
  };
  enum class Stop { Ends, Unknown, Kinds };

  // Item k's register: taken values lie below kMaxTaken, the statement's own from it up.
  uint8_t Reg(size_t k) const { return static_cast<uint8_t>(kMaxTaken + static_cast<int>(k) - s.taken); }
  RunNode& Emit(uint8_t kind) {
    s.nodes.push_back(RunNode{});
    s.nodes.back().kind = kind;
    return s.nodes.back();
  }
  void ReadsLocal(uint16_t index) { s.localsRead = std::max<uint32_t>(s.localsRead, index + 1u); }
  // Whether the item is a value whose read (into its register, by Materialize) is still to come; a
  // local pushed as it is, whatever it holds, needs none.
  static bool ReadIsPending(const RunItem& item) {
    if (item.anyKind && item.place == RunItem::Local) return false;
    return item.type == RunItem::Int || item.type == RunItem::Bool || item.type == RunItem::Text ||
           item.type == RunItem::ElementReference;
  }
  // Item k as the operand of the node about to be made, when it is an int local read where it is
  // used (an int, or an element reference's element). In a run that looks at the kinds of its int
  // locals as it starts, the node reads it without a look, and the local joins those the run looks
  // at; a local the run may give another kind (a bool), or one past the look's reach, goes to its
  // register through a read that looks.
  void UsesIntLocal(size_t k) {
    const RunItem& item = s.items[k];
    if (!m_guards || (item.type != RunItem::Int && item.type != RunItem::ElementReference) ||
        item.place != RunItem::Local) {
      return;
    }
    if (item.index >= kGuardedLocals || ((m_checkedLocals >> item.index) & 1u) != 0) {
      Materialize(k);
      return;
    }
    s.intLocals |= 1u << item.index;
    ++s.guardedReads;
  }
  // A bool written into local index, or through a reference (into any local).
  void WritesBool(uint16_t index) {
    if (index < kGuardedLocals) s.boolLocals |= 1u << index;
  }
  void Push(RunItem::Type type, RunItem::Place place = RunItem::InRegister, uint16_t index = 0, int32_t constant = 0) {
    RunItem item;
    item.type = type;
    item.place = place;
    item.index = index;
    item.constant = constant;
    s.items.push_back(item);
  }
  // Item k (or an element reference's element) into its register.
  void Materialize(size_t k);
  // Item k as a node's operand where it lies: its place (0 its register, 1 a constant, 2 a local,
  // as the kinds with places order them) and what the node holds for it.
  int Place(size_t k, uint32_t& operand);
  // Item k as a value of the given type: a reference to a variable of that type is read (as a
  // typed pop reads through it). False when it is not of that type.
  bool As(size_t k, RunItem::Type type);
  // A text read from a plain string variable, into item k's register.
  void ReadText(size_t k, uint8_t form, uint16_t index);
  // The top values have the given types, the deepest first. In the run's first statement, values
  // the model lacks are taken from the stack below it (ints, bools and references).
  bool Need(std::initializer_list<RunItem::Type> types);
  // The last node exits at target, a jump made after the run's first opcodes - 1 opcodes: when
  // the target lies ahead, the node goes on at the target's nodes if the run reaches it between
  // statements.
  void ExitsTo(uint32_t target, uint32_t from) {
    s.nodes.back().target = target;
    if (target > from) s.skips.push_back(State::Skip{static_cast<uint32_t>(s.nodes.size() - 1), target, s.opcodes + 1});
  }
  // The run has reached q between statements: the jumps forward to q go on at the next node.
  void Reached(uint32_t q);
  bool Reaches(uint32_t q) const {
    return std::any_of(s.skips.begin(), s.skips.end(), [q](const State::Skip& skip) { return skip.target == q; });
  }
  // The opcode at q into the model; the position after it, or 0 when the run stops before it.
  uint32_t Opcode(uint32_t q, Stop& stop);
  uint32_t VariableForm(uint32_t q, Stop& stop);
  uint32_t Assignment(uint32_t q, Stop& stop);
  uint32_t TextAssignment(uint32_t q, Stop& stop);
  uint32_t ConditionalJump(uint32_t q, Stop& stop);
  uint32_t Jump(uint32_t q, Stop& stop);
  // The values left, pushed in order, then the last node (End, Call, Return or Yield) standing
  // for the opcode at target.
  void Finish(uint8_t last, uint32_t target);
  // The run's nodes and statements into the state; false when no run starts at pc.
  bool CompileNodes();
  // The compiled run's records into the plan: its header's record.
  uint32_t Store();

  const uint8_t* m_code;
  uint32_t m_size;
  uint32_t m_pc;
  bool m_oneStatement;
  PlanRuns& m_plan;
  const RunLabels& m_labels;
  int m_depth;
  State s;
  bool m_loops = false;
  // The targets of the jumps the run has followed: a jump to one of them ends it.
  std::vector<uint32_t> m_followed;
  // Whether the run looks at the kinds of its int locals as it starts (RunHeader::intLocals); if so,
  // the locals still read through reads that look at their kinds: those the run may give another
  // kind (found by a first compilation, which is then done again).
  bool m_guards = true;
  uint32_t m_checkedLocals = 0;
  // Compiles the run again from its start, the state of the last compilation dropped.
  bool CompileAgain() {
    s = State {};
    m_loops = false;
    m_followed.clear();
    return CompileNodes();
  }
};

int RunCompiler::Place(size_t k, uint32_t& operand) {
  UsesIntLocal(k);
  const RunItem& item = s.items[k];
  switch (item.place) {
    case RunItem::Constant:
      operand = static_cast<uint32_t>(item.constant);  // a literal text's position
      return 1;
    case RunItem::Local:
      operand = LocalOffset(item.index);
      ReadsLocal(item.index);
      return 2;
    default:
      operand = Reg(k);
      return 0;
  }
}

void RunCompiler::Materialize(size_t k) {
  RunItem& item = s.items[k];
  if (item.type == RunItem::Text) {
    if (item.place == RunItem::Constant) {
      RunNode& n = Emit(RunTextLiteral);
      n.d = Reg(k);
      n.imm = item.constant;
      n.b = item.length;
    } else if (item.place == RunItem::Local) {
      RunNode& n = Emit(RunTextLocal);
      n.d = Reg(k);
      n.a = LocalOffset(item.index);
      ReadsLocal(item.index);
    }
    item.place = RunItem::InRegister;
    return;
  }
  if (item.place == RunItem::Constant) {
    RunNode& n = Emit(RunConstant);
    n.d = Reg(k);
    n.imm = item.constant;
  } else if (item.place == RunItem::Local) {
    RunNode& n = Emit(item.type == RunItem::Bool ? RunLocalBool : RunLocalInt);
    n.d = Reg(k);
    n.a = LocalOffset(item.index);
    ReadsLocal(item.index);
  }
  item.place = RunItem::InRegister;
}

bool RunCompiler::As(size_t k, RunItem::Type type) {
  RunItem& item = s.items[k];
  if (item.type == type) return true;
  const uint8_t form = item.op & ~3;
  const bool local = (item.op & 3) == kLocalScope;
  if (item.type == RunItem::Reference && (type == RunItem::Int || type == RunItem::Bool)) {
    if (form != (type == RunItem::Int ? IntRef : BoolRef)) return false;
    item.type = type;
    if (local) {
      item.place = RunItem::Local;
      item.index = item.variable;
    } else {
      RunNode& node = Emit(type == RunItem::Int ? RunBlockInt : RunBlockBool);
      node.op = item.op;
      node.a = item.variable;
      node.d = Reg(k);
    }
    return true;
  }
  if (item.type == RunItem::Reference && type == RunItem::Text) {
    if (form != StringRef) return false;
    ReadText(k, static_cast<uint8_t>(StringValue + (item.op & 3)), item.variable);
    return true;
  }
  if (item.type == RunItem::ElementReference &&
      (type == RunItem::Int || type == RunItem::Bool || type == RunItem::Text)) {
    const uint8_t want = type == RunItem::Int ? IntElementRef : type == RunItem::Bool ? BoolElementRef : StringElementRef;
    if (form != want) return false;
    Materialize(k);
    RunNode& node = Emit(type == RunItem::Text ? RunTextElementThrough : RunElementThrough);
    node.op = item.op;
    node.a = item.variable;
    node.d = Reg(k);
    item = RunItem{};
    item.type = type;
    return true;
  }
  return false;
}

void RunCompiler::ReadText(size_t k, uint8_t form, uint16_t index) {
  RunItem& item = s.items[k];
  item = RunItem{};
  item.type = RunItem::Text;
  item.fromVariable = true;
  item.variableOp = form;
  item.variableIndex = index;
  if ((form & 3) == kLocalScope) {
    // Read where it is used.
    item.place = RunItem::Local;
    item.index = index;
    return;
  }
  RunNode& node = Emit(RunTextBlock);
  node.op = form;
  node.d = Reg(k);
  node.a = index;
}

bool RunCompiler::Need(std::initializer_list<RunItem::Type> types) {
  const size_t want = types.size();
  if (s.items.size() < want) {
    const size_t missing = want - s.items.size();
    // Only the run's first statement may take values, so that what it took is all it put back
    // when it stops.
    if (s.statements.size() != 1 || s.taken + static_cast<int>(missing) > kMaxTaken) return false;
    for (size_t k = missing; k-- > 0;) {
      const RunItem::Type type = types.begin()[k];
      uint8_t kind;
      switch (type) {
        case RunItem::Int: kind = TakenInt; break;
        case RunItem::Bool: kind = TakenBool; break;
        case RunItem::TakenReference: kind = TakenReference; break;
        case RunItem::TakenAny: kind = TakenAny; break;
        default: return false;
      }
      RunItem item;
      item.type = type;
      s.items.insert(s.items.begin(), item);
      std::memmove(s.takenKinds + 1, s.takenKinds, static_cast<size_t>(s.taken));
      s.takenKinds[0] = kind;
      ++s.taken;
    }
  }
  const size_t n = s.items.size();
  for (size_t k = 0; k < want; ++k) {
    if (!As(n - want + k, types.begin()[k])) return false;
  }
  return true;
}

void RunCompiler::Reached(uint32_t q) {
  for (size_t k = 0; k < s.skips.size();) {
    if (s.skips[k].target != q) {
      ++k;
      continue;
    }
    const uint32_t skipped = static_cast<uint32_t>(s.opcodes - s.skips[k].opcodes);
    // The node's record: the header is record 0.
    s.nodes[s.skips[k].node].skip = (skipped << 16) | static_cast<uint32_t>(s.nodes.size() + 1);
    s.landing = s.nodes.size();
    s.skips.erase(s.skips.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

uint32_t RunCompiler::VariableForm(uint32_t q, Stop& stop) {
  std::vector<RunItem>& items = s.items;
  const uint8_t op = m_code[q];
  const uint32_t after = AfterOperands(m_code, m_size, q);
  if (after == 0) return 0;
  const int16_t i = Le16(m_code + q + 1);
  const bool local = (op & 3) == kLocalScope;
  const uint16_t index = static_cast<uint16_t>(i);
  const uint8_t form = op & ~3;
  switch (form) {
    case IntValue:
    case BoolValue: {
      if (local && i < 0) return 0;
      const RunItem::Type type = form == IntValue ? RunItem::Int : RunItem::Bool;
      if (local) {
        Push(type, RunItem::Local, index);
        items.back().anyKind = true;
      } else {
        Push(type);
        RunNode& node = Emit(type == RunItem::Int ? RunBlockInt : RunBlockBool);
        node.op = op;
        node.a = index;
        node.d = Reg(items.size() - 1);
      }
      break;
    }
    case StringValue:
      if (local && i < 0) return 0;
      Push(RunItem::Text);
      ReadText(items.size() - 1, op, index);
      items.back().anyKind = local;
      break;
    case IntRef:
    case BoolRef:
    case StringRef:
    case IntArrayRef:
    case BoolArrayRef:
    case StringArrayRef:
      Push(form == IntRef || form == BoolRef || form == StringRef ? RunItem::Reference : RunItem::ArrayReference);
      items.back().op = op;
      items.back().variable = index;
      break;
    case IntElementRef:
    case BoolElementRef:
    case StringElementRef:
      // The element stays where it lies until the reference is used.
      if (!Need({RunItem::Int})) {
        stop = Stop::Kinds;
        return 0;
      }
      items.back().type = RunItem::ElementReference;
      items.back().anyKind = false;  // the element is read as an int
      items.back().op = op;
      items.back().variable = index;
      break;
    case IntElement:
    case BoolElement:
    case StringElement: {
      if (local && i < 0) return 0;
      if (!Need({RunItem::Int})) {
        stop = Stop::Kinds;
        return 0;
      }
      const size_t k = items.size() - 1;
      uint32_t element = 0;
      const int place = Place(k, element);
      const RunElementKinds& kinds = form == IntElement    ? kRunIntElementKinds
                                     : form == BoolElement ? kRunBoolElementKinds
                                                           : kRunTextElementKinds;
      RunNode& node = Emit(kinds[local ? 1 : 0][static_cast<size_t>(place)]);
      node.op = op;
      // A local's array is reached through the local, which lies inside the stack's checked part.
      node.a = local ? LocalOffset(index) : index;
      if (local) ReadsLocal(index);
      node.b = element;
      node.d = Reg(k);
      items.back() = RunItem{};
      items.back().type = form == IntElement ? RunItem::Int : form == BoolElement ? RunItem::Bool : RunItem::Text;
      break;
    }
    default:
      return 0;
  }
  return after;
}

uint32_t RunCompiler::Assignment(uint32_t q, Stop& stop) {
  std::vector<RunItem>& items = s.items;
  const uint8_t op = m_code[q];
  const RunItem::Type type = op == AssignInt ? RunItem::Int : RunItem::Bool;
  // A write ends its statement: only a value into a variable, with nothing else below.
  if (items.size() < 2 && !Need({RunItem::TakenReference, type})) {
    stop = Stop::Kinds;
    return 0;
  }
  if (items.size() != 2 || !As(1, type)) {
    stop = Stop::Kinds;
    return 0;
  }
  const RunItem target = items[0];
  const uint8_t plainForm = op == AssignInt ? IntRef : BoolRef;
  const uint8_t elementForm = op == AssignInt ? IntElementRef : BoolElementRef;
  if (target.type == RunItem::ElementReference && (target.op & ~3) == elementForm) {
    // The element and the value where they lie.
    uint32_t element = 0;
    uint32_t value = 0;
    const int elementPlace = Place(0, element);
    const int valuePlace = Place(1, value);
    const bool local = (target.op & 3) == kLocalScope;
    RunNode& node =
        Emit(kRunAssignElementKinds[local ? 1 : 0][static_cast<size_t>(elementPlace)][static_cast<size_t>(valuePlace)]);
    node.op = target.op;
    node.a = local ? LocalOffset(target.variable) : target.variable;
    if (local) ReadsLocal(target.variable);
    node.b = element;
    node.imm = static_cast<int32_t>(value);
    items.clear();
    return q + 1;
  }
  uint8_t kind;
  bool toLocal = false;  // a local of the frame, as a plain variable
  if (target.type == RunItem::Reference && (target.op & ~3) == plainForm) {
    toLocal = (target.op & 3) == kLocalScope;
    kind = !toLocal ? RunAssign : op == AssignInt ? RunAssignLocalInt : RunAssignLocalBool;
  } else if (target.type == RunItem::TakenReference) {
    kind = RunAssignThrough;
  } else {
    stop = Stop::Kinds;
    return 0;
  }
  if (kind == RunAssignThrough && s.nodes.size() == 1 && s.taken == 2 && items[1].place == RunItem::InRegister &&
      items[1].type != RunItem::TakenReference && s.takenKinds[1] != TakenReference) {
    // The run begins with the assignment of both values it takes ("x = f(...)"): one node, at the
    // take's place.
    if (op == AssignBool) s.boolThrough = true;
    s.nodes[0].kind = RunAssignTaken;
    s.nodes[0].op = op;
    s.assignsTaken = true;
    items.clear();
    return q + 1;
  }
  Materialize(1);
  if (toLocal) ReadsLocal(target.variable);
  if (toLocal && op == AssignBool) WritesBool(target.variable);
  if (kind == RunAssignThrough && op == AssignBool) s.boolThrough = true;
  RunNode* last = s.nodes.size() > 1 && s.nodes.back().d == Reg(1) ? &s.nodes.back() : nullptr;
  const uint32_t local = LocalOffset(target.variable);
  if (kind == RunAssignLocalInt && last != nullptr && (last->kind == RunAddLocalConstant || last->kind == RunSubLocalConstant) &&
      last->a == local) {
    // "x = x + or - constant": one node (a difference wraps as the sum with the negated constant
    // does).
    last->imm = static_cast<int32_t>(last->kind == RunSubLocalConstant ? 0u - last->b : last->b);
    last->kind = RunAddToLocal;
  } else if (const RunBinaryKinds* sum = last != nullptr ? RunBinaryOfKind(last->kind) : nullptr;
             kind == RunAssignLocalInt && sum != nullptr && (sum->op == Add || sum->op == Sub)) {
    // "x = y + or - z": the sum or difference goes straight into the local.
    const RunPairedKinds& into = sum->op == Add ? kRunAddIntoLocalKinds : kRunSubIntoLocalKinds;
    last->kind = into[static_cast<size_t>(RunPairOf(sum->kinds, last->kind))];
    last->target = local;
  } else {
    RunNode& node = Emit(kind);
    node.op = kind == RunAssignThrough ? op : target.op;
    node.a = toLocal ? local : target.variable;
    node.d = kind == RunAssignThrough ? Reg(0) : Reg(1);
  }
  items.clear();
  return q + 1;
}

uint32_t RunCompiler::TextAssignment(uint32_t q, Stop& stop) {
  std::vector<RunItem>& items = s.items;
  if (items.size() != 2 || !As(1, RunItem::Text)) {
    stop = Stop::Kinds;
    return 0;
  }
  const RunItem target = items[0];
  const RunItem& value = items[1];
  if (target.type == RunItem::Reference && (target.op & ~3) == StringRef) {
    const bool local = (target.op & 3) == kLocalScope;
    if (local) ReadsLocal(target.variable);
    const uint32_t where = local ? LocalOffset(target.variable) : target.variable;
    // "t = t .. x": x appended to t in place, in place of the join.
    if (value.joinNode >= 0 && value.joinNode + 1 == static_cast<int32_t>(s.nodes.size()) && value.fromVariable &&
        value.variableIndex == target.variable && (value.variableOp & 3) == (target.op & 3)) {
      RunNode& join = s.nodes.back();
      join.kind = RunAppendText;
      join.op = target.op;
      join.a = where;
      join.d = static_cast<uint8_t>(join.d + 1);
    } else {
      // The text where it lies.
      uint32_t text = 0;
      const int place = Place(1, text);
      RunNode& node = Emit(kRunAssignTextKinds[static_cast<size_t>(place)]);
      node.op = target.op;
      node.a = where;
      node.d = Reg(1);
      node.b = place == 1 ? items[1].length : text;
      node.imm = place == 1 ? static_cast<int32_t>(text) : 0;
    }
  } else if (target.type == RunItem::ElementReference && (target.op & ~3) == StringElementRef) {
    Materialize(0);
    Materialize(1);
    RunNode& node = Emit(RunAssignTextElement);
    node.op = target.op;
    node.a = target.variable;
    node.d = Reg(0);
  } else {
    stop = Stop::Kinds;
    return 0;
  }
  items.clear();
  return q + 1;
}

uint32_t RunCompiler::ConditionalJump(uint32_t q, Stop& stop) {
  std::vector<RunItem>& items = s.items;
  const uint8_t op = m_code[q];
  const uint32_t after = AfterOperands(m_code, m_size, q);
  if (after == 0) return 0;
  if (items.size() > 1 || !Need({RunItem::Bool})) {
    stop = Stop::Kinds;
    return 0;
  }
  bool local = items[0].place == RunItem::Local;
  const uint32_t target = after + Le32(m_code + q + 1);
  const uint8_t exitCount = static_cast<uint8_t>(s.opcodes + 1);
  uint8_t sense = op == JumpIfTrue ? 1 : 0;
  RunNode* last = s.nodes.size() > 1 && items[0].place == RunItem::InRegister && s.nodes.back().d == Reg(0)
                      ? &s.nodes.back()
                      : nullptr;
  // "if not c": a jump on c the other way.
  if (last != nullptr && (last->kind == RunNot || last->kind == RunNotLocal)) {
    if (last->kind == RunNotLocal) {
      local = true;
      items[0].place = RunItem::Local;
      items[0].index = static_cast<uint16_t>(last->a / sizeof(Variant));
    }
    s.nodes.pop_back();
    sense ^= 1;
    last = s.nodes.size() > 1 && !local && s.nodes.back().d == Reg(0) ? &s.nodes.back() : nullptr;
  }
  const int textPair = last != nullptr ? RunPairOf(kRunTextCompareKinds, last->kind) : -1;
  const RunBinaryKinds* compare = last != nullptr ? RunBinaryOfKind(last->kind) : nullptr;
  if (compare != nullptr && !IsComparison(compare->op)) compare = nullptr;
  if (textPair >= 0) {
    // The comparison just made is the condition: one node compares and jumps.
    last->kind = kRunTextCompareExitKinds[static_cast<size_t>(textPair)];
    last->x = static_cast<uint8_t>((exitCount << 1) | sense);
  } else if (compare != nullptr) {
    // A jump on false exits on the opposite comparison.
    const uint8_t exitsOn = sense != 0 ? compare->op : OppositeComparison(compare->op);
    last->op = exitsOn;
    last->kind = kRunCompareExitKinds[static_cast<size_t>(exitsOn - Eq)]
                                     [static_cast<size_t>(RunPairOf(compare->kinds, last->kind))];
    last->x = static_cast<uint8_t>((exitCount << 1) | sense);
  } else {
    if (local) {
      ReadsLocal(items[0].index);
    } else {
      Materialize(0);
    }
    RunNode& node = Emit(local ? RunExitIfLocal : RunExitIf);
    node.op = sense != 0 ? JumpIfTrue : JumpIfFalse;
    node.d = Reg(0);
    if (local) node.a = LocalOffset(items[0].index);
    node.x = exitCount;
  }
  ExitsTo(target, q);
  items.clear();
  return after;
}

uint32_t RunCompiler::Jump(uint32_t q, Stop& stop) {
  const uint32_t next = AfterOperands(m_code, m_size, q);
  if (!s.items.empty() || next == 0) return 0;
  const uint32_t target = next + Le32(m_code + q + 1);
  // A jump back to the head of a loop the run began inside ends the run when the head's own run
  // goes round the loop (compiled here when the loop has not reached it yet).
  bool toLoop = false;
  if (target < q && target != m_pc && m_depth == 0) {
    if (m_plan.steps[target] == StepRunCandidate) CompileRunAt(m_code, m_size, target, m_plan, m_labels, 1);
    toLoop = m_plan.steps[target] == StepRun && m_plan.records[m_plan.runAt[target]].header.loops != 0;
  }
  if (!toLoop && target != m_pc && target < m_size && !Reaches(next) &&
      std::find(m_followed.begin(), m_followed.end(), target) == m_followed.end()) {
    // A jump elsewhere is followed once (the end of a loop with a call in it, say), unless the run
    // goes on with an "else" part after it.
    m_followed.push_back(target);
    return target;
  }
  // A jump back to the start goes round again, unless the run took values from the stack there
  // (a start that expects values would find none the next time round).
  const bool loop = target == m_pc && s.taken == 0;
  m_loops = m_loops || loop;
  // "x = x + or - constant" last in the loop (a count's step) goes round itself, unless a jump
  // forward goes on at the loop's jump.
  const bool stepLoops = loop && s.nodes.back().kind == RunAddToLocal && s.landing != s.nodes.size();
  RunNode& node = stepLoops ? s.nodes.back() : Emit(loop ? RunLoop : RunExit);
  if (stepLoops) node.kind = RunAddToLocalLoop;
  node.x = static_cast<uint8_t>(s.opcodes + 1);
  ExitsTo(target, q);
  // The end of an "if" part: the run goes on with the "else" part when it has a jump to it.
  if (loop || !Reaches(next)) {
    stop = Stop::Ends;
    ++s.opcodes;
    s.at = next;
    return 0;
  }
  return next;
}

uint32_t RunCompiler::Opcode(uint32_t q, Stop& stop) {
  std::vector<RunItem>& items = s.items;
  const uint8_t op = m_code[q];
  const uint32_t left = m_size - q;
  const size_t n = items.size();
  int32_t value = 0;
  if (const uint32_t after = ConstantAt(m_code, m_size, q, value); after != 0) {
    Push(RunItem::Int, RunItem::Constant, 0, value);
    return after;
  }
  if (IsVariableForm(op)) {
    return VariableForm(q, stop);
  }
  if (IsIntOperator(op) || IsComparison(op)) {
    if (!Need({RunItem::Int, RunItem::Int})) {
      stop = Stop::Kinds;
      return 0;
    }
    const size_t m = items.size();
    if (items[m - 2].place == RunItem::Constant) Materialize(m - 2);
    UsesIntLocal(m - 2);
    UsesIntLocal(m - 1);
    const RunItem& x = items[m - 2];
    const RunItem& y = items[m - 1];
    const int leftPlace = x.place == RunItem::Local ? 1 : 0;
    const int rightPlace = y.place == RunItem::Constant ? 1 : y.place == RunItem::Local ? 2 : 0;
    RunNode node {};
    node.kind = RunBinaryKind(op, leftPlace, rightPlace);
    node.d = Reg(m - 2);
    node.a = leftPlace == 1 ? LocalOffset(x.index) : Reg(m - 2);
    node.b = rightPlace == 2 ? LocalOffset(y.index) : rightPlace == 1 ? static_cast<uint32_t>(y.constant) : Reg(m - 1);
    if (leftPlace == 1) ReadsLocal(x.index);
    if (rightPlace == 2) ReadsLocal(y.index);
    s.nodes.push_back(node);
    items.pop_back();
    items.back() = RunItem{};
    items.back().type = IsComparison(op) ? RunItem::Bool : RunItem::Int;
    return q + 1;
  }
  switch (op) {
    case PushTrue:
    case PushFalse:
      Push(RunItem::Bool, RunItem::Constant, 0, op == PushTrue ? 1 : 0);
      return q + 1;
    case PushString: {
      const void* nul = std::memchr(m_code + q + 1, 0, left - 1);
      if (nul == nullptr) return 0;
      const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (m_code + q + 1));
      Push(RunItem::Text, RunItem::Constant, 0, static_cast<int32_t>(q + 1));
      items.back().length = length;
      return q + length + 2;
    }
    case BoolEq:
    case BoolNe:
    case BoolAnd:
    case BoolOr: {
      if (!Need({RunItem::Bool, RunItem::Bool})) {
        stop = Stop::Kinds;
        return 0;
      }
      const size_t m = items.size();
      Materialize(m - 2);
      Materialize(m - 1);
      RunNode& node = Emit(op == BoolEq    ? RunBoolEq
                           : op == BoolNe  ? RunBoolNe
                           : op == BoolAnd ? RunBoolAnd
                                           : RunBoolOr);
      node.op = op;
      node.d = Reg(m - 2);
      node.a = Reg(m - 2);
      node.b = Reg(m - 1);
      items.pop_back();
      return q + 1;
    }
    case StrEq:
    case StrNe:
    case StrGt:
    case StrGe:
    case StrLt:
    case StrLe: {
      if (n < 2 || !Need({RunItem::Text, RunItem::Text})) {
        stop = Stop::Kinds;
        return 0;
      }
      // Each text where it lies: the left one in its register or a local, the right one a literal too.
      if (items[n - 2].place == RunItem::Constant) Materialize(n - 2);
      uint32_t first = 0;
      uint32_t second = 0;
      const int firstPlace = Place(n - 2, first);
      const int secondPlace = Place(n - 1, second);
      RunNode& node = Emit(kRunTextCompareKinds[RunPair(firstPlace == 2 ? 1 : 0, secondPlace)]);
      node.op = op;
      node.d = Reg(n - 2);
      node.a = first;
      node.b = secondPlace == 1 ? items[n - 1].length : second;
      node.imm = secondPlace == 1 ? static_cast<int32_t>(second) : 0;
      items.pop_back();
      items.back() = RunItem{};
      items.back().type = RunItem::Bool;
      return q + 1;
    }
    case Concat: {
      if (n < 2 || !Need({RunItem::Text, RunItem::Text})) {
        stop = Stop::Kinds;
        return 0;
      }
      Materialize(n - 2);
      Materialize(n - 1);
      RunNode& node = Emit(RunJoin);
      node.d = Reg(n - 2);
      items.pop_back();
      // Only a text read from a variable and joined once is that variable lengthened.
      items.back().fromVariable = items.back().fromVariable && items.back().joinNode < 0;
      items.back().joinNode = static_cast<int32_t>(s.nodes.size() - 1);
      return q + 1;
    }
    case StrLength: {
      if (n < 1 || !Need({RunItem::Text})) {
        stop = Stop::Kinds;
        return 0;
      }
      Materialize(n - 1);
      RunNode& node = Emit(RunLength);
      node.d = Reg(n - 1);
      items.back() = RunItem{};
      items.back().type = RunItem::Int;
      return q + 1;
    }
    case ArrayLength: {
      // The length of a whole array the run names; any other reference is the handler's.
      if (n < 1 || items.back().type != RunItem::ArrayReference) {
        stop = Stop::Kinds;
        return 0;
      }
      const RunItem array = items.back();
      RunNode& node = Emit(RunArrayLength);
      node.op = array.op;
      node.a = array.variable;
      node.d = Reg(n - 1);
      items.back() = RunItem{};
      items.back().type = RunItem::Int;
      return q + 1;
    }
    case Not:
    case IsZero: {
      if (!Need({op == Not ? RunItem::Bool : RunItem::Int})) {
        stop = Stop::Kinds;
        return 0;
      }
      const size_t m = items.size();
      const bool local = op == Not && items[m - 1].place == RunItem::Local;
      const uint16_t index = items[m - 1].index;
      if (local) {
        ReadsLocal(index);
      } else {
        Materialize(m - 1);
      }
      RunNode& node = Emit(local ? RunNotLocal : op == Not ? RunNot : RunIsZero);
      node.d = Reg(m - 1);
      node.a = local ? LocalOffset(index) : Reg(m - 1);
      items.back() = RunItem{};
      items.back().type = RunItem::Bool;
      return q + 1;
    }
    case AssignInt:
    case AssignBool:
      return Assignment(q, stop);
    case AssignString:
      return TextAssignment(q, stop);
    case vrb::Drop:
      if (n > 0) {
        // A value whose read is still to come is read before it goes: the read of a local or of an
        // element reference's element stops the program on a value of the wrong kind, as the
        // opcode that pushed it would have.
        if (ReadIsPending(items.back())) Materialize(n - 1);
        items.pop_back();
      } else if (!Need({RunItem::TakenAny})) {
        return 0;
      } else {
        // The taken value goes as the Take node pops it.
        items.pop_back();
      }
      return q + 1;
    case JumpIfTrue:
    case JumpIfFalse:
      return ConditionalJump(q, stop);
    case vrb::Jump:
      return Jump(q, stop);
    default:
      return 0;
  }
}

void RunCompiler::Finish(uint8_t last, uint32_t target) {
  // Every value is read into its register before the first push: a read that stops the run must
  // find nothing pushed. A text register may still hold its local's own text object, which lies
  // in the value stack: the pushes do not move the stack, for the run loop makes room for the
  // run's depth before the run starts (and the stack checks trap a use after a move). A local's
  // value pushed as it is needs no read: its push copies it, whatever it holds.
  for (size_t k = 0; k < s.items.size(); ++k) {
    const RunItem& item = s.items[k];
    if (item.anyKind && item.place == RunItem::Local) {
      ReadsLocal(item.index);
    } else if (ReadIsPending(item)) {
      Materialize(k);
    }
  }
  for (size_t k = 0; k < s.items.size(); ++k) {
    const RunItem item = s.items[k];
    if (item.anyKind && item.place == RunItem::Local) {
      RunNode& node = Emit(RunPushLocal);
      node.a = LocalOffset(item.index);
      continue;
    }
    uint8_t kind;
    switch (item.type) {
      case RunItem::Int: kind = RunPushInt; break;
      case RunItem::Bool: kind = RunPushBool; break;
      case RunItem::Text: kind = RunPushText; break;
      case RunItem::ElementReference: kind = RunPushElementReference; break;
      default: kind = RunPushReference; break;
    }
    // Ints in a row are pushed by one node.
    if (kind == RunPushInt && k > 0 && s.items[k - 1].type == RunItem::Int && s.nodes.back().kind == RunPushInt) {
      ++s.nodes.back().x;
      continue;
    }
    RunNode& node = Emit(kind);
    node.d = Reg(k);
    node.op = item.op;
    node.a = item.variable;
    node.x = 1;
    // A plain or whole-array reference's word, as its opcode makes it.
    if (kind == RunPushReference) node.imm = static_cast<int32_t>(FormReference(item.op, static_cast<int16_t>(item.variable)).word);
  }
  // A call pushes the ints in a row at the top of its values itself (its arguments, mostly).
  uint8_t pushFrom = 0;
  uint32_t pushes = 0;
  if (last == RunCall && !s.items.empty() && s.items.back().type == RunItem::Int && s.nodes.back().kind == RunPushInt) {
    pushFrom = s.nodes.back().d;
    pushes = s.nodes.back().x;
    s.nodes.pop_back();
  }
  RunNode& node = Emit(last);
  node.target = target;
  node.x = static_cast<uint8_t>(s.opcodes);
  node.d = pushFrom;
  node.b = pushes;
  if (last == RunCall) node.imm = static_cast<int32_t>(Le32(m_code + target + 1));
}

uint32_t RunCompiler::Compile() {
  bool made = CompileNodes();
  if (made && s.intLocals != 0) {
    // The look at each int local as the run starts costs about as much as a few reads that look:
    // a run that does not go round a loop takes it only when its nodes read those locals often
    // enough, and is otherwise compiled again with reads that look.
    const int guarded = std::popcount(s.intLocals);
    const uint32_t changing = s.boolThrough ? ~0u : s.boolLocals;
    if (!m_loops && s.guardedReads < kReadsPerGuardedLocal * (guarded + 1)) {
      m_guards = false;
      made = CompileAgain();
    } else if ((s.intLocals & changing) != 0) {
      // A local read as an int without a look must keep its kind while the run runs, for the run
      // looks only as it starts: the locals the run may write a bool into are read with a look.
      m_checkedLocals = changing;
      made = CompileAgain();
    }
  }
  return made ? Store() : kNoRun;
}

bool RunCompiler::CompileNodes() {
  s.at = m_pc;
  // Node 0 takes values from the stack when the run's first statement needs them.
  Emit(RunTake);
  State boundary = s;  // the last point between statements
  bool exited = false;
  Stop stop = Stop::Unknown;
  uint32_t q = m_pc;
  while (q < m_size) {
    if (s.items.empty()) {
      if (m_oneStatement && s.opcodes > 0) break;
      Reached(q);
      boundary = s;
      // A statement that is only a jump never stops the run: it needs no record (but the first).
      if (m_code[q] != vrb::Jump || s.statements.empty()) {
        RunStatement statement {};
        statement.node = s.statements.empty() ? 0u : static_cast<uint32_t>(s.nodes.size());
        statement.pc = q;
        statement.opcodesBefore = static_cast<uint8_t>(s.opcodes);
        s.statements.push_back(statement);
      }
    }
    if (s.opcodes == kMaxRunOpcodes) break;
    const uint8_t op = m_code[q];
    // A call, a return or a yield leaves the run, the opcode its last; a return of an int on top
    // gives it to the caller at once. The run goes on after it only where a jump inside the run
    // leads there (the rest of a function after "if c then return x end"), or at the target of a
    // jump that leads past it.
    // "return f(...)": the run's first statement returns the value a call left, taken as an int.
    if (op == vrb::Return && s.items.empty() && s.statements.size() == 1 && s.opcodes == 0) Need({RunItem::Int});
    const bool returnsInt = op == vrb::Return && s.items.size() == 1 && s.items[0].type == RunItem::Int;
    const uint32_t after = AfterOperands(m_code, m_size, q);
    if (returnsInt || (op == vrb::Call && after != 0) || op == vrb::Return || op == Yield) {
      ++s.opcodes;
      if (returnsInt) {
        // The int where it lies.
        uint32_t value = 0;
        const int place = Place(0, value);
        s.depth = std::max<size_t>(s.depth, 1);
        RunNode& node = Emit(kRunReturnIntKinds[static_cast<size_t>(place)]);
        node.b = value;
        node.x = static_cast<uint8_t>(s.opcodes);
        node.target = q;
      } else {
        Finish(op == vrb::Call ? RunCall : op == vrb::Return ? RunReturn : RunYield, q);
      }
      s.items.clear();
      q = after;
      s.at = q;
      if (Reaches(q)) continue;
      // A jump earlier in the run still waits for its target ahead ("if c then return f(...)
      // end" and the rest of the function): the run goes on there, so that the jump taken stays
      // inside the run instead of entering another one.
      if (!m_oneStatement) {
        uint32_t ahead = UINT32_MAX;
        for (const State::Skip& skip : s.skips) {
          if (skip.target > q) ahead = std::min(ahead, skip.target);
        }
        if (ahead < m_size) {
          q = ahead;
          s.at = q;
          continue;
        }
      }
      exited = true;
      break;
    }
    const uint32_t next = Opcode(q, stop);
    if (next == 0) {
      exited = stop == Stop::Ends;
      break;
    }
    ++s.opcodes;
    q = next;
    s.at = q;
    s.depth = std::max(s.depth, s.items.size());
  }
  if (!exited) {
    // The run ends where it stands, its values pushed, before an opcode it does not take or at its
    // length (a statement longer than a run goes on in the next, which takes those values); where
    // its last whole statement ended when it stopped at an opcode it takes, but not with these
    // values.
    if (stop == Stop::Kinds) s = std::move(boundary);
    if (s.opcodes == 0) return false;
    Finish(RunEnd, s.at);
  }
  return !s.statements.empty();
}

uint32_t RunCompiler::Store() {
  PlanRuns& plan = m_plan;
  for (int kind = 0; kind < RunNodeKindCount; ++kind) {
    g_guardedBodies[kind] = m_labels.guarded[kind] != m_labels.checked[kind];
  }
  RunRecord header {};
  header.header.end = s.at;
  header.header.statements = static_cast<uint32_t>(plan.statements.size());
  header.header.localsBytes = (s.localsRead + static_cast<uint32_t>(s.taken)) * static_cast<uint32_t>(sizeof(Variant)) |
                              (s.intLocals != 0 ? kRunLooksAtLocals : 0u);
  header.header.depthBytes = static_cast<uint32_t>(s.depth * sizeof(Variant));
  header.header.depth = static_cast<uint8_t>(s.depth);
  header.header.opcodes = static_cast<uint8_t>(s.opcodes);
  if (s.taken == 0) {
    // No take: the run begins at its first node of its own.
    s.nodes.erase(s.nodes.begin());
    for (RunStatement& statement : s.statements) statement.node -= statement.node > 0 ? 1 : 0;
    for (RunNode& node : s.nodes) node.skip -= node.skip != 0 ? 1 : 0;
  } else if (s.assignsTaken) {
    // Node 0 is the whole first statement.
  } else if (std::all_of(s.takenKinds, s.takenKinds + s.taken, [](uint8_t kind) { return kind == TakenInt; })) {
    s.nodes[0].kind = s.taken == 1 ? RunTakeInt : RunTakeInts;
  } else if (s.takenKinds[0] == TakenReference &&
             std::all_of(s.takenKinds + 1, s.takenKinds + s.taken, [](uint8_t kind) { return kind == TakenInt; })) {
    s.nodes[0].kind = RunTakeReferenceInts;
  }
  header.header.taken = static_cast<uint8_t>(s.taken);
  header.header.returnsTaken = s.opcodes == 1 && s.nodes.size() == 2 && s.nodes[0].kind == RunTakeInt &&
                                       s.nodes[1].kind == RunReturnIntRegister && s.nodes[1].b == kMaxTaken - 1 &&
                                       s.nodes[1].x == 1
                                   ? 1
                                   : 0;
  header.header.intLocals = s.intLocals;
  header.header.statement = m_oneStatement ? 1 : 0;
  header.header.loops = m_loops ? 1 : 0;
  std::memcpy(header.header.takenKinds, s.takenKinds, sizeof s.takenKinds);
  const uint32_t at = static_cast<uint32_t>(plan.records.size());
  plan.records.push_back(header);
  for (size_t k = 0; k < s.nodes.size(); ++k) {
    RunNode& node = s.nodes[k];
    node.label = (s.intLocals != 0 ? m_labels.guarded : m_labels.checked)[node.kind];
    g_compiledKinds[node.kind] = true;
    if (s.intLocals != 0) g_compiledGuarded[node.kind] = true;
    RunRecord record {};
    record.node = node;
    plan.records.push_back(record);
  }
  s.statements.back().last = 1;
  plan.statements.insert(plan.statements.end(), s.statements.begin(), s.statements.end());
  return at;
}

}  // namespace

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
  const uint32_t size = static_cast<uint32_t>(owner->size());
  Plan plan;
  plan.code = owner;
  plan.address = owner.get();
  plan.handlerOnly = g_handlerOnly;
  // Every entry starts as StepHandler (0).
  plan.storage = std::make_unique<uint8_t[]>(sizeof(PlanRuns*) + size + 1u);
  plan.runs = std::make_unique<PlanRuns>();
  PlanRuns* runs = plan.runs.get();
  std::memcpy(plan.storage.get(), &runs, sizeof(runs));
  uint8_t* steps = plan.storage.get() + sizeof(PlanRuns*);
  runs->steps = steps;
  if (!g_handlerOnly) std::memset(steps, StepRunCandidate, size);
  plans.push_back(std::move(plan));
  return plans.back().Steps();
}

void CompileRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& plan, const RunLabels& labels, int depth) {
  plan.steps[pc] = StepHandler;
  if (plan.records.size() >= RunNodeBound(size)) return;
  const uint32_t at = RunCompiler(code, size, pc, false, plan, labels, depth).Compile();
  if (at == kNoRun) return;
  if (plan.runAt.empty()) plan.runAt.resize(size + 1u);
  plan.runAt[pc] = at;
  plan.steps[pc] = StepRun;
}

uint32_t StatementRunAt(const uint8_t* code, uint32_t size, uint32_t pc, PlanRuns& plan, const RunLabels& labels) {
  if (plan.statementRunAt.empty()) plan.statementRunAt.resize(size + 1u);
  uint32_t& at = plan.statementRunAt[pc];
  if (at == 0) at = plan.records.size() >= RunNodeBound(size) ? kNoRun : RunCompiler(code, size, pc, true, plan, labels, 1).Compile();
  return at;
}

void DropRun(PlanRuns& plan, uint32_t pc) { plan.steps[pc] = StepHandler; }

void SetHandlerOnlyPlans(bool on) { g_handlerOnly = on; }

uint64_t g_opcodesThroughHandlers = 0;

uint64_t OpcodesThroughHandlers() { return g_opcodesThroughHandlers; }

std::vector<std::string> RunKindsNeverCompiled() {
  static const char* const kNames[RunNodeKindCount] = {
#define QOR_RUN_NAME(name) #name,
#define QOR_RUN_NAME_BINARY(name, left, right) #name #left #right,
      QOR_RUN_ALL_KINDS(QOR_RUN_NAME, QOR_RUN_NAME_BINARY)
#undef QOR_RUN_NAME_BINARY
#undef QOR_RUN_NAME
  };
  std::vector<std::string> never;
  for (int kind = 0; kind < RunNodeKindCount; ++kind) {
    if (!g_compiledKinds[kind]) never.push_back(kNames[kind]);
  }
  // A kind with a body of its own for runs that look at their int locals as they start, never
  // compiled into such a run: "Guarded" and its name.
  for (int kind = 0; kind < RunNodeKindCount; ++kind) {
    if (g_guardedBodies[kind] && !g_compiledGuarded[kind]) never.push_back(std::string("Guarded") + kNames[kind]);
  }
  return never;
}

}  // namespace vrb
