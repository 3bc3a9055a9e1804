// The run loop's own steps (sequences run as one step, the call memo, the int return) against the
// plain route, where every opcode goes to its handler: each script runs both ways from the same
// start, and the variables, every live process's record and pcs, the log and the halt must come
// out the same.
#include <array>
#include <climits>
#include <functional>
#include <tuple>

#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/vm/VelProcessPlan.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ProgramWatch.h"
#include "tests/support/ScriptOutcome.h"

using namespace QorTest;

namespace {

struct Case {
  const char* name;
  std::function<void(VrbScript& global, std::vector<VrbScript>& maps)> write;
  int ticks = 1;
  bool quitting = false;        // the program is closing: every tick gives up at its first quit check
  int mapChangeAfterTick = -1;  // loads map script 2 after this tick
  uint32_t entry = GlobalFn(0);
};

class FastRoute : public ScriptTestBed {
protected:
  ScriptOutcome Play(const Case& c, bool handlerOnly) {
    // Once a tick has run away, the test has failed; every further one could take as long.
    if (ranAway) return {};
    // A fresh world for each route: log, manager, tasks.
    FreshWorld(handlerOnly);

    VrbScript global;
    std::vector<VrbScript> maps;
    c.write(global, maps);
    for (size_t i = 0; i < maps.size(); ++i) WriteScript("000" + std::to_string(i + 1) + ".vrb", maps[i]);
    LoadGlobal(global);
    manager->GetRandom().Seed(1);
    if (!maps.empty()) manager->LoadMapScript(1);

    Qor::CManualResetEvent quit;
    if (c.quitting) quit.Set();
    Qor::CQuitWatch watch(&quit);
    TickWatch runaway(quit);
    const char* const route = handlerOnly ? "handlers'" : "runs'";
    NoteRunning("\nFastRoute case " + std::string(c.name) + " was running on the " + route + " route.\n");
    Start(c.entry);
    for (int tick = 0; tick < c.ticks; ++tick) {
      if (!runaway.Tick([this] { Frame(); })) {
        ADD_FAILURE() << c.name << ": tick " << tick + 1 << " on the " << route << " route ran past "
                      << TickWatch::kGiveUpAfter.count() << " s and was given up at a quit check";
        ranAway = true;
        break;
      }
      if (tick == c.mapChangeAfterTick) manager->LoadMapScript(2);
    }
    NoteNothingRunning();

    return CaptureOutcome(*manager, Log());
  }

  // The case on the handlers' route, then on the runs': check looks at the state each leaves (the
  // routes share much of their code, so the outcome of each is checked, not only their match).
  void PlayBothRoutes(const Case& c, const std::function<void()>& check) {
    const ScriptOutcome plain = Play(c, true);
    if (ranAway) return;
    {
      SCOPED_TRACE("handlers' route");
      check();
    }
    const ScriptOutcome fast = Play(c, false);
    if (ranAway) return;
    {
      SCOPED_TRACE("runs' route");
      check();
    }
    EXPECT_EQ(fast.globals, plain.globals);
    EXPECT_EQ(fast.maps, plain.maps);
    EXPECT_EQ(fast.processes, plain.processes);
    EXPECT_EQ(fast.log, plain.log);
    EXPECT_EQ(fast.halted, plain.halted);
  }

  bool ranAway = false;  // a tick of a case did not end and was given up
};

// g0 = F(depth, t) and g1 = G(t, depth, t) with t a text local: F(n, t) recurses on F(n - 1, t)
// down to the length of t, G(t, n, u) on G(t, n - 1, u) down to the two texts' lengths.
void TextRecursion(VrbScript& s, int32_t depth) {
  s.Counts(2, 0, 0);
  auto& main = s.Function(0, 1);
  main.Op(vrb::DeclString).I16(0).Var(vrb::StringRef, VScope::Local, 0).Str("text").Op(vrb::AssignString);
  main.Var(vrb::IntRef, VScope::Global, 0).Int(depth).Var(vrb::StringValue, VScope::Local, 0).Call(GlobalFn(1))
      .Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::StringValue, VScope::Local, 0).Int(depth)
      .Var(vrb::StringValue, VScope::Local, 0).Call(GlobalFn(2)).Op(vrb::AssignInt).Yield();
  auto& f = s.Function(2, 0, true);
  f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "deeper");
  f.Var(vrb::StringValue, VScope::Local, 1).Op(vrb::StrLength).Return();
  f.Label("deeper").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Sub)
      .Var(vrb::StringValue, VScope::Local, 1).Call(GlobalFn(1)).Return();
  auto& g = s.Function(3, 0, true);
  g.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "deeper");
  g.Var(vrb::StringValue, VScope::Local, 0).Op(vrb::StrLength).Var(vrb::StringValue, VScope::Local, 2)
      .Op(vrb::StrLength).Op(vrb::Add).Return();
  g.Label("deeper").Var(vrb::StringValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8)
      .U8(1).Op(vrb::Sub).Var(vrb::StringValue, VScope::Local, 2).Call(GlobalFn(2)).Return();
}

// Calls that carry an array: g0 = sum(a, 0, 20), a local array of a[i] = 3 * i, sum adding up its
// elements lo to hi - 1 by halves; g1 = last(a, 30), which is a[5] returned straight from 30 calls
// (each "return last(a, n - 1)"), its first parameter the array.
void ArrayRecursion(VrbScript& s) {
  s.Counts(2, 0, 0);
  auto& main = s.Function(0, 2);
  main.Op(vrb::DeclIntArray).I16(0).Var(vrb::IntRef, VScope::Local, 1).Op(vrb::PushU8).U8(0).Op(vrb::AssignInt);
  main.Label("fill").Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(20).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "filled");
  main.Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntElementRef, VScope::Local, 0)
      .Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(3).Op(vrb::Mul).Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(1).Op(vrb::Add)
      .Op(vrb::AssignInt).JumpTo(vrb::Jump, "fill");
  main.Label("filled").Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 0)
      .Op(vrb::PushU8).U8(0).Op(vrb::PushU8).U8(20).Call(GlobalFn(1)).Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(30)
      .Call(GlobalFn(2)).Op(vrb::AssignInt).Yield();
  auto& sum = s.Function(3, 1, true);
  sum.Var(vrb::IntValue, VScope::Local, 2).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Sub).Op(vrb::PushU8).U8(2)
      .Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "split");
  sum.Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntElement, VScope::Local, 0).Return();
  sum.Label("split").Var(vrb::IntRef, VScope::Local, 3).Var(vrb::IntValue, VScope::Local, 1)
      .Var(vrb::IntValue, VScope::Local, 2).Op(vrb::Add).Op(vrb::PushU8).U8(2).Op(vrb::Div).Op(vrb::AssignInt);
  sum.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 3)
      .Call(GlobalFn(1));
  sum.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 3).Var(vrb::IntValue, VScope::Local, 2)
      .Call(GlobalFn(1)).Op(vrb::Add).Return();
  auto& last = s.Function(2, 0, true);
  last.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "deeper");
  last.Op(vrb::PushU8).U8(5).Var(vrb::IntElement, VScope::Local, 0).Return();
  last.Label("deeper").Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8)
      .U8(1).Op(vrb::Sub).Call(GlobalFn(2)).Return();
}

// "x = x + or - k" with the constant's width chosen by its value.
void Update(VrbFunction& f, VScope scope, int16_t i, uint8_t op, uint32_t k) {
  f.Var(vrb::IntRef, scope, i).Var(vrb::IntValue, scope, i);
  if (k < 256) {
    f.Op(vrb::PushU8).U8(static_cast<uint8_t>(k));
  } else if (k < 65536) {
    f.Op(vrb::PushU16).I16(static_cast<int16_t>(k));
  } else {
    f.Op(vrb::PushU32).U32(k);
  }
  f.Op(op).Op(vrb::AssignInt);
}

void Assign(VrbFunction& f, VScope scope, int16_t i, int32_t v) { f.Var(vrb::IntRef, scope, i).Int(v).Op(vrb::AssignInt); }

// "a[e] = a[e] + or - k".
void Element(VrbFunction& f, VScope scope, int16_t array, int32_t e, int32_t k, uint8_t op) {
  f.Int(e).Var(vrb::IntElementRef, scope, array).Int(e).Var(vrb::IntElementRef, scope, array).Int(k).Op(op)
      .Op(vrb::AssignInt);
}

// "t = a .. b" on string variables.
void Concat(VrbFunction& f, VScope ts, int16_t t, VScope as, int16_t a, VScope bs, int16_t b) {
  f.Var(vrb::StringRef, ts, t).Var(vrb::StringValue, as, a).Var(vrb::StringValue, bs, b).Op(vrb::Concat)
      .Op(vrb::AssignString);
}

// A loop body with one of each sequence, in a function with 3 locals (local 2 a string) and
// global int array 0, global string 0.
void EverySequence(VrbFunction& f) {
  f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU16).I16(300).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "out");
  Update(f, VScope::Local, 1, vrb::Add, 7);
  Element(f, VScope::Global, 0, 1, 3, vrb::Sub);
  Concat(f, VScope::Local, 2, VScope::Global, 0, VScope::Global, 0);
  f.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(5).Op(vrb::Xor).Op(vrb::Drop);
  f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::AssignInt);
  // Literals and locals as operands, element values and references, a string compared.
  f.Var(vrb::StringRef, VScope::Local, 2).Var(vrb::StringValue, VScope::Local, 2).Str("ab").Op(vrb::Concat)
      .Op(vrb::AssignString);
  f.Var(vrb::StringValue, VScope::Local, 2).Str("ab").Op(vrb::StrGt).JumpTo(vrb::JumpIfFalse, "skip");
  f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::And).Var(vrb::IntElementRef, VScope::Global, 0)
      .Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(3).Op(vrb::Mod).Op(vrb::AssignInt);
  f.Label("skip").Op(vrb::PushU8).U8(2).Var(vrb::IntElement, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 0)
      .Op(vrb::Div).Op(vrb::Drop);
  Update(f, VScope::Local, 0, vrb::Add, 1);
}

// "x = k + x": the constant first keeps it out of the fused update step, so that an expression
// run takes it.
void AddTo(VrbFunction& f, VScope scope, int16_t i, int32_t k) {
  f.Var(vrb::IntRef, scope, i).Int(k).Var(vrb::IntValue, scope, i).Op(vrb::Add).Op(vrb::AssignInt);
}

