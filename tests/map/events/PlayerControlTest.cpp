// The player's control by input and the camera: the walk delay, talking with the first button
// (not while DOWN is held, not through a chip that blocks the way), the talk held back while a
// process holds the game, and the scroll on looping and bounded maps.
#include "tests/map/MapTestBed.h"

#include "game/SubSystem/map/TaskMapLayer.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"

namespace QorTest {
namespace {

class PlayerControlTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadGlobalInts(4);
    PrepareEventScene();
  }

  // Map function 1 adds one to g0, function 2 adds one to g1; function 3 adds one to g2 and
  // keeps going for two more frames.
  void EnterMap(const MapFileWriter& map, const std::vector<VrbEventRecord>& records) {
    VrbScript script;
    script.Function().Return();
    for (int16_t g = 0; g < 2; ++g) Count(script.Function(), g).Return();
    Count(script.Function(), 2).Yield().Yield().Return();
    for (const VrbEventRecord& r : records) script.NumberedEvent(r);
    Enter(1, map, script);
    for (size_t i = 0; i < records.size(); ++i) {
      manager->GetEvent(static_cast<int>(i))->SetChara(boost::make_shared<CMapChara>("npc.bmp", 0));
    }
  }
  static VrbFunction& Count(VrbFunction& f, int16_t g) {
    f.Var(vrb::IntRef, VScope::Global, g).Var(vrb::IntValue, VScope::Global, g).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
    return f;
  }
  static VrbEventRecord Talker(uint16_t x, uint16_t y, int32_t talk) {
    VrbEventRecord r;
    r.x = x;
    r.y = y;
    r.pages = {{-1, talk, -1, -1, -1, -1}};
    return r;
  }
  // Presses and releases the first button: the release is seen at the second frame.
  void Talk(bool holdDown = false) {
    Hold(kKeyButton1);
    if (holdDown) Hold(kKeyDown);
    Frame();
    Hold(kKeyButton1, false);
    Frame();
    Hold(kKeyDown, false);
  }
};

TEST_F(PlayerControlTest, AHeldDirectionStepsOnTheThirdUpdate) {
  EnterMap(OpenMap(10, 10), {});
  Player().SetPosition(2, 2, 0);
  Frame();  // standing still
  Hold(kKeyRight);
  Frame();
  Frame();
  EXPECT_EQ(Player().GetX(), 2);
  Frame();
  EXPECT_EQ(Player().GetX(), 3);
  EXPECT_TRUE(Player().IsWalking());
  // Held through the walk, the next step follows at once when the step ends.
  for (int i = 0; i < 16; ++i) Frame();
  EXPECT_EQ(Player().GetX(), 4);
  Hold(kKeyRight, false);
  // While a process holds the game the player does not move.
  for (int i = 0; i < 16; ++i) Frame();
  EXPECT_FALSE(Player().IsWalking());
  ExclusiveProcessStack::Push(999);
  Hold(kKeyDown);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Player().GetY(), 2);
  ExclusiveProcessStack::Clear();
}

TEST_F(PlayerControlTest, TalkingToTheEventInFront) {
  MapFileWriter map = OpenMap(10, 10);
  map.Cell(0, 1, 5, 5, {0, 2, 0});  // the player's cell there blocks leaving right and left
  EnterMap(map, {Talker(2, 3, 1), Talker(6, 5, 1)});
  Player().SetPosition(2, 2, 0);
  Player().GetChara()->SetDirection(2);  // facing down at event 0
  Frame();

  Talk(true);  // with DOWN held: nothing
  EXPECT_EQ(GlobalInt(0), 0);
  Talk();
  EXPECT_EQ(GlobalInt(0), 1);
  EXPECT_EQ(manager->GetEvent(0)->GetChara()->GetDirection(), 0);  // turned up to the player

  // Facing event 1 from a cell whose chip blocks leaving to the right: no talk.
  Player().SetPosition(5, 5, 0);
  Player().GetChara()->SetDirection(1);
  Frame();
  Talk();
  EXPECT_EQ(GlobalInt(0), 1);
}

