#include "game/SubSystem/script/VelProcessPlan.h"

#include <boost/weak_ptr.hpp>
#include <memory>
#include <vector>

#include "game/Core/ProcessState.h"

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

bool IsIntOperator(uint8_t op) {
  return op == Add || op == Mul || op == Sub || op == And || op == Or || op == Xor;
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
  return StepLocalInt;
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
  switch (op) {
    case PushU8:
    case PushU16:
    case PushU32: {
      int32_t ignored = 0;
      return ConstantAt(code, size, pc, ignored) != 0 ? StepConstant : StepHandler;
    }
    case PushTrue:
    case PushFalse:
      return StepBool;
    case kLocalIntValue:
      if (left < 3) return StepHandler;
      return LocalCompare(code, size, pc);
    case kGlobalIntValue:
      return left >= 3 ? StepGlobalInt : StepHandler;
    case kLocalIntRef:
    case kGlobalIntRef:
      if (left < 3) return StepHandler;
      return IntUpdate(code, size, pc);
    case Add:
    case Mul:
    case Sub:
    case And:
    case Or:
    case Xor:
      return StepIntOperator;
    case Eq:
    case Ne:
    case Gt:
    case Ge:
    case Lt:
    case vrb::Le:
      return StepComparison;
    case AssignInt:
      return StepAssignInt;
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
    case StringRef + kGlobalScope:
    case StringRef + kLocalScope:
      return StepStringRef;
    default:
      return StepHandler;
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