// Two statements that an expression run takes (a count, a comparison it does not leave at),
// then one that reads local 0, declared by decl, as an int: the run stops at that statement, and
// the count must be made once.
void StopsAtItsThirdStatement(VrbScript& s, uint8_t decl) {
  s.Counts(3, 0, 0);
  auto& f = s.Function(0, 2);
  f.Op(decl).I16(0);
  AddTo(f, VScope::Global, 0, 3);
  f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(3).Op(vrb::Ne).JumpTo(vrb::JumpIfTrue, "end");
  f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Add)
      .Op(vrb::AssignInt);
  AddTo(f, VScope::Global, 2, 1);
  f.Label("end").Yield();
}

// "a[e] = 7 + global 0" and "b[e] = global 0 > 3" on the int and bool arrays of a scope.
void ElementAssignments(VrbFunction& f, VScope scope, int16_t ints, int16_t bools, int32_t e) {
  f.Int(e).Var(vrb::IntElementRef, scope, ints).Op(vrb::PushU8).U8(7).Var(vrb::IntValue, VScope::Global, 0)
      .Op(vrb::Add).Op(vrb::AssignInt);
  f.Int(e).Var(vrb::BoolElementRef, scope, bools).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(3)
      .Op(vrb::Gt).Op(vrb::AssignBool);
}

// A loop whose body has an "if"/"else", a bool flipped each time round and a "break" every 16th
// time round (which counts and goes on); forever, or while local 0 < 200 and then a yield.
// Locals: 0, 1 ints, 2 a bool; globals 0-2.
void IfElseLoop(VrbScript& s, bool forever) {
  s.Counts(3, 0, 0);
  auto& f = s.Function(0, 3);
  f.Op(vrb::DeclBool).I16(2);
  f.Label("top");
  if (!forever) {
    f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(200).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "done");
  }
  f.Var(vrb::BoolRef, VScope::Local, 2).Var(vrb::BoolValue, VScope::Local, 2).Op(vrb::Not).Op(vrb::AssignBool);
  f.Var(vrb::BoolValue, VScope::Local, 2).JumpTo(vrb::JumpIfFalse, "else");
  AddTo(f, VScope::Global, 0, 3);
  f.JumpTo(vrb::Jump, "endif");
  f.Label("else");
  Update(f, VScope::Local, 1, vrb::Add, 5);
  Update(f, VScope::Global, 1, vrb::Sub, 1);
  f.Label("endif");
  f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(15).Op(vrb::And).Op(vrb::PushU8).U8(15).Op(vrb::Eq)
      .JumpTo(vrb::JumpIfTrue, "break");
  Update(f, VScope::Local, 0, vrb::Add, 1);
  f.JumpTo(vrb::Jump, "top");
  f.Label("break");
  AddTo(f, VScope::Global, 2, 1);
  Update(f, VScope::Local, 0, vrb::Add, 1);
  f.JumpTo(vrb::Jump, "top");
  f.Label("done").Yield();
}

// A counted loop (local 0) whose body adds one to global 0 and, in its fourth round, assigns
// local 1 a bool; the loop's last statement steps local 1 ("x = x + 1"). Or local 1 is declared a
// text before the loop, which the step meets in the first round.
void StepOnALocalOfAnotherKind(VrbScript& s, bool text) {
  s.Counts(1, 0, 0);
  auto& f = s.Function(0, 2);
  if (text) f.Op(vrb::DeclString).I16(1);
  f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(10).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "end");
  AddTo(f, VScope::Global, 0, 1);
  if (!text) {
    f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::Ne).JumpTo(vrb::JumpIfTrue, "step");
    f.Var(vrb::BoolRef, VScope::Local, 1).Bool(true).Op(vrb::AssignBool);
  }
  f.Label("step");
  Update(f, VScope::Local, 0, vrb::Add, 1);
  Update(f, VScope::Local, 1, vrb::Add, 1);
  f.JumpTo(vrb::Jump, "top");
  f.Label("end").Yield();
}

// A counted loop (local 0), which a run goes round looking at its int locals as it starts, gives
// its int local 1 a bool from a call in its fifth round: "v = f(i)" with f's bool result (i > 3),
// or "v = f(i) > 3" with f's int result (i). The run after the call writes the bool through the
// reference it takes; the sums after it (locals 2 and 3) read v often enough that the run would
// read its int locals without a look, having looked as it started. The sums meet the bool and
// halt.
void BoolFromACallIntoAnIntLocal(VrbScript& s, bool compared) {
  s.Counts(2, 0, 0);
  auto& f = s.Function(0, 4);
  Assign(f, VScope::Local, 1, 2);
  f.Label("top")
      .Var(vrb::IntValue, VScope::Local, 0)
      .Op(vrb::PushU8)
      .U8(10)
      .Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "end");
  f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(4).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "sums");
  f.Var(vrb::BoolRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(1));
  if (compared) f.Op(vrb::PushU8).U8(3).Op(vrb::Gt);
  f.Op(vrb::AssignBool);
  f.Label("sums");
  for (int k = 0; k < 6; ++k) {
    f.Var(vrb::IntRef, VScope::Local, 2)
        .Var(vrb::IntValue, VScope::Local, 2)
        .Var(vrb::IntValue, VScope::Local, 1)
        .Op(vrb::Add)
        .Op(vrb::AssignInt);
    f.Var(vrb::IntRef, VScope::Local, 3)
        .Var(vrb::IntValue, VScope::Local, 3)
        .Var(vrb::IntValue, VScope::Local, 2)
        .Op(vrb::Add)
        .Op(vrb::AssignInt);
  }
  Update(f, VScope::Local, 0, vrb::Add, 1);
  f.JumpTo(vrb::Jump, "top");
  f.Label("end").Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 2).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 3).Op(vrb::AssignInt).Yield();
  auto& callee = s.Function(1, 0, true);
  callee.Var(vrb::IntValue, VScope::Local, 0);
  if (!compared) callee.Op(vrb::PushU8).U8(3).Op(vrb::Gt);
  callee.Return();
}

// g0 = tak(x, y, z) for a few starts, counting in g1 the calls that go no deeper: the condition's
// jump past the calls of the "then" part lands on the count and "return z" after the run has
// left at its first call, and z is a text in the last start (the return stops there).
void TakRecursion(VrbScript& s) {
  s.Counts(2, 0, 0);
  auto& main = s.Function(0, 0);
  for (const auto& [x, y, z] : {std::tuple{9, 6, 2}, std::tuple{7, 3, 1}}) {
    main.Var(vrb::IntRef, VScope::Global, 0).Int(x).Int(y).Int(z).Call(GlobalFn(1)).Op(vrb::AssignInt);
  }
  main.Var(vrb::IntRef, VScope::Global, 0).Int(1).Int(3).Str("z").Call(GlobalFn(1)).Op(vrb::AssignInt).Yield();
  auto& tak = s.Function(3, 0, true);
  tak.Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "done");
  for (const auto& [a, b, c] : {std::tuple{0, 1, 2}, std::tuple{1, 2, 0}, std::tuple{2, 0, 1}}) {
    tak.Var(vrb::IntValue, VScope::Local, static_cast<int16_t>(a)).Op(vrb::PushU8).U8(1).Op(vrb::Sub)
        .Var(vrb::IntValue, VScope::Local, static_cast<int16_t>(b))
        .Var(vrb::IntValue, VScope::Local, static_cast<int16_t>(c)).Call(GlobalFn(1));
  }
  tak.Call(GlobalFn(1)).Return();
  tak.Label("done");
  AddTo(tak, VScope::Global, 1, 1);
  tak.Var(vrb::IntValue, VScope::Local, 2).Return();
}

// "return f(...)" in chains: g0 = W(262, 1) where W(a, b) returns W(a - 1, b * 3 + a) at once down
// to b (15 opcodes a level down, one back up: the first quit check falls among its returns); g1 = P(12)
// where P(n) is P(n - 1) + 1 down to W(5, 2), returned at once, so that a chain of returns at once
// meets a caller that adds to the result; V(n), which returns no value, ends with "return W(n, 3)",
// which hands no int on (called twice: its run is there the second time).
void ReturnedAtOnce(VrbScript& s) {
  s.Counts(3, 0, 0);
  auto& main = s.Function(0, 0);
  main.Var(vrb::IntRef, VScope::Global, 0).Int(262).Int(1).Call(GlobalFn(1)).Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Global, 1).Int(12).Call(GlobalFn(2)).Op(vrb::AssignInt);
  main.Int(7).Call(GlobalFn(3)).Int(9).Call(GlobalFn(3));
  AddTo(main, VScope::Global, 2, 1);
  main.Yield();
  auto& w = s.Function(2, 0, true);
  w.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "on");
  w.Var(vrb::IntValue, VScope::Local, 1).Return();
  w.Label("on");
  w.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Sub);
  w.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(3).Op(vrb::Mul).Var(vrb::IntValue, VScope::Local, 0)
      .Op(vrb::Add).Int(1009).Op(vrb::Mod);
  w.Call(GlobalFn(1)).Return();
  auto& p = s.Function(1, 0, true);
  p.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "on");
  p.Op(vrb::PushU8).U8(5).Op(vrb::PushU8).U8(2).Call(GlobalFn(1)).Return();
  p.Label("on");
  p.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Sub).Call(GlobalFn(2)).Op(vrb::PushU8).U8(1)
      .Op(vrb::Add).Return();
  auto& v = s.Function(1, 0);
  AddTo(v, VScope::Global, 2, 10);
  v.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Call(GlobalFn(1)).Return();
}

// A loop calling ten functions in turn, 1 and 9 sharing the low bits of their ids, with one, two
// and three parameters and locals of their own: g0 = F9(F1(g0), i), g1 = F2(F3(i), F4(i), g1),
// g2 += F5(i) .. F8(i) + F10(i).
void CallsInTurn(VrbScript& s) {
  s.Counts(3, 0, 0);
  auto& main = s.Function(0, 1);
  main.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(30).Op(vrb::Lt)
      .JumpTo(vrb::JumpIfFalse, "end");
  main.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Call(GlobalFn(1))
      .Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(9)).Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(3))
      .Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(4)).Var(vrb::IntValue, VScope::Global, 1)
      .Call(GlobalFn(2)).Op(vrb::AssignInt);
  for (uint32_t f : {5u, 6u, 7u, 8u, 10u}) {
    main.Var(vrb::IntRef, VScope::Global, 2).Var(vrb::IntValue, VScope::Global, 2)
        .Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(f)).Op(vrb::Add).Op(vrb::AssignInt);
  }
  Update(main, VScope::Local, 0, vrb::Add, 1);
  main.JumpTo(vrb::Jump, "top").Label("end").Yield();
  // F1(x) = x * 3 + 1 through a local
  auto& f1 = s.Function(1, 1, true);
  f1.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::Mul)
      .Op(vrb::PushU8).U8(1).Op(vrb::Add).Op(vrb::AssignInt);
  f1.Var(vrb::IntValue, VScope::Local, 1).Int(1009).Op(vrb::Mod).Return();
  // F2(a, b, c) = a * 7 + b - c % 5
  s.Function(3, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(7).Op(vrb::Mul)
      .Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Add).Var(vrb::IntValue, VScope::Local, 2).Op(vrb::PushU8).U8(5)
      .Op(vrb::Mod).Op(vrb::Sub).Return();
  s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::Mul)
      .Return();  // F3(x) = x * x
  s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(2).Op(vrb::Div).Return();  // F4
  for (uint8_t k : {5, 6, 7, 8}) {
    s.Function(1, 2, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(k).Op(vrb::Add).Return();
  }
  // F9(x, y) = x - y
  s.Function(2, 0, true).Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Sub)
      .Return();
  s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(100).Op(vrb::Mul).Return();
}

