// Event movement: moves split into steps, the walk of 32 pixels, blocking by chips, edges and
// events, diagonal routes and sliding, floor changes, the touch triggers, the direction map and
// turns queued behind steps.
#include "tests/map/MapTestBed.h"

#include <limits>

namespace QorTest {
namespace {

class MovementTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadGlobalInts(4);
    PrepareEventScene();
  }

  // A 10 x 10 map with open floors 0 to 2; events 0.. from the records; map function 1 adds one
  // to g0 (trigger 2), function 2 adds one to g1 (trigger 3).
  void EnterMap(MapFileWriter map, const std::vector<VrbEventRecord>& records) {
    VrbScript script;
    script.Function().Return();
    for (int16_t g = 0; g < 2; ++g) {
      script.Function().Var(vrb::IntRef, VScope::Global, g).Var(vrb::IntValue, VScope::Global, g).Int(1)
          .Op(vrb::Add).Op(vrb::AssignInt).Return();
    }
    for (const VrbEventRecord& r : records) script.NumberedEvent(r);
    Enter(1, map, script);
    for (size_t i = 0; i < records.size(); ++i) {
      Event(static_cast<int>(i)).SetChara(boost::make_shared<CMapChara>("npc.bmp", 0));
    }
  }
  static MapFileWriter Floors(int16_t width = 10, int16_t height = 10) {
    MapFileWriter map = OpenMap(width, height);
    map.Fill(1, 0, {0, 0, 0}).Fill(2, 0, {0, 0, 0});
    return map;
  }
  static VrbEventRecord At(uint16_t x, uint16_t y, uint8_t floor = 0) {
    VrbEventRecord r;
    r.x = x;
    r.y = y;
    r.floor = floor;
    r.pages = {{-1, -1, 1, 2, -1, -1}};
    return r;
  }
  CTaskEventBase& Event(int number) { return *manager->GetEvent(number); }
  // Frames until the event stands still (at most 100).
  int FramesToStand(CTaskEventBase& event) {
    int frames = 0;
    while (event.IsWalking() && frames < 100) {
      Frame();
      ++frames;
    }
    return frames;
  }
};

TEST_F(MovementTest, MovesSplitIntoStepsOfSixteenFrames) {
  EnterMap(Floors(), {At(2, 5)});
  CTaskEventBase& npc = Event(0);
  EXPECT_TRUE(npc.MoveBy(0, 0, false));
  EXPECT_FALSE(npc.IsWalking());

  npc.MoveBy(3, -1, false);
  // The diagonal step (1, -1) starts at once; (1, 0) twice waits.
  EXPECT_EQ(npc.GetX(), 3);
  EXPECT_EQ(npc.GetY(), 4);
  ASSERT_EQ(npc.GetStepCommands().size(), 2u);
  EXPECT_EQ(npc.GetStepCommands()[0].a, 1);
  EXPECT_EQ(npc.GetStepCommands()[0].b, 0);
  const int32_t offsetX = npc.GetGraphicOffsetX();
  for (int i = 0; i < 8; ++i) Frame();
  // Half way: 16 pixels from the old cell on both axes.
  EXPECT_EQ(npc.GetChara()->GetX(), 2 * 32 + 16 + offsetX);
  EXPECT_EQ(npc.GetChara()->GetY(), 5 * 32 - 16 + npc.GetGraphicOffsetY());
  for (int i = 0; i < 7; ++i) Frame();
  EXPECT_EQ(npc.GetX(), 3);
  Frame();  // the 16th frame: arrived, and the next step starts in the same frame
  EXPECT_EQ(npc.GetX(), 4);
  EXPECT_EQ(FramesToStand(npc), 32);
  EXPECT_EQ(npc.GetX(), 5);
  EXPECT_EQ(npc.GetChara()->GetX(), 5 * 32 + offsetX);
}

TEST_F(MovementTest, EdgesAndChipsBlockAndTurn) {
  MapFileWriter map = Floors();
  map.Cell(0, 1, 3, 2, {0, 1, 0});  // a blocking chip above the open ground at (3, 2)
  EnterMap(map, {At(0, 0), At(2, 2)});
  CTaskEventBase& corner = Event(0);
  corner.MoveBy(-1, 0, true);
  EXPECT_EQ(corner.GetX(), 0);
  EXPECT_FALSE(corner.IsWalking());
  EXPECT_EQ(corner.GetChara()->GetDirection(), 3);  // turned left anyway
  corner.MoveBy(0, -1, true);
  EXPECT_EQ(corner.GetChara()->GetDirection(), 0);

  CTaskEventBase& npc = Event(1);
  npc.MoveBy(1, 0, true);
  EXPECT_EQ(npc.GetX(), 2);
  EXPECT_EQ(npc.GetChara()->GetDirection(), 1);
  // A fixed direction does not turn.
  npc.SetFixedDirection(true);
  npc.MoveBy(0, 1, true);
  EXPECT_EQ(npc.GetChara()->GetDirection(), 1);
  EXPECT_EQ(npc.GetY(), 3);
}

