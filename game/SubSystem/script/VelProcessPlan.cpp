#include "game/SubSystem/script/VelProcessPlan.h"

#include <boost/weak_ptr.hpp>
#include <cstring>
#include <memory>
#include <vector>

#include "game/Core/ProcessState.h"
#include "game/SubSystem/script/StackOps.h"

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
      return op == StringRef + kGlobalScope || op == StringRef + kLocalScope ? StepStringRef : StepReference;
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

struct Plan {
  boost::weak_ptr<const ByteArray> code;
  const ByteArray* address = nullptr;
  bool handlerOnly = false;
  std::unique_ptr<uint8_t[]> steps;
};

std::vector<Plan>& Plans() {
  static std::vector<Plan> plans;
  return plans;
}

bool g_handlerOnly = false;

// Plans already made stay: frames of live processes may point at them, and each is found only
// in its own mode.
void ResetPlanMode() { g_handlerOnly = false; }
const Qor::ProcessStateEntry kPlanModeEntry{"interpreter plan mode", &ResetPlanMode};

}  // namespace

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
      if (plans[i].address == owner.get() && plans[i].handlerOnly == g_handlerOnly) return plans[i].steps.get();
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
  plan.steps = std::make_unique<uint8_t[]>(size + 1u);
  if (!g_handlerOnly) {
    for (uint32_t pc = 0; pc < size; ++pc) plan.steps[pc] = PlanStep(code.data(), size, pc);
  }
  plans.push_back(std::move(plan));
  return plans.back().steps.get();
}

void SetHandlerOnlyPlans(bool on) { g_handlerOnly = on; }

}  // namespace vrb