const Case kCases[] = {
    // Loops that a run takes whole, going round inside it: forward jumps inside the run, exits
    // out of it, and the quit check where the opcodes one by one would meet it.
    {"LoopRunsWithIfElseAndBreak", [](VrbScript& s, auto&) { IfElseLoop(s, false); }},
    {"LoopRunsWithIfElseAndBreakStopAtTheSameQuitCheck", [](VrbScript& s, auto&) { IfElseLoop(s, true); }, 7, true},
    // "x = f(...)": the assignment after the call begins a run with the values the call left,
    // which goes on round the loop to the next call's arguments.
    {"CallResultsAssignedByRuns",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0, 1);
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclBool).I16(2);
       f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(40).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfFalse, "end");
       f.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1)
           .Op(vrb::PushU8).U8(3).Call(GlobalFn(1)).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 1)
           .Op(vrb::PushU8).U8(1).Call(GlobalFn(1)).Op(vrb::AssignInt);
       // An element and a bool local through an int reference: the run leaves the first to the
       // assignment's step (and is dropped), and the second local becomes an int.
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::And)
           .Var(vrb::IntElementRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(2)
           .Op(vrb::PushU8).U8(2).Call(GlobalFn(1)).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Local, 2).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(0)
           .Op(vrb::PushU8).U8(0).Call(GlobalFn(1)).Op(vrb::AssignInt);
       Update(f, VScope::Local, 0, vrb::Add, 1);
       f.JumpTo(vrb::Jump, "top");
       // A local past the frame once the two values go: nothing is assigned. Then a text where
       // the int should be.
       f.Label("end").Var(vrb::IntRef, VScope::Local, 4).Op(vrb::PushU8).U8(9).Op(vrb::PushU8).U8(1)
           .Op(vrb::PushU8).U8(1).Call(GlobalFn(1)).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 1).Call(GlobalFn(2)).Op(vrb::AssignInt);
       Update(f, VScope::Global, 1, vrb::Add, 1);
       f.Yield();
       // f(a, b, c) = (a + b * c) & 65535
       auto& g = s.Function(3, 0, true);
       g.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 2)
           .Op(vrb::Mul).Op(vrb::Add).Op(vrb::PushU32).U32(65535).Op(vrb::And).Return();
       s.Function(0, 0, true).Str("seven").Return();
     }},
    // A jump whose target lies before the code's start (its offset wraps the position past every
    // other): the process runs past its code's end, from a run as from the jump's step.
    {"AJumpBeforeTheCodesStartFromARun",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 2);
       AddTo(f, VScope::Global, 0, 1);
       f.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(5).Op(vrb::Mod)
           .Op(vrb::AssignInt);
       f.Op(vrb::Jump).U32(0xFFFFFF00u);
     }},
    {"ALoopRunStopsInALaterRound",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0, 1);
       auto& f = s.Function(0, 3);
       // Element 4 first: the array holds 5 elements, and the loop's element writes stop the run
       // from the sixth time round on, past the point where it is dropped.
       f.Op(vrb::PushU8).U8(4).Var(vrb::IntElementRef, VScope::Global, 0).Op(vrb::PushU8).U8(9).Op(vrb::AssignInt);
       f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(40).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfFalse, "next");
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::And).JumpTo(vrb::JumpIfTrue, "odd");
       AddTo(f, VScope::Global, 0, 2);
       f.Label("odd").Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElementRef, VScope::Global, 0)
           .Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::Mul).Op(vrb::AssignInt);
       Update(f, VScope::Local, 0, vrb::Add, 1);
       f.JumpTo(vrb::Jump, "top");
       // Local 2 read as a bool each time round, then given an int on the third: the run stops
       // there the next time round, and the plain route halts where the run's opcodes would.
       f.Label("next").Op(vrb::DeclBool).I16(2);
       f.Label("again").Var(vrb::BoolValue, VScope::Local, 2).JumpTo(vrb::JumpIfTrue, "set");
       AddTo(f, VScope::Global, 1, 1);
       f.Label("set").Var(vrb::IntValue, VScope::Global, 1).Op(vrb::PushU8).U8(3).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfTrue, "again");
       f.Var(vrb::IntRef, VScope::Local, 2).Op(vrb::PushU8).U8(1).Op(vrb::AssignInt);
       f.JumpTo(vrb::Jump, "again");
     }},
    {"IntegerOverflowWrapsInEverySequence",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0);
       auto& f = s.Function(0, 2);
       Assign(f, VScope::Local, 0, INT_MAX);
       Update(f, VScope::Local, 0, vrb::Add, 1);
       Update(f, VScope::Global, 0, vrb::Sub, 0xFFFFFFFFu);
       Update(f, VScope::Local, 1, vrb::Sub, 0x80000000u);
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU32).U32(0x10001u).Op(vrb::Mul);
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU32).U32(0x80000000u).Op(vrb::Le)
           .JumpTo(vrb::JumpIfTrue, "le");
       Assign(f, VScope::Global, 1, 1);
       f.Label("le").Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::Gt)
           .JumpTo(vrb::JumpIfFalse, "end");
       Assign(f, VScope::Global, 1, 2);
       f.Label("end").Yield();
     }},
    {"DivisionAndRemainderEdges",
     [](VrbScript& s, auto&) {
       auto& f = s.Function(0, 1);
       Assign(f, VScope::Local, 0, INT_MIN);
       for (uint8_t op : {vrb::Div, vrb::Mod}) {
         for (int32_t b : {-1, 0, 2, -2}) f.Var(vrb::IntValue, VScope::Local, 0).Int(b).Op(op);
         f.Int(-7).Int(2).Op(op).Int(7).Op(vrb::PushU8).U8(0).Op(op);
       }
       f.Yield();
     }},
    {"LocalHoldingABoolComparedWithAnIntHalts",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 1);
       f.Var(vrb::BoolRef, VScope::Local, 0).Bool(true).Op(vrb::AssignBool);
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(5).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "end");
       Assign(f, VScope::Global, 0, 1);
       f.Label("end").Yield();
     }},
    {"LocalHoldingAStringInASequenceHalts",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 1);
       f.Op(vrb::DeclString).I16(0);
       Update(f, VScope::Local, 0, vrb::Add, 1);
       Assign(f, VScope::Global, 0, 1);
       f.Yield();
     }},
    {"ComparisonsWithAReferenceOrABool",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0);
       auto& main = s.Function();
       Assign(main, VScope::Global, 0, 4);
       // A reference as an operand reads its variable.
       main.Var(vrb::IntRef, VScope::Global, 0).Int(5).Op(vrb::Lt).Int(9).Var(vrb::IntRef, VScope::Global, 0)
           .Op(vrb::Sub);
       // A parameter holding a reference: compared, updated (the update replaces it with an int).
       main.Var(vrb::IntRef, VScope::Global, 0).Call(GlobalFn(1)).Yield();
       auto& f = s.Function(1, 0);
       f.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(5).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "end");
       Update(f, VScope::Local, 0, vrb::Add, 1);
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::AssignInt);
       // An int and a bool: the int pop fails.
       f.Bool(true).Int(1).Op(vrb::Add);
       f.Label("end").Return();
     }},
    {"JumpsIntoTheMiddleOfSequences",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 1, 1);
       auto& f = s.Function(0, 2);
       f.Op(vrb::DeclString).I16(1);
       f.Int(7).JumpTo(vrb::Jump, "compare");
       f.Var(vrb::IntValue, VScope::Local, 0).Label("compare").Int(3).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "a");
       Assign(f, VScope::Global, 1, 99);
       f.Label("a").Var(vrb::IntRef, VScope::Local, 0).JumpTo(vrb::Jump, "value");
       f.Var(vrb::IntRef, VScope::Global, 0).Label("value").Var(vrb::IntValue, VScope::Global, 0).Int(4)
           .Op(vrb::Add).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntRef, VScope::Global, 0).Int(6).JumpTo(vrb::Jump, "add");
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Int(4).Label("add")
           .Op(vrb::Sub).Op(vrb::AssignInt);
       f.Int(2).Var(vrb::IntElementRef, VScope::Global, 0).Int(1).JumpTo(vrb::Jump, "element");
       f.Int(1).Var(vrb::IntElementRef, VScope::Global, 0).Int(1).Label("element")
           .Var(vrb::IntElementRef, VScope::Global, 0).Int(5).Op(vrb::Add).Op(vrb::AssignInt);
       f.Var(vrb::StringRef, VScope::Local, 1).Str("x").JumpTo(vrb::Jump, "second");
       f.Var(vrb::StringRef, VScope::Global, 0).Var(vrb::StringValue, VScope::Local, 1).Label("second")
           .Var(vrb::StringValue, VScope::Local, 1).Op(vrb::Concat).Op(vrb::AssignString);
       f.Int(1).JumpTo(vrb::Jump, "plus");
       f.Var(vrb::IntValue, VScope::Local, 0).Label("plus").Int(5).Op(vrb::Add).Yield();
     }},
    {"LocalSlotsBeyondTheFrameAndBelowIt",
     [](VrbScript& s, auto&) {
       s.Counts(3, 0, 1);
       auto& main = s.Function(0, 2);
       Assign(main, VScope::Local, 0, 11);
       Assign(main, VScope::Local, 1, 12);
       main.Int(30).Call(GlobalFn(1));
       // Temporaries on the stack are slots too.
       main.Int(1).Int(2).Int(3);
       Update(main, VScope::Local, 4, vrb::Add, 2);
       Update(main, VScope::Local, 9, vrb::Add, 2);
       main.Var(vrb::IntValue, VScope::Local, 40).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "x");
       Assign(main, VScope::Global, 0, 5);
       main.Label("x").Var(vrb::IntValue, VScope::Local, 8).Int(3).Op(vrb::Add);
       main.Var(vrb::IntValue, VScope::Local, 2).Var(vrb::IntValue, VScope::Local, 5).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfTrue, "y");
       Assign(main, VScope::Global, 1, 5);
       main.Label("y");
       main.Var(vrb::IntRef, VScope::Local, 7).Int(1).Op(vrb::AssignInt);
       Concat(main, VScope::Local, 9, VScope::Global, 0, VScope::Global, 0);
       main.Yield();
       // Local -1 and -2 are the caller's slots; a reference to local -1 names slot 65535.
       auto& f = s.Function(1, 0);
       f.Var(vrb::IntValue, VScope::Local, -1).Op(vrb::PushU8).U8(12).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "z");
       Assign(f, VScope::Global, 2, 1);
       f.Label("z");
       Update(f, VScope::Local, -2, vrb::Add, 1);
       f.Var(vrb::IntValue, VScope::Local, -1).Int(3).Op(vrb::Mul);
       f.Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, -2).Op(vrb::AssignInt).Return();
     }},
    {"VariablesOutsideTheirBlocks",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 1, 1);
       auto& f = s.Function(0, 1);
       Update(f, VScope::Global, 50, vrb::Add, 1);
       Update(f, VScope::Global, -1, vrb::Add, 1);
       f.Var(vrb::IntValue, VScope::Global, 50).Var(vrb::IntValue, VScope::Global, -3).Op(vrb::Add);
       Assign(f, VScope::Global, 50, 3);
       Update(f, VScope::Map, 0, vrb::Add, 1);
       Element(f, VScope::Global, 5, 0, 1, vrb::Add);
       Element(f, VScope::Global, 0, 3, 1, vrb::Add);   // grows the array
       Element(f, VScope::Global, 0, 3, 1, vrb::Add);   // inside now
       Element(f, VScope::Global, 0, -1, 1, vrb::Add);  // a whole-array reference
       Element(f, VScope::Global, 0, -5, 1, vrb::Sub);
       Element(f, VScope::Local, 0, 0, 1, vrb::Add);    // local 0 holds an int, not an array
       Concat(f, VScope::Global, 0, VScope::Global, 7, VScope::Global, 0);
       Concat(f, VScope::Map, 0, VScope::Global, 0, VScope::Global, 0);
       f.Yield();
     }},
    {"ElementAndConcatenationSteps",
     [](VrbScript& s, auto&) {
       s.Counts(0, 0, 2, 1);
       auto& f = s.Function(0, 4);
       f.Op(vrb::DeclIntArray).I16(0).Op(vrb::DeclString).I16(1).Op(vrb::DeclString).I16(2);
       f.Int(3).Var(vrb::IntElementRef, VScope::Local, 0).Int(0).Op(vrb::AssignInt);
       for (int n = 0; n < 2; ++n) {
         Element(f, VScope::Local, 0, 2, 40, vrb::Add);
         Element(f, VScope::Global, 0, 0, -3, vrb::Sub);
         Element(f, VScope::Local, 0, 7, 1, vrb::Add);
       }
       f.Var(vrb::StringRef, VScope::Local, 1).Str("ab").Op(vrb::AssignString);
       f.Var(vrb::StringValue, VScope::Local, 2);  // shares local 2's text
       Concat(f, VScope::Local, 2, VScope::Local, 1, VScope::Local, 1);
       Concat(f, VScope::Local, 2, VScope::Local, 2, VScope::Local, 2);
       Concat(f, VScope::Global, 1, VScope::Local, 2, VScope::Global, 0);
       Concat(f, VScope::Local, 1, VScope::Local, 0, VScope::Local, 1);  // local 0 is an array: halts
       f.Yield();
     }},
    {"ALoopThatYields",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 1);
       f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(6).Op(vrb::Ge)
           .JumpTo(vrb::JumpIfTrue, "end");
       Update(f, VScope::Global, 0, vrb::Add, 3);
       f.Yield();
       Update(f, VScope::Local, 0, vrb::Add, 1);
       f.JumpTo(vrb::Jump, "top");
       f.Label("end").Return();
     },
     9},
    {"LoopsThatNeverYieldStopAtTheSameQuitCheck",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 1, 1);
       auto& main = s.Function(0, 3);
       main.Var(vrb::StringRef, VScope::Global, 0).Str("q").Op(vrb::AssignString);
       main.Op(vrb::DeclString).I16(2);
       main.Label("top");
       EverySequence(main);
       main.JumpTo(vrb::Jump, "top").Label("out");
       // The plain int loop: compare, update and the jump back.
       main.Label("count").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU32).U32(2000).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfFalse, "done");
       Update(main, VScope::Local, 0, vrb::Add, 1);
       main.JumpTo(vrb::Jump, "count");
       main.Label("done").Var(vrb::IntValue, VScope::Local, 1).Int(1).Call(GlobalFn(1)).Op(vrb::Drop)
           .JumpTo(vrb::Jump, "done");
       s.Function(2, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Add).Return();
     },
     8, true},
    {"StringsWithLiteralsVariablesAndElements",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 4, 0, 0, 1);
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclString).I16(0).Op(vrb::DeclStringArray).I16(1);
       f.Var(vrb::StringRef, VScope::Global, 0).Str("name").Op(vrb::AssignString);
       // A value read from a variable shows a later assignment; a joined temporary does not.
       f.Var(vrb::StringValue, VScope::Global, 0);
       f.Var(vrb::StringValue, VScope::Global, 0).Str("!").Op(vrb::Concat);
       f.Var(vrb::StringRef, VScope::Global, 0).Str("other").Op(vrb::AssignString);
       f.Op(vrb::Concat).Var(vrb::StringRef, VScope::Global, 1).Op(vrb::Drop);
       f.Var(vrb::StringRef, VScope::Global, 1).Var(vrb::StringValue, VScope::Global, 0).Str("-").Op(vrb::Concat)
           .Var(vrb::StringValue, VScope::Local, 0).Op(vrb::Concat).Str("\xE9").Op(vrb::Concat).Op(vrb::AssignString);
       // A string assigned to itself, to the map's string and to a local.
       f.Var(vrb::StringRef, VScope::Global, 1).Var(vrb::StringValue, VScope::Global, 1).Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Map, 0).Str("map").Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Global, 2).Var(vrb::StringValue, VScope::Map, 0).Str("+").Op(vrb::Concat)
           .Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Local, 0).Var(vrb::StringValue, VScope::Global, 1).Op(vrb::AssignString);
       // Elements: one beyond the array (grows), one inside, a negative one, local and global arrays.
       f.Int(2).Var(vrb::StringElementRef, VScope::Global, 0).Str("e2").Op(vrb::AssignString);
       f.Int(1).Var(vrb::StringElementRef, VScope::Global, 0).Var(vrb::StringValue, VScope::Local, 0)
           .Op(vrb::AssignString);
       f.Int(-1).Var(vrb::StringElementRef, VScope::Global, 0).Str("whole").Op(vrb::AssignString);
       f.Int(0).Var(vrb::StringElementRef, VScope::Local, 1).Str("l0").Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Global, 3);
       for (int32_t e : {2, 1, 7, -3}) f.Int(e).Var(vrb::StringElement, VScope::Global, 0).Op(vrb::Concat);
       f.Int(0).Var(vrb::StringElement, VScope::Local, 1).Op(vrb::Concat).Op(vrb::AssignString);
       // Comparisons with literals and variables (equal, a prefix, a high byte, both orders), each
       // outcome a bit of global int 0.
       int label = 0;
       for (uint8_t op : {vrb::StrEq, vrb::StrNe, vrb::StrGt, vrb::StrGe, vrb::StrLt, vrb::StrLe}) {
         for (int form = 0; form < 3; ++form) {
           f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(2)
               .Op(vrb::Mul).Op(vrb::AssignInt);
           if (form == 0) f.Var(vrb::StringValue, VScope::Global, 0).Str("oth").Op(op).Op(vrb::Not).Op(vrb::Not);
           if (form == 1) f.Var(vrb::StringValue, VScope::Global, 0).Var(vrb::StringValue, VScope::Global, 0).Op(op);
           if (form == 2) f.Str("\xE9").Var(vrb::StringValue, VScope::Global, 0).Op(op);
           const std::string skip = "no" + std::to_string(label++);
           f.JumpTo(vrb::JumpIfFalse, skip);
           Update(f, VScope::Global, 0, vrb::Add, 1);
           f.Label(skip);
         }
       }
       // A literal compared with an int and joined to a bool: the string pops halt.
       f.Var(vrb::IntValue, VScope::Global, 0).Str("x").Op(vrb::StrEq).Op(vrb::Drop);
       f.Bool(true).Str("x").Op(vrb::Concat).Yield();
     }},
    {"ElementsBoolsAndOperatorsOnEveryScope",
     [](VrbScript& s, auto&) {
       s.Counts(4, 3, 0, 1, 1);
       auto& f = s.Function(0, 4);
       f.Op(vrb::DeclIntArray).I16(1).Op(vrb::DeclBool).I16(2);
       // Int elements by constant and variable index, grown, inside, negative, whole-array.
       for (int32_t e : {3, 1, -1, -4}) {
         f.Int(e).Var(vrb::IntElementRef, VScope::Global, 0).Int(e).Var(vrb::IntElement, VScope::Global, 0)
             .Var(vrb::IntValue, VScope::Local, 0).Op(vrb::Add).Int(5).Op(vrb::Mul).Op(vrb::AssignInt);
         Update(f, VScope::Local, 0, vrb::Add, 2);
       }
       f.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElementRef, VScope::Local, 1).Op(vrb::PushU8).U8(9)
           .Op(vrb::AssignInt);
       f.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElementRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 0)
           .Var(vrb::IntElement, VScope::Local, 1).Op(vrb::PushU8).U8(3).Op(vrb::Shl).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElement, VScope::Local, 1)
           .Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 2).Int(1).Var(vrb::IntElement, VScope::Local, 2).Op(vrb::AssignInt);
       // Operators with constant, local and global operands, including their undefined edges.
       f.Var(vrb::IntRef, VScope::Map, 0).Int(INT_MIN).Op(vrb::AssignInt);
       for (uint8_t op : {vrb::Div, vrb::Mod, vrb::Shl, vrb::Sar, vrb::Sub, vrb::Or}) {
         f.Var(vrb::IntRef, VScope::Global, 3).Var(vrb::IntValue, VScope::Map, 0).Int(-1).Op(op)
             .Var(vrb::IntValue, VScope::Global, 3).Op(vrb::PushU8).U8(33).Op(op).Op(vrb::Xor)
             .Var(vrb::IntValue, VScope::Global, 1).Op(op).Op(vrb::Add).Op(vrb::AssignInt);
       }
       // Bools: not, assignments to a local holding an int, a global, elements, the map's bool.
       f.Var(vrb::BoolRef, VScope::Local, 0).Var(vrb::BoolValue, VScope::Local, 2).Op(vrb::Not).Op(vrb::AssignBool);
       f.Var(vrb::BoolRef, VScope::Global, 1).Var(vrb::BoolValue, VScope::Local, 0).Op(vrb::AssignBool);
       f.Var(vrb::BoolRef, VScope::Map, 0).Var(vrb::BoolValue, VScope::Global, 1).Op(vrb::Not).Op(vrb::AssignBool);
       f.Var(vrb::BoolRef, VScope::Global, 2).Var(vrb::BoolValue, VScope::Map, 0).Op(vrb::Not).Op(vrb::AssignBool);
       for (int32_t e : {2, 0, -1}) {
         f.Int(e).Var(vrb::BoolElementRef, VScope::Global, 0).Int(e).Var(vrb::BoolElement, VScope::Global, 0).Op(vrb::Not)
             .Op(vrb::AssignBool);
       }
       f.Var(vrb::BoolRef, VScope::Global, 0).Int(0).Var(vrb::BoolElement, VScope::Global, 0).Op(vrb::AssignBool);
       // A reference as the element reads its variable; not on an int halts.
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntElement, VScope::Global, 0).Op(vrb::Drop);
       f.Int(1).Op(vrb::Not).Yield();
     }},
    // Expression runs: statements of reads, operators and assignments run as one step.
    {"ARunStopsAtALaterStatementOnALocalHoldingAString",
     [](VrbScript& s, auto&) { StopsAtItsThirdStatement(s, vrb::DeclString); }},
    {"ARunStopsAtALaterStatementOnALocalHoldingABool",
     [](VrbScript& s, auto&) { StopsAtItsThirdStatement(s, vrb::DeclBool); }},
    {"UpdatesOfLocalsInsideARunWrapAndStopOnAnotherKind",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function(0, 3);
       // A run from the first assignment on: the updates are nodes of the run, not steps.
       Assign(f, VScope::Local, 0, INT_MIN);
       Assign(f, VScope::Local, 1, INT_MAX);
       Update(f, VScope::Local, 0, vrb::Sub, 1);
       Update(f, VScope::Local, 1, vrb::Add, 0xFFFFFFFFu);
       Update(f, VScope::Local, 1, vrb::Sub, 0x80000000u);
       AddTo(f, VScope::Global, 0, 3);
       f.Var(vrb::BoolRef, VScope::Local, 2).Bool(true).Op(vrb::AssignBool);
       // A bool read as an int: the run stops here, after writing each value above once.
       Update(f, VScope::Local, 2, vrb::Add, 1);
       f.Yield();
     }},
    // "x = y + or - z" into a local that holds a text or a bool (declared again as one each time
    // round): the local takes the int, as an assignment through its reference does, and the loop
    // goes on reading it as an int.
    {"SumsIntoLocalsHoldingATextOrABoolStoreTheInt",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0);
       auto& f = s.Function(0, 5);
       Assign(f, VScope::Local, 1, 3);
       Assign(f, VScope::Local, 2, 40);
       f.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(6).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfFalse, "end");
       f.Op(vrb::DeclString).I16(3).Op(vrb::DeclBool).I16(4);
       // Both operands locals, a local and a constant, a computed value and a local.
       f.Var(vrb::IntRef, VScope::Local, 3).Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 2)
           .Op(vrb::Add).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Local, 4).Var(vrb::IntValue, VScope::Local, 2).Op(vrb::PushU8).U8(5).Op(vrb::Sub)
           .Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 3)
           .Op(vrb::Add).Op(vrb::AssignInt);
       f.Op(vrb::DeclString).I16(3);
       f.Var(vrb::IntRef, VScope::Local, 3).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(2).Op(vrb::Mul)
           .Var(vrb::IntValue, VScope::Local, 0).Op(vrb::Add).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 3).Var(vrb::IntValue, VScope::Local, 4)
           .Op(vrb::Sub).Op(vrb::AssignInt);
       Update(f, VScope::Local, 1, vrb::Add, 1);
       Update(f, VScope::Local, 0, vrb::Add, 1);
       f.JumpTo(vrb::Jump, "top");
       f.Label("end").Yield();
     }},
    // A loop whose last statement is the step "x = x + 1", on a local that a statement of the
    // body turns into a bool (or a text) in the fourth round: the step halts the script there.
    {"ALoopStepOnALocalThatBecameABoolHalts", [](VrbScript& s, auto&) { StepOnALocalOfAnotherKind(s, false); }},
    {"ALoopStepOnALocalHoldingATextHalts", [](VrbScript& s, auto&) { StepOnALocalOfAnotherKind(s, true); }},
    {"ABoolCallResultIntoAnIntLocalInALoopHalts", [](VrbScript& s, auto&) { BoolFromACallIntoAnIntLocal(s, false); }},
    {"ACallResultComparedIntoAnIntLocalInALoopHalts",
     [](VrbScript& s, auto&) { BoolFromACallIntoAnIntLocal(s, true); }},
    {"RunElementAssignmentsInsideAndOutsideTheirArrays",
     [](VrbScript& s, std::vector<VrbScript>& maps) {
       s.Counts(2, 0, 0, 1, 1);
       maps.emplace_back().Counts(0, 0, 0, 1, 1).Function().Return();
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclIntArray).I16(0).Op(vrb::DeclBoolArray).I16(1);
       // Twice: elements that grow their arrays the first time are inside them the second.
       f.Label("top").Var(vrb::IntValue, VScope::Local, 2).Op(vrb::PushU8).U8(2).Op(vrb::Ge)
           .JumpTo(vrb::JumpIfTrue, "end");
       AddTo(f, VScope::Global, 0, 2);
       for (int32_t e : {2, 0, -1, -5, 1}) {
         ElementAssignments(f, VScope::Global, 0, 0, e);
         ElementAssignments(f, VScope::Map, 0, 0, e);
         ElementAssignments(f, VScope::Local, 0, 1, e);
       }
       // The element from a local, and a local holding an int where an array is named.
       f.Var(vrb::IntValue, VScope::Local, 2).Var(vrb::IntElementRef, VScope::Global, 0)
           .Var(vrb::IntValue, VScope::Local, 2).Op(vrb::PushU8).U8(9).Op(vrb::Mul).Op(vrb::AssignInt);
       ElementAssignments(f, VScope::Local, 2, 2, 0);
       Update(f, VScope::Local, 2, vrb::Add, 1);
       f.JumpTo(vrb::Jump, "top");
       f.Label("end").Yield();
     }},
    {"RunsEndingInPushesBeforeCallsAndReturns",
     [](VrbScript& s, std::vector<VrbScript>& maps) {
       s.Counts(3, 2, 0, 1);
       maps.emplace_back().Counts(1, 0, 0, 0, 1).Function().Return();
       auto& main = s.Function(0, 1);
       AddTo(main, VScope::Global, 1, 6);
       // Values for the call, the reference below them: the run pushes them all.
       main.Var(vrb::IntRef, VScope::Global, 0).Op(vrb::PushU8).U8(2).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::Mul)
           .Op(vrb::PushU8).U8(5).Call(GlobalFn(1)).Op(vrb::AssignInt);
       // A bool reference and a comparison, passed to a function that assigns through it.
       main.Var(vrb::BoolRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(4)
           .Op(vrb::Gt).Call(GlobalFn(2));
       // An element reference (it grows the array in the callee) and a sum.
       main.Op(vrb::PushU8).U8(1).Var(vrb::IntElementRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 1)
           .Op(vrb::PushU8).U8(3).Op(vrb::Add).Call(GlobalFn(3));
       main.Var(vrb::BoolRef, VScope::Global, 1).Call(GlobalFn(4)).Op(vrb::AssignBool);
       // References to a map int and a map bool element, and to a local.
       main.Var(vrb::IntRef, VScope::Map, 0).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::PushU8).U8(2).Op(vrb::Sub)
           .Call(GlobalFn(3));
       main.Op(vrb::PushU8).U8(2).Var(vrb::BoolElementRef, VScope::Map, 0).Var(vrb::IntValue, VScope::Map, 0)
           .Op(vrb::IsZero).Call(GlobalFn(2));
       main.Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Map, 0).Op(vrb::PushU8).U8(1).Op(vrb::Shl)
           .Call(GlobalFn(3));
       // Values left on the stack at a yield.
       main.Var(vrb::IntValue, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::Sub)
           .Var(vrb::BoolValue, VScope::Global, 0).Yield();
       // The difference of its parameters: the run pushes it before the return.
       s.Function(2, 0, true).Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Sub)
           .Return();
       for (uint8_t assign : {vrb::AssignBool, vrb::AssignInt}) {
         s.Function(2, 0).Var(vrb::BoolValue, VScope::Local, 0).Var(vrb::BoolValue, VScope::Local, 1).Op(assign)
             .Return();
       }
       // A bool result.
       s.Function(0, 0, true).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::PushU8).U8(9).Op(vrb::Gt).Return();
     }},
    {"ALocalOfAnotherKindAmongTheValuesARunPushes",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0);
       auto& main = s.Function(0, 1);
       main.Op(vrb::DeclBool).I16(0);
       AddTo(main, VScope::Global, 0, 4);
       // A sum, then local 0, a bool, where an int is read: both are pushed as they are.
       main.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(1).Op(vrb::Add)
           .Var(vrb::IntValue, VScope::Local, 0).Yield();
       // Constants, then a local past the stack (it reads as 0).
       main.Op(vrb::PushU8).U8(1).Op(vrb::PushU8).U8(2).Var(vrb::IntValue, VScope::Local, 40).Yield();
       // A reference parameter passed on among the arguments of a call.
       main.Var(vrb::IntRef, VScope::Global, 0).Call(GlobalFn(1)).Yield();
       auto& f = s.Function(1, 0);
       f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(2).Op(vrb::Mul).Var(vrb::IntValue, VScope::Local, 0)
           .Call(GlobalFn(2)).Yield().Return();
       s.Function(2, 0).Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 0)
           .Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Sub).Op(vrb::AssignInt).Yield().Return();
     },
     4},
    {"RunExitsTakenAndNotAndJumpsOutOfRuns",
     [](VrbScript& s, auto&) {
       s.Counts(5, 0, 0);
       auto& f = s.Function(0, 1);
       f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(0).Op(vrb::Eq).JumpTo(vrb::JumpIfFalse, "never");
       AddTo(f, VScope::Global, 1, 5);
       f.Var(vrb::IntValue, VScope::Global, 1).Op(vrb::PushU8).U8(5).Op(vrb::Eq).JumpTo(vrb::JumpIfTrue, "middle");
       f.Label("never");
       AddTo(f, VScope::Global, 2, 100);
       // A loop run entered first at its second statement; its end jumps back to its start.
       f.Label("loop");
       AddTo(f, VScope::Global, 2, 1);
       f.Label("middle");
       AddTo(f, VScope::Global, 3, 1);
       f.Var(vrb::IntValue, VScope::Global, 3).Op(vrb::PushU8).U8(4).Op(vrb::Ge).JumpTo(vrb::JumpIfTrue, "out");
       f.JumpTo(vrb::Jump, "loop");
       // A run whose jump at its end goes past the end of the code.
       f.Label("out");
       AddTo(f, VScope::Global, 4, 1);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 4).Op(vrb::IsZero).Op(vrb::Not)
           .Op(vrb::Drop).Op(vrb::Drop);
       AddTo(f, VScope::Global, 0, 9);
       f.Op(vrb::Jump).U32(1000);
     }},
    {"RunTextComparisonsAndBoolOperators",
     [](VrbScript& s, auto&) {
       s.Counts(2, 3, 2);
       auto& f = s.Function(0, 3);
       f.Op(vrb::DeclString).I16(0).Op(vrb::DeclBool).I16(2);
       f.Var(vrb::StringRef, VScope::Local, 0).Str("abc").Op(vrb::AssignString);
       f.Var(vrb::StringRef, VScope::Global, 1).Str("abd").Op(vrb::AssignString);
       Assign(f, VScope::Local, 1, 5);
       // A literal on either side, a global string, one outside its block (an empty text).
       f.Var(vrb::BoolRef, VScope::Global, 0).Str("abd").Var(vrb::StringValue, VScope::Local, 0).Op(vrb::StrGt)
           .Op(vrb::AssignBool);
       f.Var(vrb::BoolRef, VScope::Global, 1).Var(vrb::StringValue, VScope::Local, 0).Str("abc").Op(vrb::StrEq)
           .Var(vrb::BoolValue, VScope::Global, 0).Op(vrb::BoolAnd).Op(vrb::AssignBool);
       f.Var(vrb::BoolRef, VScope::Global, 2).Var(vrb::StringValue, VScope::Global, 7).Str("").Op(vrb::StrEq)
           .Var(vrb::StringValue, VScope::Global, 1).Var(vrb::StringValue, VScope::Local, 0).Op(vrb::StrLe)
           .Op(vrb::BoolOr).Op(vrb::Not).Op(vrb::AssignBool);
       // Bool operators, not and is-zero on every kind of operand.
       f.Var(vrb::BoolRef, VScope::Local, 2).Var(vrb::BoolValue, VScope::Global, 1)
           .Var(vrb::BoolValue, VScope::Global, 2).Op(vrb::BoolNe).Bool(true).Op(vrb::BoolEq).Op(vrb::AssignBool);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::IsZero)
           .Var(vrb::BoolValue, VScope::Local, 2).Op(vrb::BoolNe).Op(vrb::Not).JumpTo(vrb::JumpIfTrue, "skip");
       f.Op(vrb::PushU8).U8(7).Op(vrb::AssignInt).JumpTo(vrb::Jump, "on");
       f.Label("skip").Op(vrb::Drop);
       f.Label("on").Var(vrb::BoolRef, VScope::Global, 2).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::IsZero)
           .Var(vrb::BoolValue, VScope::Global, 1).Op(vrb::BoolOr).Var(vrb::BoolValue, VScope::Local, 2)
           .Op(vrb::BoolAnd).Op(vrb::AssignBool);
       // A local holding an int compared as a text: the run stops, the pop halts.
       f.Var(vrb::BoolRef, VScope::Global, 0).Var(vrb::StringValue, VScope::Local, 0)
           .Var(vrb::StringValue, VScope::Local, 1).Op(vrb::StrNe).Op(vrb::AssignBool).Yield();
     }},
    {"RunsThatKeepStoppingAreDropped",
     [](VrbScript& s, auto&) {
       s.Counts(4, 0, 0, 1);
       auto& main = s.Function(0, 1);
       // Element -5 stays outside the array on every pass.
       main.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(20).Op(vrb::Ge)
           .JumpTo(vrb::JumpIfTrue, "calls");
       AddTo(main, VScope::Global, 0, 1);
       main.Int(-5).Var(vrb::IntElementRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::AssignInt);
       AddTo(main, VScope::Global, 1, 2);
       Update(main, VScope::Local, 0, vrb::Add, 1);
       main.JumpTo(vrb::Jump, "top");
       // The callee's parameter is an int, then a reference, by turns.
       main.Label("calls");
       Assign(main, VScope::Local, 0, 0);
       main.Label("again").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(20).Op(vrb::Ge)
           .JumpTo(vrb::JumpIfTrue, "end");
       main.Var(vrb::IntValue, VScope::Global, 1).Call(GlobalFn(1)).Var(vrb::IntRef, VScope::Global, 1)
           .Call(GlobalFn(1));
       Update(main, VScope::Local, 0, vrb::Add, 1);
       main.JumpTo(vrb::Jump, "again");
       main.Label("end").Yield();
       auto& f = s.Function(1, 0);
       AddTo(f, VScope::Global, 2, 1);
       f.Var(vrb::IntRef, VScope::Global, 3).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::Mul)
           .Var(vrb::IntValue, VScope::Global, 3).Op(vrb::Add).Op(vrb::AssignInt);
       f.Return();
     }},
    {"RunLocalsPastTheStack",
     [](VrbScript& s, auto&) {
       s.Counts(4, 0, 0);
       auto& main = s.Function(0, 1);
       Assign(main, VScope::Global, 2, 8);
       // An operator reads local 6: the whole run stops, and the count is made once.
       AddTo(main, VScope::Global, 0, 1);
       main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 6).Op(vrb::PushU8).U8(2).Op(vrb::Mul)
           .Op(vrb::AssignInt);
       // Local 1 is the slot the statement's own reference takes on the plain route.
       AddTo(main, VScope::Global, 3, 1);
       main.Var(vrb::IntRef, VScope::Global, 2).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::AssignInt);
       main.Var(vrb::IntRef, VScope::Global, 3).Var(vrb::IntValue, VScope::Local, 1)
           .Var(vrb::IntValue, VScope::Global, 3).Op(vrb::Add).Op(vrb::AssignInt);
       main.Yield();
     }},
    {"ALoopOfRunsThatNeverYieldsStopsAtTheSameQuitCheck",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0, 1);
       auto& f = s.Function(0, 2);
       f.Label("top");
       AddTo(f, VScope::Global, 0, 1);
       f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(7).Op(vrb::And).Op(vrb::IsZero)
           .JumpTo(vrb::JumpIfFalse, "skip");
       // Element g0 >> 4 is past the array's end every other time: the runs that take it stop now
       // and then, across quit checks, until each is dropped.
       f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(4).Op(vrb::Sar)
           .Var(vrb::IntElementRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(3)
           .Op(vrb::Mul).Op(vrb::AssignInt);
       f.Label("skip").Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(5)
           .Op(vrb::Mod).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Global, 1)
           .Op(vrb::Xor).Op(vrb::AssignInt);
       f.JumpTo(vrb::Jump, "top");
     },
     6, true},
    {"ARunWhileRecursionFillsTheValueStack",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       s.Function().Call(GlobalFn(1)).Yield();
       // 267 frames of 15709 locals leave room for one value (the stack holds 4 << 20).
       auto& f = s.Function(0, 15709);
       AddTo(f, VScope::Global, 0, 1);
       f.Var(vrb::IntValue, VScope::Global, 0).Op(vrb::PushU8).U8(2).Op(vrb::Mul).Op(vrb::Drop);
       f.Call(GlobalFn(1)).Return();
     }},
    {"RunsInMapCodeAcrossAMapScriptChange",
     [](VrbScript& s, std::vector<VrbScript>& maps) {
       s.Counts(2, 0, 0);
       for (uint8_t k : {10, 20}) {
         VrbScript& m = maps.emplace_back();
         m.Function().Return();
         // A count, then a product pushed before the return.
         auto& f = m.Function(1, 0, true);
         f.Var(vrb::IntRef, VScope::Global, 1).Op(vrb::PushU8).U8(k).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::Add)
             .Op(vrb::AssignInt);
         f.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Global, 1).Op(vrb::Mul).Return();
       }
       // The reference and the argument pushed by a run in the global code.
       s.Function().Label("top").Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0)
           .Op(vrb::PushU8).U8(3).Op(vrb::Sub).Call(MapFn(1)).Op(vrb::AssignInt).Yield().JumpTo(vrb::Jump, "top");
     },
     4, false, 1},
    {"CallErrorsAndTheirLogLines",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       auto& f = s.Function();
       f.Call(GlobalFn(99)).Call(MapFn(7)).Call(GlobalFn(1)).Call(GlobalFn(2));
       f.Int(5).Op(vrb::StrLength).Yield();
       s.Function().Return();
       s.Function().Return();
       s.EntryOffset(1, 0x00FFFFFFu);
     }},
    {"CallsWithOtherArgumentCounts",
     [](VrbScript& s, auto&) {
       s.Counts(3, 0, 0);
       auto& main = s.Function(0, 0);
       // One value for three parameters at the bottom of the stack: the missing ones are put under it.
       main.Int(5).Call(GlobalFn(1));
       main.Int(6).Int(7).Int(8).Int(9).Call(GlobalFn(1)).Call(GlobalFn(2)).Yield();
       auto& f = s.Function(3, 2, true);
       f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::AssignInt);
       f.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Local, 2).Op(vrb::AssignInt);
       f.Var(vrb::IntValue, VScope::Local, 3).Op(vrb::PushU8).U8(4).Op(vrb::Add).Return();
       s.Function(0, -3, true).Return();
     }},
    {"ReturnsOfEveryShape",
     [](VrbScript& s, auto&) {
       s.Counts(4, 0, 0);
       auto& main = s.Function();
       main.Var(vrb::IntRef, VScope::Global, 0).Int(41).Call(GlobalFn(1)).Op(vrb::AssignInt);
       main.Var(vrb::IntRef, VScope::Global, 1).Call(GlobalFn(2)).Op(vrb::AssignInt);
       main.Int(7).Call(GlobalFn(3));
       main.Call(GlobalFn(4)).Call(GlobalFn(5)).Call(GlobalFn(6)).Yield();
       main.Int(9).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
       s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
       s.Function(0, 2, true).Op(vrb::DeclString).I16(0).Var(vrb::IntValue, VScope::Local, 1).Int(2).Op(vrb::Mul)
           .Return();
       s.Function(1, 0, false).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
       s.Function(0, 0, true).Return();                  // nothing to return
       s.Function(0, 1, true).Return();                  // local 0 is the result
       s.Function(0, 1, true).Op(vrb::DeclBool).I16(0).Int(3).Return();
     },
     2},
    {"AResultTakenFromTheCallersTopLeavesTheCallersValue",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 1);
       auto& main = s.Function();
       // A function with a result but no values of its own returns a copy of the caller's top.
       main.Var(vrb::StringRef, VScope::Global, 0).Str("abc").Call(GlobalFn(1)).Op(vrb::Concat)
           .Op(vrb::AssignString);
       main.Var(vrb::IntRef, VScope::Global, 0).Int(4).Call(GlobalFn(1)).Op(vrb::Add).Op(vrb::AssignInt).Yield();
       s.Function(0, 0, true).Return();
     }},
    {"RecursionAndAlternatingCalls",
     [](VrbScript& s, auto&) {
       s.Counts(2, 0, 0);
       auto& main = s.Function(0, 1);
       main.Var(vrb::IntRef, VScope::Global, 0).Int(12).Call(GlobalFn(1)).Op(vrb::AssignInt);
       main.Label("top").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(20).Op(vrb::Lt)
           .JumpTo(vrb::JumpIfFalse, "end");
       main.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Global, 1).Call(GlobalFn(2))
           .Call(GlobalFn(3)).Op(vrb::AssignInt);
       Update(main, VScope::Local, 0, vrb::Add, 1);
       main.JumpTo(vrb::Jump, "top").Label("end").Yield();
       // fib(n)
       auto& fib = s.Function(1, 0, true);
       fib.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(2).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "rec");
       fib.Var(vrb::IntValue, VScope::Local, 0).Return();
       fib.Label("rec").Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Sub).Call(GlobalFn(1));
       fib.Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(2).Op(vrb::Sub).Call(GlobalFn(1)).Op(vrb::Add)
           .Return();
       s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(3).Op(vrb::Mul).Return();
       s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Sub).Return();
     }},
    {"RecursionDepthLimit",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0);
       s.Function().Call(GlobalFn(1)).Yield();
       auto& f = s.Function(0, 1);
       Update(f, VScope::Global, 0, vrb::Add, 1);
       f.Call(GlobalFn(1)).Return();
     }},
    // Arrays far past the end of blocks that hold none: every read finds none, every write is
    // refused.
    {"ArraysPastTheEndOfEmptyBlocks",
     [](VrbScript& s, auto&) {
       s.Counts(4, 1, 1);
       auto& f = s.Function();
       f.Var(vrb::IntRef, VScope::Global, 0).Int(0).Var(vrb::IntElement, VScope::Global, 30000).Op(vrb::AssignInt);
       f.Var(vrb::BoolRef, VScope::Global, 0).Int(2).Var(vrb::BoolElement, VScope::Global, 30000).Op(vrb::AssignBool);
       f.Var(vrb::StringRef, VScope::Global, 0).Int(1).Var(vrb::StringElement, VScope::Global, 30000)
           .Op(vrb::AssignString);
       f.Var(vrb::IntRef, VScope::Global, 2).Var(vrb::IntArrayRef, VScope::Global, 30000).Op(vrb::ArrayLength)
           .Op(vrb::AssignInt);
       f.Var(vrb::IntElementRef, VScope::Global, 30000).Int(4).Op(vrb::AssignInt).Yield();
     }},
    // Writes to elements past the arrays' limit are refused with one log line each, whether the
    // value is at hand or comes from a call.
    {"ElementWritesPastTheArraysLimit",
     [](VrbScript& s, auto&) {
       s.Counts(1, 0, 0, 1, 1);
       auto& f = s.Function();
       f.Int(70000).Var(vrb::IntElementRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt);
       f.Int(65535).Var(vrb::BoolElementRef, VScope::Global, 0).Bool(true).Op(vrb::AssignBool);
       f.Int(65536).Var(vrb::IntElementRef, VScope::Global, 0).Call(GlobalFn(1)).Op(vrb::AssignInt);
       f.Int(3).Var(vrb::IntElementRef, VScope::Global, 0).Call(GlobalFn(1)).Op(vrb::AssignInt).Yield();
       s.Function(0, 0, true).Int(5).Return();
     }},
    // A call's arguments are pushed in order, a text after an int: the pushes grow the value stack
    // past its first reservation many times over while the texts are read from the caller's frame.
    // 60,000 calls deep the functions return; 100,000 calls deep the process outgrows its frames
    // and ends with the handlers' error.
    {"RecursionWithTextArgumentsDeep",
     [](VrbScript& s, auto&) { TextRecursion(s, 60000); }},
    {"RecursionWithTextArgumentsPastTheFrameLimit",
     [](VrbScript& s, auto&) { TextRecursion(s, 100000); }},
    {"RecursionCarryingAnArray", [](VrbScript& s, auto&) { ArrayRecursion(s); }},
    {"CallsAsArgumentsOfACall", [](VrbScript& s, auto&) { TakRecursion(s); }},
    {"CallsAsArgumentsOfACallStopAtTheSameQuitCheck", [](VrbScript& s, auto&) { TakRecursion(s); }, 3, true},
    {"CallsToTenFunctionsInTurn", [](VrbScript& s, auto&) { CallsInTurn(s); }},
    {"IntsReturnedAtOnceThroughTheirCallers", [](VrbScript& s, auto&) { ReturnedAtOnce(s); }},
    {"IntsReturnedAtOnceStopAtTheSameQuitCheck", [](VrbScript& s, auto&) { ReturnedAtOnce(s); }, 1, true},
    {"CallsAcrossAMapScriptChange",
     [](VrbScript& s, std::vector<VrbScript>& maps) {
       s.Counts(2, 0, 0);
       for (int32_t k : {10, 20}) {
         VrbScript& m = maps.emplace_back();
         m.Function().Return();
         auto& loop = m.Function(0, 1);
         loop.Label("top").Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Call(MapFn(2))
             .Op(vrb::AssignInt).Yield();
         loop.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Global, 1).Call(MapFn(2))
             .Op(vrb::AssignInt);
         loop.JumpTo(vrb::Jump, "top");
         m.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Int(k).Op(vrb::Add).Return();
       }
     },
     4, false, 1, MapFn(1)},
};

