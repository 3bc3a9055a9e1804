// Integer and boolean operators, shifts and the random number. Integer results wrap around in
// 32 bits; every operation that C++ leaves undefined (overflow, INT_MIN / -1, large shifts,
// out-of-range float conversions) has a defined result here.
#include <climits>
#include <cmath>

#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/Opcodes.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/vm/StackOps.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// Arithmetic goes through unsigned values, where wrap-around is defined: Add(INT_MAX, 1) computes
// 0x80000000, which converts back to INT_MIN.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// Two plain ints on top (the usual case) are combined in place.
template <int32_t (*F)(int32_t, int32_t)>
OpResult IntBinary(CVelProcess& p, uint8_t) {
  ValueStack& stack = p.GetStack();
  const size_t n = stack.size();
  if (n >= 2) {
    // Fast path: when both top entries are plain ints, the result overwrites the lower entry in
    // place and only the top is popped.
    int32_t* a = stack[n - 2].IfInt();
    const int32_t* b = stack[n - 1].IfInt();
    if (a != nullptr && b != nullptr) {
      *a = F(*a, *b);
      stack.pop_back();
      return OpResult::Continue;
    }
  }
  // The general path pops b first because it is on top, then a; that order matters for Sub, Div,
  // Mod, Pow and the shifts.
  const int32_t b = p.GetIntByStack();
  const int32_t a = p.GetIntByStack();
  p.PushInt(F(a, b));
  return OpResult::Continue;
}

template <bool (*F)(int32_t, int32_t)>
OpResult IntCompare(CVelProcess& p, uint8_t) {
  ValueStack& stack = p.GetStack();
  const size_t n = stack.size();
  if (n >= 2) {
    const int32_t* a = stack[n - 2].IfInt();
    const int32_t* b = stack[n - 1].IfInt();
    if (a != nullptr && b != nullptr) {
      const bool result = F(*a, *b);
      // Both are ints, which go without a release: the bool takes their place.
      stack.pop_back();
      stack.pop_back();
      stack.emplace_back(std::in_place_index<2>, result);
      return OpResult::Continue;
    }
  }
  const int32_t b = p.GetIntByStack();
  const int32_t a = p.GetIntByStack();
  p.PushBool(F(a, b));
  return OpResult::Continue;
}

template <bool (*F)(bool, bool)>
OpResult BoolBinary(CVelProcess& p, uint8_t) {
  // Bool operators have no fast path; both operands go through GetBoolByStack, the top one first.
  const bool b = p.GetBoolByStack();
  const bool a = p.GetBoolByStack();
  p.PushBool(F(a, b));
  return OpResult::Continue;
}

int32_t Add(int32_t a, int32_t b) { return S(U(a) + U(b)); }
int32_t Mul(int32_t a, int32_t b) { return S(U(a) * U(b)); }
int32_t Sub(int32_t a, int32_t b) { return S(U(a) - U(b)); }
int32_t And(int32_t a, int32_t b) { return a & b; }
int32_t Or(int32_t a, int32_t b) { return a | b; }
int32_t Xor(int32_t a, int32_t b) { return a ^ b; }
// The shift count is masked to 0-31, so Shl(1, 33) shifts by 1 and gives 2, and a count of -1
// shifts by 31.
int32_t Shl(int32_t a, int32_t b) { return S(U(a) << (U(b) & 31u)); }
int32_t Sar(int32_t a, int32_t b) { return a >> (U(b) & 31u); }

}  // namespace

// Computed in single precision and truncated toward zero; a result outside the int range (NaN
// included) gives INT_MIN.
int32_t ScriptPower(int32_t a, int32_t b) {
  // For example, ScriptPower(2, 31) gives 2147483648.0f, which fails the range test and yields
  // INT_MIN, while ScriptPower(2, -1) is 0.5 and truncates to 0.
  const float r = std::pow(static_cast<float>(a), static_cast<float>(b));
  // The test is written as a negated range so that NaN, which fails every comparison, also ends up
  // as INT_MIN.
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT_MIN;
  return static_cast<int32_t>(r);
}

namespace {

bool Eq(int32_t a, int32_t b) { return a == b; }
bool Ne(int32_t a, int32_t b) { return a != b; }
bool Gt(int32_t a, int32_t b) { return a > b; }
bool Ge(int32_t a, int32_t b) { return a >= b; }
bool Lt(int32_t a, int32_t b) { return a < b; }
bool Le(int32_t a, int32_t b) { return a <= b; }

bool BoolEq(bool a, bool b) { return a == b; }
bool BoolNe(bool a, bool b) { return a != b; }
bool BoolAnd(bool a, bool b) { return a && b; }
bool BoolOr(bool a, bool b) { return a || b; }

OpResult IsZero(CVelProcess& p, uint8_t) {
  p.PushBool(p.GetIntByStack() == 0);
  return OpResult::Continue;
}

OpResult Not(CVelProcess& p, uint8_t) {
  p.PushBool(!p.GetBoolByStack());
  return OpResult::Continue;
}

// n > 0: [0, n-1]; n < 0: [n+1, 0]; 0 gives 0.
OpResult Random(CVelProcess& p, uint8_t) {
  const int32_t n = p.GetIntByStack();
  int32_t result = 0;
  CScriptManager* manager = CScriptManager::GetSingleton();
  // Without a script manager the result is 0, as it is for n = 0.
  if (manager != nullptr && n != 0) {
    // For negative n the lower bound n+1 is computed unsigned, so n = -3 asks for [-2, 0] and n =
    // INT_MIN gives INT_MIN+1 without overflow.
    result = n > 0 ? manager->GetRandom().GetInt(0, n - 1) : manager->GetRandom().GetInt(S(U(n) + 1u), 0);
  }
  p.PushInt(result);
  return OpResult::Continue;
}

}  // namespace

void RegisterArithmeticOps(OpHandler* table) {
  // Entries are placed by vrb opcode value; an opcode not set by any family keeps SkipOp.
  table[vrb::Add] = &IntBinary<Add>;
  table[vrb::Mul] = &IntBinary<Mul>;
  table[vrb::Sub] = &IntBinary<Sub>;
  table[vrb::Div] = &IntBinary<ScriptDivide>;
  table[vrb::And] = &IntBinary<And>;
  table[vrb::Or] = &IntBinary<Or>;
  table[vrb::Xor] = &IntBinary<Xor>;
  table[vrb::IsZero] = &IsZero;
  table[vrb::Mod] = &IntBinary<ScriptRemainder>;
  table[vrb::Pow] = &IntBinary<ScriptPower>;
  table[vrb::Eq] = &IntCompare<Eq>;
  table[vrb::Ne] = &IntCompare<Ne>;
  table[vrb::Gt] = &IntCompare<Gt>;
  table[vrb::Ge] = &IntCompare<Ge>;
  table[vrb::Lt] = &IntCompare<Lt>;
  table[vrb::Le] = &IntCompare<Le>;
  table[vrb::BoolEq] = &BoolBinary<BoolEq>;
  table[vrb::BoolNe] = &BoolBinary<BoolNe>;
  table[vrb::BoolAnd] = &BoolBinary<BoolAnd>;
  table[vrb::BoolOr] = &BoolBinary<BoolOr>;
  table[vrb::Not] = &Not;
  table[vrb::Shl] = &IntBinary<Shl>;
  table[vrb::Sar] = &IntBinary<Sar>;
  table[vrb::Random] = &Random;
}
