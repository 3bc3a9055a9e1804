// Map events: numbering from the script's records, start functions after map function 0, page
// triggers 0 and 4, the end function (its log and the script it belongs to), and the events'
// section of a save file.
#include "tests/map/MapTestBed.h"

#include <algorithm>

#include "game/Core/SaveStream.h"
#include "game/Drawing/AfterImage.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "tests/support/ByteWriter.h"

namespace QorTest {
namespace {

// "0イベントのOnEndが１フレームで終わりません。"
const std::string kOnEndTooLong =
    "0\x83" "C\x83x\x83\x93\x83g\x82\xCCOnEnd\x82\xAA\x82P\x83t\x83\x8C\x81[\x83\x80\x82\xC5\x8FI\x82\xED\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

class EventsTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadGlobalInts(4);
    WriteBasicChipSet();
  }
  // g[index] = g[index] * 10 + digit.
  static VrbFunction& AppendDigit(VrbFunction& f, int16_t index, int32_t digit) {
    f.Var(vrb::IntRef, VScope::Global, index).Var(vrb::IntValue, VScope::Global, index).Int(10).Op(vrb::Mul).Int(digit)
        .Op(vrb::Add).Op(vrb::AssignInt);
    return f;
  }
  static VrbEventRecord Record(uint16_t x, uint16_t y) {
    VrbEventRecord r;
    r.x = x;
    r.y = y;
    return r;
  }
  // The event of a version 9 save ("old.save"), restored: walk-on by its priority type, at
  // (3, 2), of the given size.
  boost::shared_ptr<CTaskEventBase> RestoreVersionNine(int32_t width, int32_t height) {
    ByteWriter v9;
    v9.I32(0).I32(1).I32(0).F32(2.0f).I32(0).I32(0).I32(3).I32(2).I32(width).I32(height).I32(0).I32(0).I32(0).I32(0);
    v9.Zeros(8).I32(0).I32(0).I32(-1).I32(-1).I32(0).I32(-1).I32(-1).I32(0).I32(0);
    v9.U8(0).U8(1).U8(0).U8(1).U8(0).U8(0);  // flags up to "drop blocked steps"; no walk-on byte
    v9.U8(0).I32(0);                         // no character, empty reserved list
    for (int i = 0; i < 6; ++i) v9.I32(-1);  // trigger processes; no direction map
    folder.WriteFile("old.save", v9.Data());
    manager->SetSaveVersion(9);
    Qor::CSaveStream in;
    in.LoadFile("old.save");
    auto restored = CTaskEventBase::Restore(in, &savedRecord);
    EXPECT_TRUE(in.AtEnd());
    return restored;
  }
  MapEventRecord savedRecord;
};

TEST_F(EventsTest, RecordsMakeNumberedAndUnnumberedEvents) {
  VrbScript script;
  AppendDigit(script.Function(), 0, 1).Return();  // map function 0
  AppendDigit(script.Function(), 0, 2).Return();  // start function of event 0
  VrbEventRecord first = Record(1, 1);
  first.priorityType = 9;
  first.startFunction = 1;
  VrbEventRecord third = Record(3, 2);
  third.priorityType = 4;
  third.floor = 1;
  script.NumberedEvent(first).EmptySlot().UnnumberedEvent(Record(2, 2)).NumberedEvent(third);
  Enter(1, OpenMap(6, 6), script);

  auto zero = manager->GetEvent(0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->GetX(), 1);
  EXPECT_EQ(zero->GetPriorityType(), 0);
  EXPECT_FALSE(manager->GetEvent(1));
  auto two = manager->GetEvent(2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->GetX(), 3);
  EXPECT_EQ(two->GetFloor(), 1);
  EXPECT_EQ(two->GetPriorityType(), 4);
  auto unnumbered = manager->GetMap()->GetEventAt(0, 2, 2, false);
  ASSERT_TRUE(unnumbered);
  EXPECT_EQ(unnumbered->GetNumber(), 0xFFFF);
  // The events stand in the solid grid; map function 0 ran before the start function.
  EXPECT_EQ(manager->GetMap()->GetEventAt(0, 1, 1, false), zero);
  EXPECT_EQ(manager->GetMap()->GetEventAt(1, 3, 2, false), two);
  EXPECT_EQ(GlobalInt(0), 12);

  // A map change ends them; they leave the grids at the next update pass.
  manager->ChangeMap(1, false, nullptr);
  Frame();
  EXPECT_NE(manager->GetEvent(0), zero);
}