TEST_F(FastRoute, GivesWhatThePlainRouteGives) {
  uint64_t allPlain = 0;
  uint64_t allFast = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = vrb::OpcodesThroughHandlers();
    const ScriptOutcome plain = Play(c, true);
    const uint64_t plainHandlers = vrb::OpcodesThroughHandlers() - before;
    const ScriptOutcome fast = Play(c, false);
    const uint64_t fastHandlers = vrb::OpcodesThroughHandlers() - before - plainHandlers;
    if (ranAway) return;
    EXPECT_LE(fastHandlers, plainHandlers) << "the fast route sent more opcodes to their handlers";
    allPlain += plainHandlers;
    allFast += fastHandlers;
    EXPECT_EQ(fast.globals, plain.globals);
    EXPECT_EQ(fast.processes, plain.processes);
    EXPECT_EQ(fast.log, plain.log);
    EXPECT_EQ(fast.halted, plain.halted);
  }
  // The runs take most opcodes.
  EXPECT_LT(allFast * 4, allPlain) << allFast << " of " << allPlain << " opcodes went to their handlers on the fast route";
}

// Calls whose arguments are arrays stay on the run loop's route: only the statements around the
// calls that no run takes go to their handlers.
TEST_F(FastRoute, KeepsCallsCarryingArraysOnTheRuns) {
  const Case c {"RecursionCarryingAnArray", [](VrbScript& s, auto&) { ArrayRecursion(s); }};
  const uint64_t before = vrb::OpcodesThroughHandlers();
  const ScriptOutcome plain = Play(c, true);
  const uint64_t plainHandlers = vrb::OpcodesThroughHandlers() - before;
  const ScriptOutcome fast = Play(c, false);
  const uint64_t fastHandlers = vrb::OpcodesThroughHandlers() - before - plainHandlers;
  EXPECT_EQ(fast.globals, plain.globals);
  EXPECT_EQ(manager->GetGlobalVariables()->ints.at(0), 570);
  EXPECT_EQ(manager->GetGlobalVariables()->ints.at(1), 15);
  EXPECT_LT(fastHandlers * 50, plainHandlers) << fastHandlers << " of " << plainHandlers
                                              << " opcodes went to their handlers";
}

