// The scripted map change (opcode 100) frame by frame: a change at once in the same tick, a
// change to the current map that only moves the player, what the player keeps, the frames of a
// change behind a transition with the player's control frozen until it is done, and a change
// whose transition cannot start.
#include "tests/map/MapTestBed.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "game/SubSystem/anim/ITC.h"
#include "game/SubSystem/anim/TaskChange.h"
#include "game/SubSystem/map/TaskMapChange.h"
#include "game/SubSystem/script/vm/Interpreter.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace QorTest {
namespace {

struct Change {
  int32_t map = 1;
  int32_t x = -1;
  int32_t y = -1;
  int32_t floor = -1;
  int32_t mode = 4;
  int32_t p1 = 0;
  int32_t p2 = 0;
  int32_t frames = 0;
  int32_t direction = 4;
};

class MapChangeTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    WriteBasicChipSet();
    MakePlayer();
  }
  void TearDown() override {
    common->composedTarget.Reset();
    MapTestBed::TearDown();
  }

  // Global ints: 0 is set to 1 by the asking process after the change; 1 counts the runs of map
  // function 0.
  void LoadGlobalWith(const Change& change) {
    VrbScript global;
    global.Counts(2, 0, 0);
    global.Function().Return();
    global.Function()
        .Int(change.map)
        .Int(change.x)
        .Int(change.y)
        .Int(change.floor)
        .Int(change.mode)
        .Int(change.p1)
        .Int(change.p2)
        .Int(change.frames)
        .Int(change.direction)
        .Op(100)
        .Var(vrb::IntRef, VScope::Global, 0)
        .Int(1)
        .Op(vrb::AssignInt)
        .Return();
    LoadGlobal(global);
  }
  // A map script whose function 0 counts its runs and whose one map variable the test reads.
  static VrbScript MapScript() {
    VrbScript script;
    script.Counts(1, 0, 0);
    script.Function()
        .Var(vrb::IntRef, VScope::Global, 1)
        .Var(vrb::IntValue, VScope::Global, 1)
        .Int(1)
        .Op(vrb::Add)
        .Op(vrb::AssignInt)
        .Return();
    VrbEventRecord record;
    record.x = 7;
    record.y = 7;
    record.pages = {{-1, -1, -1, -1, -1, -1}};
    script.NumberedEvent(record);
    return script;
  }
  void WriteMaps() {
    WriteMap(2, OpenMap(12, 12));
    WriteScript("0002.vrb", MapScript());
  }
  // Runs the asking global function's first tick (not exclusive).
  void Ask() { CTaskVelProcess::Start(GlobalFn(1))->RunFirstTick(false); }
  int MapNumber() const { return manager->GetMap() ? manager->GetMap()->GetMapNumber() : -1; }
  void MakeComposedTarget() {
    ASSERT_TRUE(textures->CreateTexture(common->composedTarget, 640, 480, false, true));
  }
};

TEST_F(MapChangeTest, ModeOutsideTheKindsChangesInTheSameTick) {
  Enter(1, OpenMap(10, 10), MapScript());
  WriteMaps();
  Player().SetPosition(2, 2, 0);
  Player().GetChara()->SetDirection(3);
  LoadGlobalWith({.map = 2, .x = 3, .y = 4, .floor = 0, .mode = 7, .direction = 1});
  Ask();
  EXPECT_EQ(MapNumber(), 2);
  EXPECT_EQ(GlobalInt(0), 0);  // the tick ended at the change
  EXPECT_EQ(Player().GetX(), 3);
  EXPECT_EQ(Player().GetY(), 4);
  EXPECT_EQ(Player().GetChara()->GetDirection(), 1);
  EXPECT_EQ(Player().GetMap(), manager->GetMap());
  Frame();
  EXPECT_EQ(GlobalInt(0), 1);  // the asking process went on
}

TEST_F(MapChangeTest, SameMapOnlyMovesThePlayer) {
  LoadGlobalWith({.map = 1, .x = -1, .y = 30, .floor = -1, .mode = 4, .direction = 4});
  Enter(1, OpenMap(40, 40), MapScript());
  ASSERT_EQ(GlobalInt(1), 1);
  boost::shared_ptr<CTaskMap> map = manager->GetMap();
  boost::shared_ptr<CTaskEventBase> event = manager->GetEvent(0);
  ASSERT_TRUE(event);
  manager->GetMapVariables()->ints.at(0) = 42;
  Player().SetPosition(5, 2, 0);
  Player().GetChara()->SetDirection(3);
  Ask();
  EXPECT_EQ(manager->GetMap(), map);
  EXPECT_EQ(manager->GetEvent(0), event);
  EXPECT_FALSE(event->IsEnded());
  EXPECT_EQ(manager->GetMapVariables()->ints.at(0), 42);
  EXPECT_EQ(GlobalInt(1), 1);  // map function 0 did not run again
  EXPECT_EQ(Player().GetX(), 5);  // x = -1 keeps the column
  EXPECT_EQ(Player().GetY(), 30);
  EXPECT_EQ(Player().GetChara()->GetDirection(), 3);  // direction 4 keeps the facing
  // The camera follows at once: the cell's centre (30 x 32 + 16) at the view's centre.
  EXPECT_EQ(map->GetCameraY(), 976 - 240);
  Frame();
  Frame();
  EXPECT_EQ(GlobalInt(0), 1);
}