TEST_F(EventsTest, PagesStartTriggersZeroAndFour) {
  VrbScript script;
  script.Function().Return();
  AppendDigit(script.Function(), 0, 1).Return();                                  // 1: trigger 0
  auto& parallel = script.Function();                                             // 2: trigger 4
  parallel.Var(vrb::IntRef, VScope::Global, 1).Var(vrb::IntValue, VScope::Global, 1).Int(1).Op(vrb::Add)
      .Op(vrb::AssignInt).Yield().Return();
  auto& holder = script.Function();  // 3: holds the game for ever
  holder.Op(vrb::BeginExclusive).Label("top").Yield().JumpTo(vrb::Jump, "top");
  VrbEventRecord record = Record(2, 2);
  record.pages = {{-1, -1, -1, -1, -1, -1}, {1, -1, -1, -1, 2, -1}};
  script.NumberedEvent(record);
  Enter(1, OpenMap(4, 4), script);
  auto event = manager->GetEvent(0);
  ASSERT_TRUE(event);

  event->SetPage(-1);
  event->SetPage(2);
  EXPECT_EQ(event->GetPage(), 0);
  EXPECT_EQ(GlobalInt(0), 0);

  event->SetPage(1);
  EXPECT_EQ(event->GetPage(), 1);
  EXPECT_EQ(GlobalInt(0), 1);  // trigger 0 ran its first tick at once
  EXPECT_EQ(GlobalInt(1), 1);  // so did trigger 4
  EXPECT_NE(event->GetTriggerProcess(4), -1);
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());

  // The parallel function starts over whenever it returns (one tick adds, the next returns),
  // also while another process holds the game.
  CTaskVelProcess::Start(3)->RunFirstTick(true);
  ASSERT_FALSE(ExclusiveProcessStack::IsEmpty());
  Frame();
  Frame();
  EXPECT_EQ(GlobalInt(1), 2);
  // Selecting the page again starts both triggers again; the old parallel run finishes and is
  // not started over.
  const int32_t before = event->GetTriggerProcess(4);
  event->SetPage(1);
  EXPECT_EQ(GlobalInt(0), 11);
  EXPECT_EQ(GlobalInt(1), 3);
  EXPECT_NE(event->GetTriggerProcess(4), before);
  Frame();
  Frame();
  EXPECT_EQ(GlobalInt(1), 4);
  EXPECT_FALSE(manager->FindProcess(before));
}

TEST_F(EventsTest, EndFunctionRunsOneTickAgainstItsOwnScript) {
  // Map 1's function 1 sets g0 to 1, map 2's function 1 sets it to 2. Map 1's event ends when the
  // map changes to map 2, after map 2's script has been loaded.
  VrbScript first;
  first.Function().Return();
  AppendDigit(first.Function(), 0, 1).Return();
  auto& slow = first.Function();  // 2: does not end in one tick
  slow.Yield().Return();
  VrbEventRecord ending = Record(1, 1);
  ending.endFunction = 1;
  VrbEventRecord lingering = Record(2, 1);
  lingering.endFunction = 2;
  first.NumberedEvent(ending).NumberedEvent(lingering);
  VrbScript second;
  second.Function().Return();
  AppendDigit(second.Function(), 0, 2).Return();

  WriteMap(2, OpenMap(4, 4));
  WriteScript("0002.vrb", second);
  Enter(1, OpenMap(4, 4), first);
  manager->ChangeMap(2, false, nullptr);
  Frame();
  EXPECT_EQ(GlobalInt(0), 1);
  // "1イベントのOnEndが..." names the event that did not finish.
  EXPECT_TRUE(LogHas("1" + kOnEndTooLong.substr(1)));
  EXPECT_FALSE(LogHas(kOnEndTooLong));
}