// ---- Arrays passed to calls, references passed on -----------------------------------------------

// An array kind as a script writes it: its declaration, its local's value form (how a call takes
// the array as an argument), its whole-array and element references, its assignment and list
// assignment, and its values: value k for k = 0 to 2 fills the array, 3 goes into element 1 and 4
// into element 5, past the end.
struct ArrayArgument {
  const char* name;
  uint8_t decl;
  uint8_t valueForm;
  uint8_t arrayRef;
  uint8_t elementRef;
  uint8_t assign;
  uint8_t assignList;
  void (*value)(VrbFunction& f, int k);
  const char* expected;  // the caller's array afterwards
};

// The values of each kind, as ArrayArgument's value pushes them.
void IntOf(VrbFunction& f, int k) {
  static constexpr int32_t kValues[] = {1, 2, 3, 40, 60};
  f.Int(kValues[k]);
}
void BoolOf(VrbFunction& f, int k) { f.Bool(k != 1); }
void TextOf(VrbFunction& f, int k) {
  static constexpr const char* kValues[] = {"a", "b", "c", "x", "y"};
  f.Str(kValues[k]);
}

// main: a = {value 0, 1, 2}; f(a). f(a): a[1] = value 3; g(a). g(a): a[5] = value 4.
void ArrayWrittenByCallees(VrbScript& s, const ArrayArgument& kind) {
  s.Counts(1, 0, 0);
  auto& main = s.Function(0, 1);
  main.Op(kind.decl).I16(0);
  for (int k = 0; k < 3; ++k) kind.value(main, k);
  main.Var(kind.arrayRef, VScope::Local, 0).Op(kind.assignList).U32(3);
  main.Var(kind.valueForm, VScope::Local, 0).Call(GlobalFn(1)).Yield();
  auto& f = s.Function(1, 0);
  f.Int(1).Var(kind.elementRef, VScope::Local, 0);
  kind.value(f, 3);
  f.Op(kind.assign).Var(kind.valueForm, VScope::Local, 0).Call(GlobalFn(2)).Return();
  auto& g = s.Function(1, 0);
  g.Int(5).Var(kind.elementRef, VScope::Local, 0);
  kind.value(g, 4);
  g.Op(kind.assign).Return();
}

