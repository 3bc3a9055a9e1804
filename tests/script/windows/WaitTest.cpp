// Waits: time waits counted in ticks, key waits that collect buttons over two ticks, waits held
// by the exclusive-process gate, task waits, and the saved forms of every wait kind.
#include "tests/script/windows/WindowTestBed.h"

#include <boost/make_shared.hpp>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/VMPWalk.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/waits/VMPKeyWait.h"
#include "game/SubSystem/script/waits/VMPTaskWait.h"
#include "game/SubSystem/script/waits/VMPWait.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"

namespace QorTest {
namespace {

constexpr uint8_t kKeyButton2 = 0x2D;

class WaitTest : public MapTestBed {
protected:
  // Global function 0: g0 := 1, then the wait the body pushes, then g0 := 2.
  // Global function 1: g1 := the result of a key wait of mode, mask and ms (configuration 0).
  void LoadWaits(int32_t waitMs, uint8_t keyOp, int32_t mask, int32_t keyMs) {
    VrbScript global;
    global.Counts(4, 0, 0);
    VrbFunction& timed = global.Function();
    timed.Var(vrb::IntRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt);
    timed.Int(waitMs).Op(vrb::WaitMs);
    timed.Var(vrb::IntRef, VScope::Global, 0).Int(2).Op(vrb::AssignInt).Return();
    VrbFunction& keyWait = global.Function();
    keyWait.Var(vrb::IntRef, VScope::Global, 1).Int(0).Int(mask).Int(keyMs).Op(keyOp).Op(vrb::AssignInt);
    keyWait.Var(vrb::IntRef, VScope::Global, 2).Int(1).Op(vrb::AssignInt).Return();
    LoadGlobal(global);
  }
  int32_t G(size_t i) { return GlobalInt(i); }
  // Holds exactly these keys for the next frame.
  void FrameWith(const std::vector<uint8_t>& down) {
    ReleaseAll();
    for (uint8_t k : down) Hold(k);
    Frame();
  }
};

TEST_F(WaitTest, AThousandMillisecondWaitLetsTheNextOpcodeRunExactlySixtyTicksLater) {
  LoadWaits(1000, 73, 0, 0);
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  Frame();  // the tick that starts the wait
  EXPECT_EQ(G(0), 1);
  for (int tick = 1; tick < 60; ++tick) {
    Frame();
    ASSERT_EQ(G(0), 1) << tick;
  }
  Frame();
  EXPECT_EQ(G(0), 2);
}

TEST_F(WaitTest, FrameCounts) {
  struct Case {
    int32_t ms;
    int32_t frames;
  };
  // The product ms x 60 wraps at 32 bits as the game's own arithmetic did.
  for (const Case& c : {Case {1000, 60}, Case {10, 0}, Case {17, 1}, Case {-1000, -60}, Case {40000000, -1894967},
                        Case {INT32_MIN, 0}}) {
    EXPECT_EQ(CVMPWait(c.ms).GetFrames(), c.frames) << c.ms;
  }
  // A wait of 0 frames is done at its first tick; a negative count as well.
  EXPECT_TRUE(CVMPWait(10).Run());
  EXPECT_TRUE(CVMPWait::FromFrames(INT32_MIN)->Run());
  CVMPWait two(34);  // two frames
  EXPECT_FALSE(two.Run());
  EXPECT_TRUE(two.Run());
}

TEST_F(WaitTest, WaitsAreFrozenWhileAnotherProcessHoldsTheGame) {
  LoadWaits(100, 73, 0, 0);  // 6 frames
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  Frame();
  ExclusiveProcessStack::Push(999);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(G(0), 1);
  ExclusiveProcessStack::Clear();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(G(0), 1);
  Frame();
  EXPECT_EQ(G(0), 2);
}

TEST_F(WaitTest, AKeyWaitReportsTheButtonsOfTwoTicks) {
  struct Case {
    const char* name;
    int32_t mask;
    std::vector<std::vector<uint8_t>> frames;  // keys held on the frames after the start
    int32_t result;
    int resultFrame;  // the frame (1-based) after which the result is there
  };
  const std::vector<Case> cases = {
      {"BTN1 alone", 16, {{}, {kKeyButton1}, {kKeyButton1}}, 16, 3},
      {"BTN1, then BTN2", 48, {{kKeyButton1}, {kKeyButton1, kKeyButton2}}, 48, 2},
      {"unwatched buttons", 16, {{kKeyButton2}, {kKeyUp}, {kKeyButton1}, {}}, 16, 4},
      {"only the horizontal buttons", 12, {{kKeyRight}, {kKeyUp}}, 4, 2},
      {"left is 8", 15, {{kKeyLeft}, {}}, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadWaits(0, 73, c.mask, -1);
    ReleaseAll();
    auto task = CTaskVelProcess::Start(GlobalFn(1));
    Frame();  // the tick that starts the wait
    ASSERT_EQ(G(2), 0);
    for (size_t f = 0; f < c.frames.size(); ++f) {
      FrameWith(c.frames[f]);
      EXPECT_EQ(G(2), static_cast<int>(f + 1) >= c.resultFrame ? 1 : 0) << f;
    }
    EXPECT_EQ(G(1), c.result);
    manager->GetGlobalVariables()->ints.assign(4, 0);
  }
}

TEST_F(WaitTest, KeyWaitTimeOutsAndImmediatePolls) {
  // A time-out of one frame gives 0 at the first tick, whatever is held.
  LoadWaits(0, 74, 16, 10);
  Hold(kKeyButton1);
  auto first = CTaskVelProcess::Start(GlobalFn(1));
  Frame();
  Frame();
  EXPECT_EQ(G(2), 1);
  EXPECT_EQ(G(1), 0);

  // With 0 ms the buttons that satisfy the mode now are given at once (held: mode 1).
  LoadWaits(0, 74, 0xFFFF, 0);
  Hold(kKeyButton1);
  Hold(kKeyRight);
  Frame();
  auto second = CTaskVelProcess::Start(GlobalFn(1));
  Frame();
  EXPECT_EQ(G(2), 1);
  EXPECT_EQ(G(1), 16 | 4);

  // The configuration picks the pad: 1 -> pad 2, which nothing drives here.
  EXPECT_EQ(CVMPKeyWait::PadOfConfig(0), 1u);
  EXPECT_EQ(CVMPKeyWait::PadOfConfig(1), 2u);
  EXPECT_EQ(CVMPKeyWait::PadOfConfig(3), 4u);
  EXPECT_EQ(CVMPKeyWait::PadOfConfig(4), 1u);
  EXPECT_EQ(CVMPKeyWait::Poll(1, 0xFFFF, 1), 0u);
  EXPECT_EQ(CVMPKeyWait::Poll(7, 0xFFFF, 0), 0u);  // no such mode
}

TEST_F(WaitTest, ATaskWaitEndsWhenItsTaskIsGone) {
  LoadWaits(0, 73, 0, 0);
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  CVMPTaskWait wait(task);
  EXPECT_FALSE(wait.Run());
  task->End();
  task.reset();
  Frame();
  EXPECT_TRUE(wait.Run());
}

TEST_F(WaitTest, SavedFormsReadBackAsTheyWereWritten) {
  LoadWaits(0, 73, 0, 0);
  CVelProcess process(GlobalFn(0));
  std::vector<boost::shared_ptr<CVelMiniProcess>> waits = {
      boost::make_shared<CVMPWalk>(boost::shared_ptr<CTaskEventBase>()),
      boost::make_shared<CVMPWaitAction>(MakeVariableRef(VAR_CLASS, 1, 3, false, -1)),
      boost::make_shared<CVMPWait>(500),
      boost::make_shared<CVMPKeyWait>(process, 42, 3, 0x30, 2),
      boost::make_shared<CVMPTaskWait>(boost::weak_ptr<Qor::CTask>()),
  };
  const std::vector<size_t> sizes = {5, 9, 5, 17, 1};
  for (size_t i = 0; i < waits.size(); ++i) {
    Qor::CSaveStream first;
    waits[i]->Serialize(first);
    EXPECT_EQ(first.GetData().size(), sizes[i]) << i;
    EXPECT_EQ(first.GetData()[0], i) << i;
    Qor::CSaveStream reading;
    reading.WriteBytes(first.GetData().data(), first.GetData().size());
    auto loaded = LoadMiniProcess(reading, process);
    ASSERT_TRUE(loaded) << i;
    EXPECT_TRUE(reading.AtEnd()) << i;
    Qor::CSaveStream second;
    loaded->Serialize(second);
    EXPECT_EQ(second.GetData(), first.GetData()) << i;
    // Cut short: no wait.
    Qor::CSaveStream cut;
    cut.WriteBytes(first.GetData().data(), first.GetData().size() - 1);
    if (sizes[i] > 1) {
      EXPECT_FALSE(LoadMiniProcess(cut, process)) << i;
    }
  }
  // Kinds above 4 give no wait.
  Qor::CSaveStream unknown;
  unknown.WriteByte(5);
  EXPECT_FALSE(LoadMiniProcess(unknown, process));

  // Before version 3 a walk carries three more ints and a byte.
  manager->SetSaveVersion(2);
  Qor::CSaveStream legacy;
  legacy.WriteByte(0);
  for (int i = 0; i < 4; ++i) legacy.WriteInt(-1);
  legacy.WriteByte(0);
  legacy.WriteByte(2);  // the next record: a time wait
  legacy.WriteInt(7);
  EXPECT_TRUE(LoadMiniProcess(legacy, process));
  auto next = LoadMiniProcess(legacy, process);
  ASSERT_TRUE(next);
  EXPECT_EQ(static_cast<CVMPWait&>(*next).GetFrames(), 7);
}

}  // namespace
}  // namespace QorTest