TEST_F(EventsTest, SaveSectionRoundTripsAndOlderVersionsRead) {
  VrbScript script;
  script.Function().Return();
  VrbEventRecord record = Record(3, 2);
  record.pages = {{-1, -1, -1, -1, -1, -1}};
  script.NumberedEvent(record);
  Enter(1, OpenMap(6, 6), script);
  WritePicture("hero.bmp", 96, 128);
  auto event = manager->GetEvent(0);
  event->SetChara(boost::make_shared<CMapChara>("hero.bmp", 1));
  event->SetPriorityType(1);
  event->SetWalkOn(true);
  event->SetSpeed(4.0f);
  event->GetDirectionMap()[5] = 3;
  event->GetChara()->SetDirection(3);
  event->GetChara()->SetAfterImage(4, 200, 500, 1, 0, 0x808080);

  Qor::CSaveStream saved;
  event->Save(saved);
  const std::vector<uint8_t> bytes = saved.GetData();
  event->End();
  Frame();

  folder.WriteFile("event.save", bytes);
  MapEventRecord mapRecord;
  mapRecord.pages.push_back({-1, -1, -1, -1, -1, -1});
  {
    Qor::CSaveStream in;
    in.LoadFile("event.save");
    auto restored = CTaskEventBase::Restore(in, &mapRecord);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(restored->GetNumber(), 0);
    EXPECT_EQ(manager->GetEvent(0), restored);
    EXPECT_EQ(restored->GetX(), 3);
    EXPECT_EQ(restored->GetY(), 2);
    EXPECT_FLOAT_EQ(restored->GetSpeed(), 4.0f);
    EXPECT_TRUE(restored->IsWalkOn());
    EXPECT_EQ(restored->GetDirectionMap().at(5), 3);
    ASSERT_TRUE(restored->GetChara());
    EXPECT_EQ(restored->GetChara()->GetDirection(), 3);
    EXPECT_EQ(restored->GetChara()->GetFrameWidth(), 32);
    ASSERT_NE(restored->GetChara()->GetAfterImage(), nullptr);
    EXPECT_EQ(restored->GetChara()->GetAfterImage()->GetInterval(), 4);
    // Version 17 and later: a walk-on event stands in its grid at once.
    EXPECT_EQ(manager->GetMap()->GetEventAt(0, 3, 2, true), restored);
    restored->End();
  }
}

TEST_F(EventsTest, VersionNineReadsWalkOnFromThePriorityType) {
  VrbScript script;
  script.Function().Return();
  Enter(1, OpenMap(6, 6), script);
  auto restored = RestoreVersionNine(1, 1);
  EXPECT_TRUE(restored->IsWalkOn());
  EXPECT_EQ(restored->GetX(), 3);
  // Before version 17 the event joins its grid at its first update.
  EXPECT_FALSE(manager->GetMap()->GetEventAt(0, 3, 2, true));
  Frame();
  EXPECT_EQ(manager->GetMap()->GetEventAt(0, 3, 2, true), restored);
  Qor::CSaveStream again;
  again.LoadFile("old.save");
  CTaskEventBase::SkipSaved(again);
  EXPECT_TRUE(again.AtEnd());
}