// A local array passed as a call's argument is the caller's own array, on both routes: the
// callee's writes, and those of the function it passes the array on to (one lengthening it), show
// in the caller's local.
TEST_F(FastRoute, ACalleesWritesIntoAnArrayArgumentShowInTheCaller) {
  const ArrayArgument kinds[] = {
      {"ints", vrb::DeclIntArray, vrb::IntValue, vrb::IntArrayRef, vrb::IntElementRef, vrb::AssignInt,
       vrb::AssignIntList, &IntOf, "int[1, 40, 3, 0, 0, 60] (6)"},
      {"bools", vrb::DeclBoolArray, vrb::BoolValue, vrb::BoolArrayRef, vrb::BoolElementRef, vrb::AssignBool,
       vrb::AssignBoolList, &BoolOf, "bool[1, 1, 1, 0, 0, 1] (6)"},
      // A text written into an element that exists goes into the element's own text object, which a
      // copy of the array would share: only the lengthening shows such a copy.
      {"texts", vrb::DeclStringArray, vrb::StringValue, vrb::StringArrayRef, vrb::StringElementRef, vrb::AssignString,
       vrb::AssignStringList, &TextOf, "str[\"a\", \"x\", \"c\", \"\", \"\", \"y\"] (6)"},
  };
  for (const ArrayArgument& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Case c {kind.name, [&kind](VrbScript& s, auto&) { ArrayWrittenByCallees(s, kind); }};
    PlayBothRoutes(c, [&] {
      const boost::shared_ptr<CVelProcess> main = manager->FindProcess(1);
      ASSERT_TRUE(main);
      ASSERT_FALSE(main->GetStack().empty());
      EXPECT_EQ(DescribeValue(main->GetStack()[0]), kind.expected);
    });
  }
}

