// The map file loader and the map's lookups: file names, the floor-data byte, attribute
// normalisation, the no-chip file numbers, short files at each checkpoint, trailing bytes,
// sizes the file cannot back, wrapping, passability and the event grids.
#include "tests/map/MapTestBed.h"

#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapFile.h"
#include "game/SubSystem/map/TaskMapLayer.h"

namespace QorTest {
namespace {

// "ファイルにごみがあります", "階数が違います。", "層数が違います。"
const std::string kGarbage = "\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x82\xB2\x82\xDD\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
const std::string kFloorCount = "\x8AK\x90\x94\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7\x81" "B";
const std::string kLayerCount = "\x91w\x90\x94\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7\x81" "B";

class MapFileTest : public MapTestBed {
protected:
  // A chip set of one 256 x 256 sheet whose chips are numbered chip + 100.
  void WritePlainChipSet(int number, ChipRecordBytes record = {}) {
    WritePicture("sheet.bmp", 256, 256);
    ChipSetWriter chips;
    chips.Image("sheet.bmp");
    for (size_t c = 0; c < chips.RecordCount(); ++c) {
      record.number = static_cast<uint8_t>(c + 100);
      chips.Record(c, record);
    }
    WriteChipSet(number, chips);
  }
  boost::shared_ptr<CTaskMap> Load(int number) { return CTaskMap::Create(number); }
};

TEST_F(MapFileTest, FileNameKeepsTheLastFourDigits) {
  EXPECT_EQ(CTaskMap::MakeMapFileName(7), "0007.map");
  EXPECT_EQ(CTaskMap::MakeMapFileName(0), "0000.map");
  EXPECT_EQ(CTaskMap::MakeMapFileName(12345), "2345.map");

  WriteMap(2345, MapFileWriter(4, 3));
  auto map = Load(12345);
  EXPECT_EQ(map->GetMapNumber(), 12345);
  EXPECT_EQ(map->GetWidth(), 4);
  EXPECT_EQ(map->GetHeight(), 3);
  EXPECT_EQ(map->GetPixelWidth(), 128);
  EXPECT_TRUE(map->GetLayerTask());
}

TEST_F(MapFileTest, FloorDataAttributesAndNoChipFileNumbers) {
  WritePlainChipSet(0);
  MapFileWriter file(4, 2);
  file.FloorByte(0, 1, 0, 0x81).FloorByte(0, 2, 0, 0x02).FloorByte(1, 3, 1, 0x7F);
  const std::vector<std::pair<uint16_t, uint32_t>> attributes = {
      {0x3333, 0x10003}, {0xFFFF, 0xFFFF}, {0x3343, 0x3343}, {0x0000, 0x10000}};
  for (size_t i = 0; i < attributes.size(); ++i) file.Cell(0, 0, static_cast<int>(i), 1, {0, 5, attributes[i].first});
  file.Cell(1, 2, 0, 0, {127, 5, 0}).Cell(1, 2, 1, 0, {255, 5, 0}).Cell(2, 0, 0, 0, {0, 7, 0});
  WriteMap(7, file.Loop(3));
  auto map = Load(7);

  EXPECT_EQ(map->GetLoopFlags(), 3);
  const auto* data = map->GetFloorData(0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->At(1, 0).value, 1);
  EXPECT_EQ(data->At(1, 0).passable, 0);
  EXPECT_EQ(data->At(2, 0).value, 2);
  EXPECT_EQ(data->At(2, 0).passable, 1);
  EXPECT_EQ(map->GetFloorData(1)->At(3, 1).value, 0x7F);
  EXPECT_TRUE(map->IsFloorUpCell(1, 0, 0));
  EXPECT_FALSE(map->IsFloorPassable(1, 0, 0));
  // Floor-data lookups always wrap.
  EXPECT_TRUE(map->IsFloorDownCell(2 + 4, 0 - 2, 0));
  EXPECT_TRUE(map->IsFloorPassable(2, 0, 0));

  for (size_t i = 0; i < attributes.size(); ++i) {
    EXPECT_EQ(map->GetLayer(0, 0)->At(static_cast<int>(i), 1).attribute, attributes[i].second) << i;
  }
  EXPECT_EQ(map->GetChipRecord(1, 0, 0, 2), nullptr);
  EXPECT_EQ(map->GetChipRecord(1, 1, 0, 2), nullptr);
  ASSERT_NE(map->GetChipRecord(2, 0, 0, 0), nullptr);
  EXPECT_EQ(map->GetChipRecord(2, 0, 0, 0)->number, 107u);
  // Only chip set 0 was asked for.
  EXPECT_FALSE(LogHas("0127.chip"));
  EXPECT_FALSE(LogHas("0255.chip"));
  EXPECT_FALSE(LogHas(kGarbage));
}

TEST_F(MapFileTest, SkippedEntriesAndTheNegativeEntryCount) {
  MapFileWriter file(2, 2);
  file.Entry("BGM").Entry("");
  WriteMap(1, file);
  EXPECT_TRUE(Load(1)->GetLayerTask());

  MapFileWriter none(2, 2);
  WriteMap(2, none.EntryCountByte(0x80));
  auto map = Load(2);
  EXPECT_EQ(map->GetFloorCount(), 3);
  EXPECT_TRUE(map->GetLayerTask());
}

TEST_F(MapFileTest, ShortFilesStopAtEachCheckpoint) {
  WritePlainChipSet(0);
  MapFileWriter full(3, 2);
  full.Entry("x").Fill(0, 0, {0, 1, 0}).FloorByte(0, 0, 0, 0x85);
  const std::vector<uint8_t> bytes = full.Bytes();

  struct Case {
    const char* what;
    size_t size;
    int32_t width;  // as stored
    int floors;
  };
  const size_t cell = full.CellOffset(0, 0, 1, 0);
  const std::vector<Case> cases = {
      {"empty file", 0, 0, 0},
      {"header word 1", 2, 0, 0},
      {"header word 2", 4, 0, 0},
      {"width", 6, 0, 0},
      {"height", 8, 0, 0},
      {"loop flags", 9, 3, 0},
      {"inside an entry", 14, 3, 0},
      {"floor count", full.FloorCountOffset() + 1, 3, 3},
      {"inside floor data", full.FloorBlockOffset(0) + 3, 3, 3},
      {"after a chip file byte", cell + 1, 3, 3},
      {"after a chip number byte", cell + 2, 3, 3},
  };
  int number = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.size == 0) {
      folder.WriteFile("Data/Map/" + CTaskMap::MakeMapFileName(number), std::string());
    } else {
      folder.WriteFile("Data/Map/" + CTaskMap::MakeMapFileName(number), std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
    }
    Qor::CFileCache::Get().Reset();
    auto map = Load(number++);
    EXPECT_EQ(map->GetWidth(), c.width);
    EXPECT_EQ(map->GetFloorCount(), c.floors);
    EXPECT_FALSE(map->GetLayerTask());
    EXPECT_EQ(map->GetChipNumber(0, 0, 0, 0), c.size > cell ? 101 : -1);
  }
  // A file cut inside the floor data keeps the last byte read in place of the missing ones.
  folder.WriteFile("Data/Map/0099.map", std::vector<uint8_t>(bytes.begin(), bytes.begin() + full.FloorBlockOffset(0) + 2));
  Qor::CFileCache::Get().Reset();
  auto map = Load(99);
  ASSERT_NE(map->GetFloorData(0), nullptr);
  EXPECT_EQ(map->GetFloorData(0)->At(2, 1).value, 5);
  EXPECT_EQ(map->GetFloorData(0)->At(2, 1).passable, 0);
  // Missing file: an empty map; its lookups find nothing.
  auto missing = Load(98);
  EXPECT_EQ(missing->GetFloorCount(), 0);
  EXPECT_FALSE(missing->IsPassable(0, 0, 0, 0));
  EXPECT_FALSE(missing->GetEventAt(0, 0, 0, false));
  missing->ScrollToPlayer();
}

TEST_F(MapFileTest, TrailingBytesAndOtherCountsAreLogged) {
  MapFileWriter file(2, 2, 2, 4);
  WriteMap(3, file.Trailing({1, 2, 3}));
  auto map = Load(3);
  EXPECT_TRUE(map->GetLayerTask());
  EXPECT_EQ(map->GetFloorCount(), 2);
  EXPECT_EQ(map->GetLayerCount(1), 4);
  EXPECT_TRUE(LogHas(kGarbage));
  EXPECT_TRUE(LogHas(kFloorCount));
  EXPECT_EQ(LogCount(kLayerCount), 1u);  // each floor's: the second, the same text, is counted
  // Floor 2 does not exist: passability says so, the grids fall back to floor 0.
  EXPECT_FALSE(map->IsPassable(0, 0, 2, 0));
  EXPECT_TRUE(LogHas("2\x8AK\x82\xCC\x92\xCA\x89\xDD\x94\xBB\x92\xE8"));  // "2階の通貨判定"
  EXPECT_FALSE(map->GetEventAt(2, 0, 0, false));
  EXPECT_TRUE(LogHas("\x8AK\x91\xE5\x82\xAB\x82\xB7\x82\xAC(0,0,2)\n"));  // "階大きすぎ(0,0,2)"
  EXPECT_EQ(Occurrences(CloseLog(), RepeatCountLine(kLayerCount, 1)), 1u);
}

TEST_F(MapFileTest, TheReaderKeepsTheOrderOfChipSetsAndLogLines) {
  // Chip sets come into use in cell order (5, then 3; 5 again adds nothing); each floor's layer
  // count of 4 is met as its floor begins, the trailing bytes at the end.
  MapFileWriter file(2, 1, 2, 4);
  file.Cell(0, 0, 1, 0, {5, 1, 0}).Cell(1, 0, 0, 0, {3, 2, 0}).Cell(1, 3, 1, 0, {5, 4, 0});
  const std::vector<uint8_t> bytes = file.Trailing({9}).Bytes();
  const MapFile read = ReadMapFile(bytes.data(), bytes.size(), 1);
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.chipSets, (std::vector<uint8_t> {5, 3}));
  const std::vector<std::pair<std::string, size_t>> notes = {
      {kFloorCount, 0}, {kLayerCount, 0}, {kLayerCount, 1}, {kGarbage, 2}};
  ASSERT_EQ(read.notes.size(), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(read.notes[i].text, notes[i].first) << i;
    EXPECT_EQ(read.notes[i].chipSetsBefore, notes[i].second) << i;
  }
  ASSERT_EQ(read.floors.size(), 2u);
  ASSERT_EQ(read.floors[1].size(), 4u);
  EXPECT_EQ(read.floors[1][3]->At(1, 0).chipNumber, 4u);