TEST_F(MovementTest, DiagonalStepsTakeTheFreeRouteOrSlide) {
  MapFileWriter map = Floors();
  map.Cell(0, 1, 3, 2, {0, 1, 0});                                // right of (2, 2)
  map.Cell(0, 1, 7, 2, {0, 1, 0}).Cell(0, 1, 7, 3, {0, 1, 0});    // right of and diagonal to (6, 2)
  EnterMap(map, {At(2, 2), At(6, 2), At(6, 6)});
  CTaskEventBase& viaBelow = Event(0);
  viaBelow.MoveBy(1, 1, true);
  EXPECT_EQ(viaBelow.GetX(), 3);
  EXPECT_EQ(viaBelow.GetY(), 3);

  CTaskEventBase& sliding = Event(1);
  sliding.MoveBy(1, 1, true);
  EXPECT_EQ(sliding.GetX(), 6);  // both routes blocked and no sliding
  EXPECT_EQ(sliding.GetY(), 2);
  sliding.SetSlideDiagonally(true);
  sliding.MoveBy(1, 1, true);
  EXPECT_EQ(sliding.GetX(), 6);  // slid down alone
  EXPECT_EQ(sliding.GetY(), 3);
  EXPECT_EQ(sliding.GetStepDx(), 0);

  // The direction map turns a step right into a step left.
  CTaskEventBase& mirrored = Event(2);
  mirrored.GetDirectionMap()[5] = 3;
  mirrored.MoveBy(1, 0, true);
  EXPECT_EQ(mirrored.GetX(), 5);
}

TEST_F(MovementTest, FloorCellsCarryMoversUpAndDown) {
  MapFileWriter map = Floors();
  map.FloorByte(2, 3, 1, 0x01);  // floor-up cell right of the player on floor 2
  map.FloorByte(1, 5, 5, 0x02);  // floor-down cell right of the event on floor 1
  map.FloorByte(1, 6, 1, 0x01);  // floor-up cell right of the event on floor 1 ...
  map.FloorByte(2, 6, 1, 0x80);  // ... whose cell above is not passable for events
  EnterMap(map, {At(4, 5, 1), At(5, 1, 1)});
  Player().SetPosition(2, 1, 2);
  Player().MoveBy(1, 0, true);
  EXPECT_EQ(Player().GetX(), 3);
  EXPECT_EQ(Player().GetFloor(), 2);  // no floor above the top one

  CTaskEventBase& down = Event(0);
  down.MoveBy(1, 0, true);
  EXPECT_EQ(down.GetX(), 5);
  EXPECT_EQ(down.GetFloor(), 0);
  EXPECT_EQ(down.GetPreviousFloor(), 1);
  EXPECT_EQ(down.GetChara()->GetLayer(), 0);

  CTaskEventBase& stays = Event(1);
  stays.MoveBy(1, 0, true);
  EXPECT_EQ(stays.GetX(), 6);
  EXPECT_EQ(stays.GetFloor(), 1);
}

TEST_F(MovementTest, BlockedStepsStartTheTouchTriggers) {
  EnterMap(Floors(), {At(3, 1), At(6, 6)});
  Player().SetPosition(2, 1, 0);
  CTaskEventBase& touched = Event(0);
  touched.GetChara()->SetDirection(2);
  Frame();  // the characters take their places on the screen

  // The player's step by input into the event: the player turns, stays, the event turns to the
  // player and starts trigger 2; the input flag is used up.
  Player().GetChara()->SetDirection(2);
  Player().SetMovedByInput(true);
  Player().MoveBy(1, 0, true);
  EXPECT_EQ(Player().GetX(), 2);
  EXPECT_EQ(Player().GetChara()->GetDirection(), 1);
  EXPECT_EQ(touched.GetChara()->GetDirection(), 3);
  EXPECT_EQ(GlobalInt(0), 1);
  EXPECT_FALSE(Player().IsMovedByInput());
  // A scripted step blocked the same way starts nothing.
  Player().MoveBy(1, 0, true);
  EXPECT_EQ(GlobalInt(0), 1);

  // An event whose step the player blocks starts trigger 3, again every frame it retries.
  CTaskEventBase& pusher = Event(1);
  pusher.SetPosition(2, 2, 0);
  pusher.MoveBy(0, -1, false);
  EXPECT_EQ(GlobalInt(1), 1);
  EXPECT_TRUE(pusher.IsWalking());
  Frame();
  Frame();
  EXPECT_EQ(GlobalInt(1), 3);
  EXPECT_EQ(pusher.GetY(), 2);
  // Dropped instead of waiting: once.
  pusher.ClearStepCommands();
  Frame();
  pusher.MoveBy(0, -1, true);
  EXPECT_EQ(GlobalInt(1), 4);
  Frame();
  EXPECT_EQ(GlobalInt(1), 4);
}