// How the function that holds a reference parameter (its local 0) pushes it again.
enum class PushedAgain : uint8_t {
  PassedOn,           // f(r) passes it on to g(r), which assigns 11 through it
  AssignedFromACall,  // f(r) assigns through it the 22 a call gives ("r = h()")
  Returned,           // f(r) returns it, and the caller assigns 33 through the reference it gets
  ThroughTheCallee,   // f(r) assigns 44 through it, then copies its own local 1 into global 3
};

struct ReferenceArgument {
  const char* name;
  void (*reference)(VrbFunction& f);  // pushes the reference, in the caller
  PushedAgain how;
  void (*readBack)(VrbFunction& f);  // pushes the variable's value, in the caller
  std::array<int32_t, 4> expected;   // globals 0 to 3 afterwards (global 2: the value read back)
};

// main (local 0 an int array, local 1 an int holding 5): the reference pushed, its function
// called, then global 2 := the variable read back. Global int array 1 and map int 1 are the
// variables of other scopes.
void ReferencePushedAgain(VrbScript& s, std::vector<VrbScript>& maps, const ReferenceArgument& c) {
  s.Counts(4, 0, 0, 2);
  maps.emplace_back().Counts(2, 0, 0).Function().Return();
  auto& main = s.Function(0, 2);
  main.Op(vrb::DeclIntArray).I16(0);
  Assign(main, VScope::Local, 1, 5);
  c.reference(main);
  switch (c.how) {
    case PushedAgain::PassedOn: main.Call(GlobalFn(1)); break;
    case PushedAgain::AssignedFromACall: main.Call(GlobalFn(3)); break;
    case PushedAgain::Returned: main.Call(GlobalFn(5)).Int(33).Op(vrb::AssignInt); break;
    case PushedAgain::ThroughTheCallee: main.Call(GlobalFn(6)); break;
  }
  main.Var(vrb::IntRef, VScope::Global, 2);
  c.readBack(main);
  main.Op(vrb::AssignInt).Yield();
  s.Function(1, 0).Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(2)).Return();
  s.Function(1, 0).Var(vrb::IntValue, VScope::Local, 0).Int(11).Op(vrb::AssignInt).Return();
  s.Function(1, 0).Var(vrb::IntValue, VScope::Local, 0).Call(GlobalFn(4)).Op(vrb::AssignInt).Return();
  s.Function(0, 0, true).Int(22).Return();
  s.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Return();
  auto& own = s.Function(1, 1);
  own.Var(vrb::IntValue, VScope::Local, 0).Int(44).Op(vrb::AssignInt);
  own.Var(vrb::IntRef, VScope::Global, 3).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::AssignInt).Return();
}