  // The map writes the lines where the reader met them: floor 0's layer count before chip set 5
  // (missing) is looked for, chip set 3 after that, the trailing bytes last. (Floor 1's layer
  // count, the same text, is only counted by the log.)
  WriteMap(8, file);
  Load(8);
  const std::string written = Log();
  const size_t floor0 = written.find(kLayerCount);
  const size_t set5 = written.find("0005.chip");
  const size_t set3 = written.find("0003.chip");
  ASSERT_NE(floor0, std::string::npos);
  ASSERT_NE(set5, std::string::npos);
  ASSERT_NE(set3, std::string::npos);
  EXPECT_LT(floor0, set5);
  EXPECT_LT(set5, set3);
  EXPECT_LT(set3, written.find(kGarbage));

  // Cut inside floor 1: incomplete, with what was read before the end.
  const MapFile cut = ReadMapFile(bytes.data(), file.CellOffset(1, 0, 1, 0) + 1, 1);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.chipSets, (std::vector<uint8_t> {5, 3}));
  ASSERT_EQ(cut.floors.size(), 2u);
  ASSERT_EQ(cut.floors[1].size(), 4u);
  EXPECT_EQ(cut.floors[1][0]->At(0, 0).chipNumber, 2u);
  EXPECT_FALSE(cut.floors[1][1]);
}

