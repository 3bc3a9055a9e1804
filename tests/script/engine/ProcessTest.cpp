// Processes across frames: yields, repeats, parallel starts, the exclusive gate, process ids
// and the debug toggle.
#include <functional>

#include <boost/make_shared.hpp>

#include "game/Core/QuitWatch.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"
#include "tests/script/engine/ScriptTestBed.h"

using namespace QorTest;

namespace {

class Processes : public ScriptTestBed {
protected:
  // g[counter] += 1
  static void Count(VrbFunction& f, int16_t counter) {
    f.Var(vrb::IntRef, VScope::Global, counter).Var(vrb::IntValue, VScope::Global, counter).Int(1).Op(vrb::Add)
        .Op(vrb::AssignInt);
  }
  // A function that counts into g[counter] once per frame, `frames` times, then returns.
  static void CountFrames(VrbScript& s, int16_t counter, int frames) {
    auto& f = s.Function();
    for (int i = 0; i < frames; ++i) {
      Count(f, counter);
      f.Yield();
    }
    f.Return();
  }
  // A function that counts into g[counter] every frame, for ever.
  static void CountForever(VrbScript& s, int16_t counter) {
    auto& f = s.Function();
    f.Label("top");
    Count(f, counter);
    f.Yield().JumpTo(vrb::Jump, "top");
  }
  int32_t G(int i) { return Globals().ints[static_cast<size_t>(i)]; }
};

}  // namespace

TEST_F(Processes, YieldResumesAtTheNextFrame) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountFrames(s, 0, 3);
  LoadGlobal(s);
  auto t = Start(GlobalFn(0));
  boost::weak_ptr<CVelProcess> process = t->GetProcess();
  t.reset();  // the system's task set owns the task
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_EQ(G(0), frame);
  }
  EXPECT_FALSE(process.expired());
  Frame();  // returns: the process ends and its task with it
  EXPECT_TRUE(process.expired());
  EXPECT_EQ(manager->GetProcessTableSize(), 0u);
}

TEST_F(Processes, ParallelStartRepeatsAndIsNotStartedTwice) {
  VrbScript s;
  s.Counts(3, 0, 0);
  // f0 starts f1 twice (the second start does nothing), then f2 that finishes at once.
  s.Function().Op(vrb::Spawn).U32(GlobalFn(1)).Int(static_cast<int32_t>(GlobalFn(1))).Op(vrb::SpawnFromStack)
      .Op(vrb::Spawn).U32(GlobalFn(2)).Return();
  // f1: push a value, count, yield, return (it restarts with an empty stack).
  auto& f1 = s.Function();
  f1.Int(77);
  Count(f1, 0);
  f1.Yield().Return();
  // f2 counts once and returns within its first tick: never repeated.
  auto& f2 = s.Function();
  Count(f2, 1);
  f2.Return();
  LoadGlobal(s);
  Start(GlobalFn(0))->RunFirstTick(true);
  EXPECT_EQ(G(0), 1);  // first tick at once
  EXPECT_EQ(G(1), 1);
  std::list<boost::shared_ptr<CVelProcess>> running;
  manager->FindProcessesByFunction(static_cast<int>(GlobalFn(1)), running);
  ASSERT_EQ(running.size(), 1u);
  auto f1Process = running.front();
  EXPECT_TRUE(f1Process->IsRepeat());
  for (int i = 0; i < 6; ++i) Frame();
  // Frames alternate: return (restart), then count again.
  EXPECT_EQ(G(0), 4);
  EXPECT_EQ(G(1), 1);
  EXPECT_LE(f1Process->GetStack().size(), 1u);
}

TEST_F(Processes, ExclusiveStartsHoldTheOthers) {
  VrbScript s;
  s.Counts(3, 0, 0);
  CountFrames(s, 0, 10);  // A
  CountFrames(s, 1, 2);   // B
  CountForever(s, 2);     // C, started non-exclusively at once
  LoadGlobal(s);
  Start(GlobalFn(0))->RunFirstTick(true);
  EXPECT_EQ(ExclusiveProcessStack::Size(), 1u);
  Start(GlobalFn(1))->RunFirstTick(true);
  auto c = Start(GlobalFn(2));
  c->RunFirstTick(false);
  EXPECT_EQ(ExclusiveProcessStack::Size(), 2u);
  EXPECT_EQ(G(0), 1);
  EXPECT_EQ(G(1), 1);
  Frame();  // B counts its second time; A waits; C runs
  EXPECT_EQ(G(0), 1);
  EXPECT_EQ(G(1), 2);
  EXPECT_EQ(G(2), 2);
  Frame();  // B returns and leaves the stack; A was before it in the pass, so waits one more frame
  EXPECT_EQ(ExclusiveProcessStack::Size(), 1u);
  Frame();
  EXPECT_EQ(G(0), 2);
  EXPECT_EQ(G(2), 4);
}