// A reference held in a local (a parameter) and pushed again still names its variable, on both
// routes: passed on to another call and assigned through there, assigned through with a call's
// result, or returned to the caller and assigned through there. A reference to a local names the
// local of that number in the frame that uses it: the caller's only where the caller uses it.
TEST_F(FastRoute, AReferenceParameterPushedAgainNamesItsVariable) {
  const auto global = [](VrbFunction& f) { f.Var(vrb::IntRef, VScope::Global, 1); };
  const auto readGlobal = [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Global, 1); };
  const auto map = [](VrbFunction& f) { f.Var(vrb::IntRef, VScope::Map, 1); };
  const auto readMap = [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Map, 1); };
  // Element 3 of the empty global int array 1: the write lengthens it.
  const auto element = [](VrbFunction& f) { f.Int(3).Var(vrb::IntElementRef, VScope::Global, 1); };
  const auto readElement = [](VrbFunction& f) { f.Int(3).Var(vrb::IntElement, VScope::Global, 1); };
  const auto local = [](VrbFunction& f) { f.Var(vrb::IntRef, VScope::Local, 1); };
  const auto readLocal = [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Local, 1); };
  const auto localElement = [](VrbFunction& f) { f.Int(2).Var(vrb::IntElementRef, VScope::Local, 0); };
  const auto readLocalElement = [](VrbFunction& f) { f.Int(2).Var(vrb::IntElement, VScope::Local, 0); };
  const ReferenceArgument cases[] = {
      {"global passed on", global, PushedAgain::PassedOn, readGlobal, {0, 11, 11, 0}},
      {"global assigned from a call", global, PushedAgain::AssignedFromACall, readGlobal, {0, 22, 22, 0}},
      {"global returned", global, PushedAgain::Returned, readGlobal, {0, 33, 33, 0}},
      {"map passed on", map, PushedAgain::PassedOn, readMap, {0, 0, 11, 0}},
      {"map assigned from a call", map, PushedAgain::AssignedFromACall, readMap, {0, 0, 22, 0}},
      {"element passed on", element, PushedAgain::PassedOn, readElement, {0, 0, 11, 0}},
      {"element assigned from a call", element, PushedAgain::AssignedFromACall, readElement, {0, 0, 22, 0}},
      {"caller's local returned", local, PushedAgain::Returned, readLocal, {0, 0, 33, 0}},
      {"caller's local element returned", localElement, PushedAgain::Returned, readLocalElement, {0, 0, 33, 0}},
      // The callee's own local 1 takes the write; the caller's keeps its 5.
      {"caller's local in the callee", local, PushedAgain::ThroughTheCallee, readLocal, {0, 0, 5, 44}},
  };
  for (const ReferenceArgument& row : cases) {
    SCOPED_TRACE(row.name);
    const Case c {row.name, [&row](VrbScript& s, std::vector<VrbScript>& maps) { ReferencePushedAgain(s, maps, row); }};
    PlayBothRoutes(c, [&] {
      const std::vector<int32_t> expected(row.expected.begin(), row.expected.end());
      EXPECT_EQ(Globals().ints, expected);
    });
  }
}

}  // namespace

namespace {

// F(0, 0, true): a value read and dropped at once, its read one that meets a bool (l2) where an int
// may be wanted, then g0 = 7.
void DroppedRead(VrbScript& s, const std::function<void(VrbFunction&)>& read) {
  s.Counts(1, 0, 0, 0, 1, 1);
  auto& main = s.Function();
  main.Int(0).Int(0).Bool(true).Call(GlobalFn(1)).Yield();
  auto& f = s.Function(3, 0);
  read(f);
  f.Op(vrb::Drop);
  f.Var(vrb::IntRef, VScope::Global, 0).Int(7).Op(vrb::AssignInt);
  f.Return();
}

}  // namespace

TEST_F(FastRoute, AReadDroppedAtOnceStillStopsOnAValueOfTheWrongKind) {
  struct DroppedReadRow {
    const char* name;
    std::function<void(VrbFunction&)> read;
    bool stops;  // an element reference's index must be an int; a local's value is pushed as it is
  };
  const DroppedReadRow rows[] = {
      {"a reference to a text element whose index is the bool",
       [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Local, 2).Var(vrb::StringElementRef, VScope::Global, 0); },
       true},
      {"a reference to a bool element whose index is the bool",
       [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Local, 2).Var(vrb::BoolElementRef, VScope::Global, 0); },
       true},
      {"the bool pushed as an int", [](VrbFunction& f) { f.Var(vrb::IntValue, VScope::Local, 2); }, false},
  };
  for (const DroppedReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Case c {row.name, [&row](VrbScript& s, std::vector<VrbScript>&) { DroppedRead(s, row.read); }};
    PlayBothRoutes(c, [&] {
      EXPECT_EQ(Globals().ints, std::vector<int32_t> {row.stops ? 0 : 7});
      EXPECT_EQ(manager->IsHalted(), row.stops);
    });
  }
}

TEST_F(FastRoute, AnElementIndexALoopTakesFromAParameterIsLookedAtAsTheLoopStarts) {
  // F(ref g2): a loop counting in its own local writes element l0 of the global int array, l0 an
  // int parameter given a reference (read through it: element g2 = 0) on the handlers' route. A run
  // going round the loop reads its int locals unlooked-at once it has looked at them as it starts;
  // the index is one of them.
  const Case c {"index from a parameter given a reference", [](VrbScript& s, std::vector<VrbScript>&) {
                  s.Counts(3, 0, 0, 1);
                  auto& main = s.Function();
                  main.Var(vrb::IntRef, VScope::Global, 2).Call(GlobalFn(1)).Yield();
                  auto& f = s.Function(1, 1);
                  f.Var(vrb::IntRef, VScope::Local, 1).Int(0).Op(vrb::AssignInt);
                  f.Label("top").Var(vrb::IntValue, VScope::Local, 1).Int(9).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "end");
                  f.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntElementRef, VScope::Global, 0).Int(5)
                      .Op(vrb::AssignInt);
                  f.Var(vrb::IntRef, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 1).Int(1).Op(vrb::Add)
                      .Op(vrb::AssignInt).JumpTo(vrb::Jump, "top");
                  f.Label("end").Return();
                }};
  PlayBothRoutes(c, [&] { EXPECT_EQ(Globals().intArrays.at(0), (IntArray {5})); });
}