TEST_F(MapFileTest, SizesTheFileCannotHoldAreRefused) {
  // 30000 x 30000 cells announced by a file of a few bytes: nothing of that size is made.
  MapFileWriter huge(1, 1);
  std::vector<uint8_t> bytes = huge.Bytes();
  bytes[4] = 0x30;  // width 30000
  bytes[5] = 0x75;
  bytes[6] = 0x30;  // height 30000
  bytes[7] = 0x75;
  folder.WriteFile("Data/Map/0004.map", bytes);
  auto map = Load(4);
  EXPECT_EQ(map->GetFloorCount(), 0);
  EXPECT_FALSE(map->GetLayerTask());

  // A map of width 0 loads with empty grids; nothing divides by its size.
  WriteMap(5, MapFileWriter(0, 3));
  auto empty = Load(5);
  EXPECT_EQ(empty->GetFloorCount(), 3);
  EXPECT_EQ(empty->GetChipNumber(1, 1, -1, -1), -1);
  EXPECT_FALSE(empty->IsFloorUpCell(1, 1, 0));
  EXPECT_FALSE(empty->GetEventAt(0, 5, 5, true));
  tasks->Draw();

  // A negative size reads as empty.
  MapFileWriter negative(1, 1);
  bytes = negative.Bytes();
  bytes[4] = 0xFF;
  bytes[5] = 0xFF;
  folder.WriteFile("Data/Map/0006.map", bytes);
  Qor::CFileCache::Get().Reset();
  EXPECT_EQ(Load(6)->GetWidth(), 0);
}