TEST_F(MapChangeTest, ChangeBehindAFadeFreezesControlUntilDone) {
  MakeComposedTarget();
  Enter(1, OpenMap(10, 10), MapScript());
  WriteMaps();
  Player().SetPosition(2, 2, 0);
  LoadGlobalWith({.map = 2, .x = 1, .y = 1, .floor = 0, .mode = 0, .frames = 5, .direction = 2});
  Hold(kKeyRight);
  Ask();  // frame 0: the task is made
  EXPECT_EQ(MapNumber(), 1);
  Frame();  // frame 1: counted
  EXPECT_EQ(MapNumber(), 1);
  Frame();  // frame 2: capture, transition, change
  EXPECT_EQ(MapNumber(), 2);
  EXPECT_EQ(Player().GetX(), 1);
  EXPECT_EQ(Player().GetChara()->GetDirection(), 2);
  // The transition steps in the frame it starts (frame 2) and in frames 3 to 6; frame 7 finds
  // it done; frame 8 ends the map change, which the map still sees alive in that frame.
  for (int frame = 3; frame <= 8; ++frame) {
    Frame();
    EXPECT_EQ(Player().GetX(), 1) << frame;
    EXPECT_EQ(Player().GetStepState(), 0) << frame;
  }
  Frame();  // frame 9: the player walks
  EXPECT_EQ(Player().GetX(), 2);
  EXPECT_FALSE(LogHas("Change"));
}

TEST_F(MapChangeTest, EveryKindStartsItsTransition) {
  MakeComposedTarget();
  Enter(1, OpenMap(10, 10), MapScript());
  WriteMaps();
  for (int32_t mode = 0; mode <= 3; ++mode) {
    auto task = CTaskMapChange::Create(2, 1, 1, 0, mode, 8, 0, 3, 2, nullptr);
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->GetTransitionTask()) << mode;
    Frame();
    Frame();
    ASSERT_TRUE(task->GetTransitionTask()) << mode;
    EXPECT_EQ(task->GetTransitionTask()->GetPriority(), CTaskChange::kMapChangePriority);
    ASSERT_TRUE(task->GetTransitionTask()->GetTransition()) << mode;
    EXPECT_EQ(task->GetTransitionTask()->GetTransition()->GetFrames(), 3);
    for (int i = 0; i < 6 && !task->IsEnded(); ++i) Frame();
    EXPECT_TRUE(task->IsEnded()) << mode;
    EXPECT_TRUE(task->GetTransitionTask()->IsEnded()) << mode;
    Frame();
  }
}

TEST_F(MapChangeTest, TransitionThatCannotStartStillChangesAndEnds) {
  // No composed target: nothing can be captured.
  Enter(1, OpenMap(10, 10), MapScript());
  WriteMaps();
  Player().SetPosition(2, 2, 0);
  LoadGlobalWith({.map = 2, .x = 1, .y = 1, .floor = 0, .mode = 2, .p1 = 16, .p2 = 3, .frames = 30});
  Hold(kKeyRight);
  Ask();
  Frame();
  Frame();
  EXPECT_EQ(MapNumber(), 2);
  EXPECT_EQ(Player().GetX(), 1);
  // "Change失敗！！！Mode:2,P1:16,P2:3" "pTexがNULL" "\n"
  const std::string message = "Change\x8E\xB8\x94s\x81I\x81I\x81IMode:2,P1:16,P2:3pTex\x82\xAANULL\n";
  EXPECT_EQ(LogCount(message), 1u) << Log();
  Frame();  // the task is gone: the player walks
  EXPECT_EQ(Player().GetX(), 2);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(LogCount(message), 1u);
  EXPECT_EQ(MapNumber(), 2);
}

TEST_F(MapChangeTest, NegativeMapNumberMovesThePlayerOnly) {
  MakeComposedTarget();
  Enter(1, OpenMap(10, 10), MapScript());
  boost::shared_ptr<CTaskMap> map = manager->GetMap();
  auto task = CTaskMapChange::Create(-1, 3, 3, 0, 0, 0, 0, 2, 0, nullptr);
  ASSERT_TRUE(task);
  Frame();
  Frame();
  EXPECT_EQ(manager->GetMap(), map);
  EXPECT_EQ(Player().GetX(), 3);
  EXPECT_EQ(Player().GetChara()->GetDirection(), 0);
}

TEST_F(MapChangeTest, NoSystemToOwnTheTask) {
  LoadEmptyGlobal();
  std::remove("error.txt");
  tasks->ReturnSystem();
  CVelProcess process(GlobalFn(0));
  for (int32_t v : {2, 1, 1, 0, 4, 0, 0, 0, 4}) process.PushInt(v);
  EXPECT_EQ(GetOpHandlers()[100](process, 100), OpResult::EndTick);
  EXPECT_TRUE(process.GetStack().empty());
  EXPECT_EQ(MapNumber(), -1);
  std::ifstream file("error.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // "マップ変更タスクが生成できませんでした。\r\n", its line feed written as the log writes one
  EXPECT_NE(text.find("\x83}\x83"
                      "b\x83v\x95\xCF\x8DX\x83^\x83X\x83N\x82\xAA\x90\xB6\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
                      "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81"
                      "B\r\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace QorTest