TEST_F(Processes, ExclusiveStartThatFinishesAtOnceLeavesTheStackAsItWas) {
  VrbScript s;
  s.Counts(1, 0, 0);
  s.Function().Return();
  LoadGlobal(s);
  ExclusiveProcessStack::Push(1234);
  Start(GlobalFn(0))->RunFirstTick(true);
  EXPECT_EQ(ExclusiveProcessStack::Get(), std::deque<int32_t>({1234}));
}

TEST_F(Processes, GatedProcessKeepsItsWaitsFrozen) {
  struct CountingWait : CVelMiniProcess {
    int runs = 0;
    bool Run() override { return ++runs >= 3; }
  };
  VrbScript s;
  s.Counts(1, 0, 0);
  CountFrames(s, 0, 5);
  LoadGlobal(s);
  auto t = Start(GlobalFn(0));
  auto wait = boost::make_shared<CountingWait>();
  t->GetProcess()->AddWait(wait);
  ExclusiveProcessStack::Push(999);
  Frame();
  Frame();
  EXPECT_EQ(wait->runs, 0);
  ExclusiveProcessStack::Clear();
  Frame();
  Frame();
  EXPECT_EQ(G(0), 0);
  Frame();  // the wait finishes and the opcodes run in the same tick
  EXPECT_EQ(wait->runs, 3);
  EXPECT_EQ(G(0), 1);
}

TEST_F(Processes, LeavingExclusiveModeNeedsAFirstTickStart) {
  VrbScript s;
  s.Counts(2, 0, 0);
  // f0: take the stack (92), count, yield, leave it (93), count, yield for ever.
  auto& f = s.Function();
  f.Op(vrb::BeginExclusive);
  Count(f, 0);
  f.Yield().Op(vrb::EndExclusive);
  Count(f, 0);
  f.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  LoadGlobal(s);
  // Started by a parallel start (run-now and first-tick kept): 93 releases the stack.
  auto parallel = Start(GlobalFn(0));
  parallel->RunFirstTick(false);
  EXPECT_TRUE(ExclusiveProcessStack::Contains(parallel->GetProcess()->GetId()));
  Frame();  // 93 releases the stack and ends the tick
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
  EXPECT_EQ(G(0), 1);
  Frame();
  EXPECT_EQ(G(0), 2);
  parallel->GetProcess()->Stop();
  Frame();

  // Started by an exclusive first tick (flags cleared afterwards): 93 does nothing.
  auto exclusive = Start(GlobalFn(0));
  exclusive->RunFirstTick(true);
  Frame();
  EXPECT_TRUE(ExclusiveProcessStack::Contains(exclusive->GetProcess()->GetId()));
}

TEST_F(Processes, IdsStartAtOneAndSkipIdsInUse) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountForever(s, 0);
  LoadGlobal(s);
  auto a = Start(GlobalFn(0));
  EXPECT_EQ(a->GetProcess()->GetId(), 1);
  manager->SetProcessCounter(0x7FFFFFFE);
  auto b = Start(GlobalFn(0));
  EXPECT_EQ(b->GetProcess()->GetId(), 0x7FFFFFFF);
  auto c = Start(GlobalFn(0));
  EXPECT_EQ(c->GetProcess()->GetId(), 0);
  auto d = Start(GlobalFn(0));
  EXPECT_EQ(d->GetProcess()->GetId(), 2);  // 1 is still in use
  EXPECT_EQ(manager->FindProcess(2), d->GetProcess());
  EXPECT_FALSE(manager->FindProcess(-1));
}

TEST_F(Processes, DyingProcessNeverStripsAnotherOwnerOfItsId) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountForever(s, 0);
  LoadGlobal(s);
  auto old = boost::make_shared<CVelProcess>(GlobalFn(0));
  old->SetId(5);
  auto restored = boost::make_shared<CVelProcess>(GlobalFn(0));
  restored->SetId(5);
  // The table and the stack name the restored process.
  manager->SetProcessCounter(4);
  manager->RegisterProcess(restored);
  ASSERT_EQ(restored->GetId(), 5);
  ExclusiveProcessStack::Push(5);
  old.reset();
  EXPECT_TRUE(ExclusiveProcessStack::Contains(5));
  restored.reset();
  EXPECT_FALSE(ExclusiveProcessStack::Contains(5));
}

TEST_F(Processes, DebugToggleHoldsEveryProcess) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountForever(s, 0);
  LoadGlobal(s);
  Start(GlobalFn(0));
  common->debugToggle = true;
  Frame();
  Frame();
  EXPECT_EQ(G(0), 0);
  common->debugToggle = false;
  Frame();
  EXPECT_EQ(G(0), 1);
}