TEST_F(PlayerControlTest, ATalkHeldBackWaitsForTheGame) {
  VrbEventRecord front = Talker(2, 3, 3);  // its talk keeps running for two more frames
  VrbEventRecord under = Talker(2, 2, 2);
  EnterMap(OpenMap(10, 10), {front, under});
  CTaskEventBase& mat = *manager->GetEvent(1);
  mat.SetWalkOn(true);
  mat.GetChara()->SetDirection(0);
  Player().SetPosition(2, 2, 0);
  Player().GetChara()->SetDirection(2);
  Frame();

  Talk();
  EXPECT_EQ(GlobalInt(2), 1);  // the front event's talk ran its first tick at once
  EXPECT_EQ(GlobalInt(1), 0);  // the event underneath waits
  EXPECT_FALSE(ExclusiveProcessStack::IsEmpty());
  Frame();
  Frame();
  EXPECT_EQ(GlobalInt(1), 0);
  Frame();
  EXPECT_EQ(GlobalInt(1), 1);
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
}

TEST_F(PlayerControlTest, CameraOnALoopingMap) {
  MapFileWriter map = OpenMap(100, 100).Loop(3);
  map.Cell(0, 0, 90, 93, {0, 5, 0});
  EnterMap(map, {});
  Player().SetPosition(0, 0, 0);
  Frame();
  EXPECT_EQ(manager->GetMap()->GetScrollX(), 2896);
  EXPECT_EQ(manager->GetMap()->GetScrollY(), 2976);
  // The first cell drawn, at (-16, 0), is column 90 of row 93.
  auto layer = manager->GetMap()->GetLayerTask();
  ASSERT_TRUE(layer);
  layer->Gather();
  bool found = false;
  for (const MapDrawItem& item : layer->GetDrawList()) {
    if (item.destination.left == -16 && item.destination.top == 0) {
      EXPECT_EQ(item.source, (Qor::RECT {5 * 32, 0, 6 * 32, 32}));
      found = true;
    }
  }
  EXPECT_TRUE(found);
  layer->GetDrawList().clear();
}

TEST_F(PlayerControlTest, CameraStaysInsideABoundedMap) {
  EnterMap(OpenMap(30, 20), {});
  struct Case {
    int x, y;
    int32_t scrollX, scrollY;
  };
  for (const Case& c : {Case {0, 0, 0, 0}, Case {29, 19, 320, 160}, Case {29, 0, 320, 0}, Case {15, 10, 176, 96}}) {
    Player().SetPosition(c.x, c.y, 0);
    Frame();
    EXPECT_EQ(manager->GetMap()->GetScrollX(), c.scrollX) << c.x << "," << c.y;
    EXPECT_EQ(manager->GetMap()->GetScrollY(), c.scrollY) << c.x << "," << c.y;
  }
}

TEST_F(PlayerControlTest, AHeldBackTalkRunsAgainstTheScriptOfItsMap) {
  // On map 1 the talk of the event underneath is held back behind the front event's talk; the
  // map changes to map 2 before it starts. Map 1's function 2 adds one to g1, map 2's function 2
  // adds one to g0.
  VrbEventRecord front = Talker(2, 3, 3);
  VrbEventRecord under = Talker(2, 2, 2);
  EnterMap(OpenMap(10, 10), {front, under});
  manager->GetEvent(1)->SetWalkOn(true);
  VrbScript second;
  second.Function().Return();
  Count(second.Function(), 1).Return();
  Count(second.Function(), 0).Return();
  WriteMap(2, OpenMap(10, 10));
  WriteScript("0002.vrb", second);
  Player().SetPosition(2, 2, 0);
  Player().GetChara()->SetDirection(2);
  Frame();
  Talk();
  ASSERT_FALSE(ExclusiveProcessStack::IsEmpty());
  manager->ChangeMap(2, false, nullptr);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
  EXPECT_EQ(GlobalInt(1), 1);
  EXPECT_EQ(GlobalInt(0), 0);
}

}  // namespace
}  // namespace QorTest