TEST_F(MapFileTest, LoopingAxesWrapChipLookups) {
  WritePlainChipSet(0);
  MapFileWriter file(10, 3);
  file.Cell(0, 0, 9, 1, {0, 9, 0}).Cell(0, 0, 0, 1, {0, 1, 0});
  WriteMap(1, file.Loop(1));
  WriteMap(2, file.Loop(0));
  auto looping = Load(1);
  EXPECT_EQ(looping->GetChipNumber(-1, 1, 0, 0), 109);
  EXPECT_EQ(looping->GetChipNumber(-10, 1, 0, 0), 101);
  EXPECT_EQ(looping->GetChipNumber(19, 1, 0, 0), 109);
  // The vertical axis does not loop.
  EXPECT_EQ(looping->GetChipNumber(0, 4, 0, 0), -1);
  auto flat = Load(2);
  EXPECT_EQ(flat->GetChipNumber(-1, 1, 0, 0), -1);
  EXPECT_EQ(flat->GetChipNumber(10, 1, 0, 0), -1);
  // A layer above 3 is logged: "階の値が不正です。4が来ました。"
  EXPECT_EQ(flat->GetChipRecord(0, 0, 1, 4), nullptr);
  EXPECT_TRUE(LogHas("\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B4\x82\xAA\x97\x88\x82\xDC\x82\xB5\x82\xBD"));
}

TEST_F(MapFileTest, ChipNumberFallsBackFromTheTopFloorAndLayer) {
  WritePlainChipSet(0);
  MapFileWriter file(3, 1);
  file.Cell(0, 0, 0, 0, {0, 1, 0}).Cell(0, 2, 0, 0, {0, 2, 0}).Cell(1, 1, 0, 0, {0, 3, 0});
  file.Cell(2, 2, 1, 0, {0, 4, 0}).Cell(2, 1, 1, 0, {0, 5, 0}).Cell(0, 0, 2, 0, {0, 6, 0});
  WriteMap(1, file);
  auto map = Load(1);
  EXPECT_EQ(map->GetChipNumber(0, 0, -1, -1), 103);  // floor 1 layer 1 is the topmost chip there
  EXPECT_EQ(map->GetChipNumber(0, 0, 0, -1), 102);
  EXPECT_EQ(map->GetChipNumber(0, 0, -1, 0), 101);
  EXPECT_EQ(map->GetChipNumber(1, 0, -1, -1), 104);
  EXPECT_EQ(map->GetChipNumber(1, 0, 7, 1), 105);
  EXPECT_EQ(map->GetChipNumber(2, 0, -1, -1), 106);
  EXPECT_EQ(map->GetChipNumber(2, 0, 1, 1), -1);
}