TEST_F(Processes, UnresolvedFunctionGetsAProcessAndAnIdThatItsFirstTickEnds) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountForever(s, 0);
  LoadGlobal(s);
  auto t = Start(GlobalFn(3));
  ASSERT_TRUE(t->GetProcess());
  const int id = t->GetProcess()->GetId();
  EXPECT_GT(id, 0);
  // Scripts see process ids: the unresolved start used one up.
  EXPECT_EQ(Start(GlobalFn(0))->GetProcess()->GetId(), id + 1);
  t->RunFirstTick(true);
  EXPECT_TRUE(t->IsEnded());
  EXPECT_FALSE(t->GetProcess());
  EXPECT_FALSE(manager->FindProcess(id));
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
}

TEST_F(Processes, LiveProcessesAreCapped) {
  VrbScript s;
  s.Counts(1, 0, 0);
  CountForever(s, 0);
  LoadGlobal(s);
  std::vector<boost::shared_ptr<CTaskVelProcess>> started;
  for (size_t i = 0; i < CTaskVelProcess::kMaxLiveProcesses; ++i) started.push_back(Start(GlobalFn(0)));
  EXPECT_EQ(manager->GetProcessTableSize(), CTaskVelProcess::kMaxLiveProcesses);
  auto refused = Start(GlobalFn(0));
  EXPECT_FALSE(refused->GetProcess());
  EXPECT_TRUE(refused->IsEnded());
  // Once one ends, a new one is taken again.
  started.front()->GetProcess()->Stop();
  Frame();
  EXPECT_TRUE(Start(GlobalFn(0))->GetProcess());
}

// The loop counts into g0; with "x = y" in it as well, the value step runs straight after the
// reference, and with loops of several lengths the check falls on that step too.
TEST_F(Processes, ALoopThatNeverYieldsGivesUpItsTickWhenTheProgramCloses) {
  for (int chained = -1; chained < 3; ++chained) {
    SCOPED_TRACE(chained);
    VrbScript s;
    s.Counts(1, 0, 0);
    auto& f = s.Function(0, 2);
    f.Label("top");
    if (chained >= 0) {
      for (int i = 0; i < chained; ++i) f.Op(vrb::Drop);  // on an empty stack: does nothing
      f.Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::AssignInt);
    }
    Count(f, 0);
    f.JumpTo(vrb::Jump, "top");
    LoadGlobal(s);
    Qor::CManualResetEvent quit;
    Qor::CQuitWatch watch(&quit);
    quit.Set();
    auto t = Start(GlobalFn(0));
    Frame();  // returns instead of spinning for ever
    const int counted = G(0);
    EXPECT_GT(counted, 0);
    // The process stays where it stood and goes on from there at its next tick.
    EXPECT_TRUE(t->GetProcess());
    EXPECT_FALSE(t->IsEnded());
    Frame();
    EXPECT_GT(G(0), counted);
    // Work run on purpose after the request gets its grace first.
    Qor::CQuitWatch::GrantGrace(4);
    const int before = G(0);
    Frame();
    EXPECT_GT(G(0) - before, (counted - 1) * 4);
    t->End();
  }
}

TEST_F(Processes, DeepChainsOfFirstTicksWaitForTheNextFrame) {
  // Function i starts function i + 1 as a parallel process, then counts once and idles.
  constexpr int kChain = 300;
  VrbScript s;
  s.Counts(1, 0, 0);
  for (int i = 0; i < kChain; ++i) {
    auto& f = s.Function();
    if (i + 1 < kChain) f.Op(vrb::Spawn).U32(GlobalFn(static_cast<uint32_t>(i + 1)));
    Count(f, 0);
    f.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  }
  LoadGlobal(s);
  Start(GlobalFn(0))->RunFirstTick(false);
  EXPECT_LT(G(0), kChain);
  for (int frame = 0; frame < 10 && G(0) < kChain; ++frame) Frame();
  EXPECT_EQ(G(0), kChain);
}

TEST_F(Processes, RunawayRecursionOrPushingEndsOnlyThatProcess) {
  struct Case {
    const char* limit;
    std::function<void(VrbFunction&)> body;
  } cases[] = {
      {"call depth", [](VrbFunction& f) { f.Call(GlobalFn(0)); }},
      {"value stack", [](VrbFunction& f) { f.Label("top").Int(1).JumpTo(vrb::Jump, "top"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    tasks->ChangeSystem([] { new IdleSystem; });
    VrbScript s;
    s.Counts(1, 0, 0);
    c.body(s.Function());
    CountForever(s, 0);
    LoadGlobal(s);
    boost::weak_ptr<CVelProcess> runaway = Start(GlobalFn(0))->GetProcess();
    Start(GlobalFn(1));
    Frame();
    EXPECT_TRUE(runaway.expired());
    EXPECT_TRUE(LogHas(std::string("outgrew its ") + c.limit));
    Frame();
    EXPECT_EQ(G(0), 2);  // the other process goes on
  }
}