// A damaged save can give an event a huge size. Joining and leaving the grids then costs the
// map's area, not the event's: the cells past the edge wrap onto a looping map and clamp to the
// first row and column of another, which the first cells past the edge reach already.
TEST_F(EventsTest, AHugeSavedEventCostsTheMapsAreaAndCoversTheSameCells) {
  struct Case {
    int8_t loop;
    std::vector<int> columns;  // the cells the event covers on a 6 x 6 map from (3, 2)
    std::vector<int> rows;
  };
  const Case cases[] = {
      {0, {0, 3, 4, 5}, {0, 2, 3, 4, 5}},
      {3, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.loop));
    VrbScript script;
    script.Function().Return();
    Enter(1, OpenMap(6, 6).Loop(c.loop), script);
    auto restored = RestoreVersionNine(1 << 30, 1 << 30);
    auto map = manager->GetMap();
    const uint64_t before = map->GetEventCellWrites();
    Frame();
    Frame();
    // Each frame leaves and joins the grid: at most (2 x 6 + 1)^2 cells each way, where the
    // saved size, clamped to 1024, would write a million.
    EXPECT_LE(map->GetEventCellWrites() - before, 4u * 13 * 13);
    for (int x = 0; x < 6; ++x) {
      for (int y = 0; y < 6; ++y) {
        const bool covered = std::count(c.columns.begin(), c.columns.end(), x) > 0 &&
                             std::count(c.rows.begin(), c.rows.end(), y) > 0;
        EXPECT_EQ(map->GetEventAt(0, x, y, true) == restored, covered) << x << "," << y;
      }
    }
    restored->SetOnGrid(false);
    for (int x = 0; x < 6; ++x) {
      for (int y = 0; y < 6; ++y) EXPECT_FALSE(map->GetEventAt(0, x, y, true)) << x << "," << y;
    }
    restored->End();
    Frame();
  }
}

TEST_F(EventsTest, MapQueryOperations) {
  // Global function 1: g0 = map number, g1 = topmost chip number at (1, 1), g2 = the solid event
  // at (2, 2) of floor 0, g3 = the walk-on event there; b0, b1 = the chips and events switches,
  // then both switches off.
  VrbScript global;
  global.Counts(4, 2, 0);
  global.Function().Return();
  auto& query = global.Function();
  query.Var(vrb::IntRef, VScope::Global, 0).Op(99).Op(vrb::AssignInt);
  query.Var(vrb::IntRef, VScope::Global, 1).Int(1).Int(1).Int(-1).Int(-1).Op(112).Op(vrb::AssignInt);
  query.Var(vrb::IntRef, VScope::Global, 2).Int(0).Int(2).Int(2).Bool(false).Op(113).Op(vrb::AssignInt);
  query.Var(vrb::IntRef, VScope::Global, 3).Int(0).Int(2).Int(2).Bool(true).Op(113).Op(vrb::AssignInt);
  query.Var(vrb::BoolRef, VScope::Global, 0).Op(108).Op(vrb::AssignBool);
  query.Var(vrb::BoolRef, VScope::Global, 1).Op(110).Op(vrb::AssignBool);
  query.Bool(false).Op(109).Bool(false).Op(111).Return();
  LoadGlobal(global);
  auto run = [&] { CTaskVelProcess::Start(GlobalFn(1))->RunFirstTick(true); };

  run();  // before any map
  EXPECT_EQ(GlobalInt(0), -1);
  EXPECT_EQ(GlobalInt(1), -1);
  EXPECT_EQ(GlobalInt(2), -2);
  EXPECT_FALSE(manager->GetGlobalVariables()->bools.at(0));

  VrbScript script;
  script.Function().Return();
  script.EmptySlot().EmptySlot().NumberedEvent(Record(2, 2));
  MapFileWriter map = OpenMap(4, 4);
  map.Cell(1, 2, 1, 1, {0, 1, 0});  // chip 1 of the basic set: number 1
  Enter(12, map, script);
  run();
  EXPECT_EQ(GlobalInt(0), 12);
  EXPECT_EQ(GlobalInt(1), 1);
  EXPECT_EQ(GlobalInt(2), 2);
  EXPECT_EQ(GlobalInt(3), -2);
  EXPECT_TRUE(manager->GetGlobalVariables()->bools.at(0));
  EXPECT_TRUE(manager->GetGlobalVariables()->bools.at(1));
  EXPECT_FALSE(manager->GetMap()->IsChipsShown());
  EXPECT_FALSE(manager->GetMap()->IsEventsShown());
}

}  // namespace
}  // namespace QorTest