TEST_F(MapFileTest, PassabilityOfLayerStacks) {
  // Chip c of set 0 has pass bits c (records 0..255 of a one-image set cover every byte).
  WritePicture("sheet.bmp", 256, 256);
  ChipSetWriter chips;
  chips.Image("sheet.bmp");
  for (size_t c = 0; c < chips.RecordCount(); ++c) chips.Record(c, {0, 0, 0, 255, static_cast<uint8_t>(c), 0});
  WriteChipSet(0, chips);

  struct Case {
    const char* what;
    std::vector<int> layers;  // pass bits from layer 0 up; -1 for no chip
    int direction;
    bool passable;
  };
  const std::vector<Case> cases = {
      {"no chip at all", {-1, -1, -1}, 0, false},
      {"a free chip", {0x00, -1, -1}, 0, true},
      {"blocks up", {0x01, -1, -1}, 0, false},
      {"blocks up, asked down", {0x01, -1, -1}, 1, true},
      {"blocks right", {0x04, -1, -1}, 2, false},
      {"blocks left", {0x08, -1, -1}, 3, false},
      {"defers up with nothing below", {0x10, -1, -1}, 0, false},
      {"defers up to a blocking chip", {-1, 0x01, 0x10}, 0, false},
      {"top decides", {0x00, 0x00, 0x01}, 0, false},
      {"top free over a blocking chip", {0x0F, 0x0F, 0x00}, 0, true},
      {"defers to the blocking chip below", {0x01, -1, 0x11}, 0, false},
      {"defers down past a chip deferring too", {0x00, 0x20, 0x22}, 1, true},
      {"deferring another direction decides", {0x00, -1, 0x20}, 0, true},
  };
  MapFileWriter file(static_cast<int16_t>(cases.size()), 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int l = 0; l < 3; ++l) {
      if (cases[i].layers[static_cast<size_t>(l)] >= 0) {
        file.Cell(1, l, static_cast<int>(i), 0, {0, static_cast<uint8_t>(cases[i].layers[static_cast<size_t>(l)]), 0});
      }
    }
  }
  WriteMap(1, file);
  auto map = Load(1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(map->IsPassable(static_cast<int>(i), 0, 1, cases[i].direction), cases[i].passable) << cases[i].what;
  }
}

TEST_F(MapFileTest, EventGridsWrapAndClampTheirCells) {
  WriteMap(1, MapFileWriter(4, 4).Loop(2));
  auto map = Load(1);
  auto event = CTaskEventBase::CreatePlayer();
  map->SetEventAt(1, 2, 7, true, event);  // y loops: row 3
  EXPECT_EQ(map->GetEventAt(1, 2, 3, true), event);
  EXPECT_FALSE(map->GetEventAt(1, 2, 3, false));
  EXPECT_EQ(map->GetEventAt(1, 2, -1, true), event);
  // x does not loop: column 0 stands in, with "ｘ大きすぎ(4,3,1)".
  map->SetEventAt(1, 0, 3, false, event);
  EXPECT_EQ(map->GetEventAt(1, 4, 3, false), event);
  EXPECT_TRUE(LogHas("\x82\x98\x91\xE5\x82\xAB\x82\xB7\x82\xAC(4,3,1)\n"));
  // A floor outside 0..2 stands for floor 0.
  EXPECT_FALSE(map->GetEventAt(5, 2, 3, true));
  EXPECT_TRUE(LogHas("\x8AK\x91\xE5\x82\xAB\x82\xB7\x82\xAC(2,3,5)\n"));
}

}  // namespace
}  // namespace QorTest