TEST_F(MovementTest, WalkOnEventsAreTouchedByArriving) {
  EnterMap(Floors(), {At(3, 1), At(6, 6)});
  CTaskEventBase& mat = Event(0);
  mat.SetWalkOn(true);
  Player().SetPosition(2, 1, 0);
  Player().MoveBy(1, 0, true);  // a walk-on event does not block the player
  EXPECT_EQ(Player().GetX(), 3);
  FramesToStand(Player());
  EXPECT_EQ(GlobalInt(0), 1);  // touched when the player arrived

  mat.SetPosition(8, 8, 0);
  CTaskEventBase& crawler = Event(1);
  crawler.SetWalkOn(true);
  crawler.SetPosition(3, 2, 0);
  crawler.MoveBy(0, -1, true);
  EXPECT_EQ(crawler.GetY(), 1);
  FramesToStand(crawler);
  EXPECT_EQ(GlobalInt(1), 1);  // arrived on the player's cell: touching
}

TEST_F(MovementTest, AFastWalkSumsItsProgressInSinglePrecision) {
  // At 16.3 pixels a frame (what a speed of 163 tenths gives) the second frame's sum
  // 1068236 + 1068236.88 rounds to 2136473 in single precision; 32 pixels come off, the rest
  // carries into the next step.
  EnterMap(Floors(), {At(2, 5)});
  CTaskEventBase& npc = Event(0);
  npc.SetSpeed(static_cast<float>(163) * 0.1f);
  npc.MoveBy(3, 0, true);
  Frame();
  EXPECT_EQ(npc.GetProgressX(), 1068236);
  Frame();
  EXPECT_EQ(npc.GetProgressX(), 2136473 - (32 << 16));
  EXPECT_EQ(npc.GetX(), 4);  // the next step started on arriving
}

TEST_F(MovementTest, CellsAtTheEndOfTheIntRangeWrapInsteadOfOverflowing) {
  // A script may place an event anywhere; on a looping 10 x 10 map the cell arithmetic wraps
  // around the 32-bit range: column 2147483647 stands in column 7, the step right leads to
  // column -2147483648, which is column 2.
  constexpr int32_t kEnd = std::numeric_limits<int32_t>::max();
  EnterMap(Floors().Loop(3), {At(2, 5)});
  CTaskEventBase& npc = Event(0);
  npc.SetPosition(kEnd, kEnd, 0);
  EXPECT_EQ(npc.GetChara()->GetX(), 288);  // (2^31 - 1) * 32 wraps to -32, which the map wraps
  npc.MoveBy(1, 0, true);
  EXPECT_EQ(npc.GetX(), 2);
  npc.SetPosition(kEnd, kEnd, 0);
  npc.MoveBy(1, 1, true);
  EXPECT_EQ(npc.GetY(), 2);
  Player().SetPosition(kEnd, kEnd, 0);
  Player().GetChara()->SetDirection(1);
  Hold(kKeyButton1);
  Frame();
  Hold(kKeyButton1, false);
  Hold(kKeyRight);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Player().GetX(), 2);
  // A move across the whole int range is cut to 65536 steps on each axis: the first step starts, the
  // rest wait in the queue.
  npc.SetPosition(2, 5, 0);
  npc.MoveBy(kEnd, std::numeric_limits<int32_t>::min(), false);
  EXPECT_EQ(npc.GetStepCommands().size(), 65535u);
  npc.ClearStepCommands();
}

TEST_F(MovementTest, TurnsQueuedBehindStepsWaitForThem) {
  EnterMap(Floors(), {At(1, 1)});
  CTaskEventBase& npc = Event(0);
  npc.MoveBy(2, 0, true);
  npc.Turn(0);
  EXPECT_EQ(npc.GetChara()->GetDirection(), 1);
  for (int i = 0; i < 31; ++i) Frame();
  EXPECT_EQ(npc.GetChara()->GetDirection(), 1);
  EXPECT_TRUE(npc.IsWalking());
  Frame();
  EXPECT_EQ(npc.GetChara()->GetDirection(), 0);
  EXPECT_FALSE(npc.IsWalking());
  EXPECT_EQ(npc.GetX(), 3);
  // Standing, a turn is at once.
  npc.Turn(2);
  EXPECT_EQ(npc.GetChara()->GetDirection(), 2);
}

}  // namespace
}  // namespace QorTest
