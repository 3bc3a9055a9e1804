// Chip sets: the file's checks, chip numbering over animated chips and the sheet, animation
// frames, whole and quartered blocks, and the depth rules of chips.
#include "tests/map/MapTestBed.h"

#include <boost/make_shared.hpp>

#include "game/SubSystem/map/ChipFile.h"
#include "game/SubSystem/map/MapChipDraw.h"

namespace QorTest {
namespace {

// Tests for chip sets, which come from written chip files and are checked through CChipFile
// directly or drawn through CMapChipDraw on a one-cell map. WriteThreeImageSet lays down chip set
// 0 and MapUsingSet0 loads a map naming it, so the map holds set 0's records before Items asks
// CMapChipDraw for the draw items of one cell. The tests cover record counts, damaged files, sheet
// blocks, animation frames, quartered cells and the depth rules. Tests that draw must write the
// set before making the map.
class ChipSetTest : public MapTestBed {
protected:
  // Chip set 0: two animated chips (288 and 96 pixels wide) and a 256 x 256 sheet.
  void WriteThreeImageSet(uint16_t wait = 8) {
    WritePicture("anim0.bmp", 288, 128);
    WritePicture("anim1.bmp", 96, 128);
    WritePicture("sheet.bmp", 256, 256);
    ChipSetWriter chips;
    chips.Image("anim0.bmp").Image("anim1.bmp").Image("sheet.bmp");
    // Every record gets the defaults first; record 0 is then overwritten with priority type 2 and
    // alpha 0x80, so this order must stay.
    chips.Records(0, chips.RecordCount() - 1, {0, 0, 0, 255, 0, wait});
    chips.Record(0, {2, 0, 1, 0x80, 0, wait});
    WriteChipSet(0, chips);
  }

  // The items of one cell at screen (64, 100), floor 1, layer 2.
  std::vector<MapDrawItem> Items(const boost::shared_ptr<CTaskMap>& map, CMapData cell) {
    // The drawer reads the chip sets the map loaded, so chip sets the map never named give no
    // items.
    CMapChipDraw draw(map->GetChipSets(), map);
    MapDrawList list;
    draw.AddChip(64, 100, 1, 2, cell, list);
    return list;
  }

  boost::shared_ptr<CTaskMap> MapUsingSet0() {
    MapFileWriter file(1, 1);
    // Cell 0,0 names chip set 0, which makes the map load that set.
    WriteMap(1, file.Cell(0, 0, 0, 0, {0, 0, 0}));
    return CTaskMap::Create(1);
  }
};

TEST_F(ChipSetTest, RecordsFollowTheImageCount) {
  WriteThreeImageSet();
  CChipFile chips;
  ASSERT_TRUE(chips.Load("0000.chip"));
  EXPECT_EQ(chips.GetImageCount(), 3u);
  EXPECT_EQ(chips.GetRecordCount(), 226u);
  EXPECT_TRUE(chips.IsAnimatedChip(0));
  EXPECT_TRUE(chips.IsAnimatedChip(1));
  EXPECT_FALSE(chips.IsAnimatedChip(2));
  EXPECT_EQ(chips.GetRecord(0)->frameCount, 3);
  EXPECT_EQ(chips.GetRecord(1)->frameCount, 1);
  EXPECT_EQ(chips.GetRecord(2)->frameCount, 1);
  EXPECT_EQ(chips.GetRecord(0)->priorityType, 2);
  EXPECT_EQ(chips.GetRecord(0)->alpha, 0x80u);
  EXPECT_EQ(chips.GetRecord(225)->animationWait, 8u);
  // Index 226 is one past the last record and yields null.
  EXPECT_EQ(chips.GetRecord(226), nullptr);
  EXPECT_EQ(chips.GetChipTexture(0), chips.GetImageTexture(0));
  // The two animated chips come first, so chip 12 lies on the sheet, the third image.
  EXPECT_EQ(chips.GetChipTexture(12), chips.GetImageTexture(2));
}

TEST_F(ChipSetTest, DamagedFilesKeepWhatWasRead) {
  WritePicture("sheet.bmp", 64, 64);
  ChipSetWriter good;
  good.Image("sheet.bmp").Record(5, {1, 42, 0, 255, 3, 0});
  const std::vector<uint8_t> bytes = good.Bytes();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    size_t records;
  };
  std::vector<uint8_t> wrongFirst = bytes;
  // Byte 0 starts the first header word, which must read 0.
  wrongFirst[0] = 1;
  std::vector<uint8_t> wrongSecond = bytes;
  wrongSecond[2] = 2;
  // The file is cut 3 bytes into record 6, so records 0 to 5 are whole. The load fails, but the
  // count stays 224 and record 5 keeps its values.
  std::vector<uint8_t> inRecords(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(good.RecordOffset(6) + 3));
  std::vector<uint8_t> beforeNames(bytes.begin(), bytes.begin() + 5);
  const std::vector<Case> cases = {
      {"whole", bytes, true, 224},
      {"empty", {}, false, 0},
      {"first word not 0", wrongFirst, false, 0},
      {"second word not 1", wrongSecond, false, 0},
      {"ends before the names", beforeNames, false, 0},
      {"ends in a record", inRecords, false, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.WriteFile("data/Chipset/0001.chip", c.bytes);
    // Each case rewrites the same file name, so the cache is reset before every load.
    Qor::CFileCache::Get().Reset();
    CChipFile chips;
    EXPECT_EQ(chips.Load("0001.chip"), c.loads);
    EXPECT_EQ(chips.GetRecordCount(), c.records);
    if (c.records > 5) {
      EXPECT_EQ(chips.GetRecord(5)->number, 42u);
      EXPECT_EQ(chips.GetRecord(5)->passBits, 3u);
    }
  }
  // Set 2 was never written, so the load fails.
  CChipFile missing;
  EXPECT_FALSE(missing.Load("0002.chip"));
}

TEST_F(ChipSetTest, SheetChipsAreBlocksRowByRow) {
  WriteThreeImageSet();
  auto map = MapUsingSet0();
  auto items = Items(map, {0, 12, 0});
  ASSERT_EQ(items.size(), 1u);
  // Chip 12 is block 10 of a sheet 8 blocks wide: column 2 of row 1.
  EXPECT_EQ(items[0].source, (Qor::RECT {64, 32, 96, 64}));
  EXPECT_EQ(items[0].destination, (Qor::RECT {64, 100, 96, 132}));
  EXPECT_EQ(items[0].orderKey, -100);
  EXPECT_EQ(items[0].color, 0xFFFFFFFFu);
  // Records default to priority type 0 and the cell is drawn at floor 1, layer 2, y 100, so this
  // matches GetChipDepth(0, 1, 2, 100) below.
  EXPECT_EQ(items[0].depth, 58800 - 4000 - 200);
  // Chips beyond the records and chip sets that were never loaded draw nothing.
  EXPECT_EQ(Items(map, {0, 225, 0}).size(), 1u);
  EXPECT_TRUE(Items(map, {0, 226, 0}).empty());
  EXPECT_TRUE(Items(map, {3, 12, 0}).empty());
}

TEST_F(ChipSetTest, AnimatedChipsStepThroughTheirFrames) {
  WriteThreeImageSet(8);
  auto map = MapUsingSet0();
  // Whole block 5: column 2, row 1 of the current 96-pixel frame; frames change every 8 map
  // frames and repeat 0, 1, 2, 0.
  const std::vector<std::pair<int32_t, int32_t>> frames = {{0, 0}, {7, 0}, {8, 96}, {16, 192}, {23, 192}, {24, 0}};
  // Frame = (counter / 8) mod 3, shifted 96 pixels per frame. For example, counter 16 gives 2 and
  // a left of 192, and counter 24 gives 3 mod 3 = 0.
  for (const auto& [counter, left] : frames) {
    map->SetFrameCounter(counter);
    auto items = Items(map, {0, 0, 0x10005});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].source, (Qor::RECT {left + 64, 32, left + 96, 64})) << counter;
    EXPECT_EQ(items[0].blendType, 1);
    EXPECT_EQ(items[0].color, 0x80FFFFFFu);
    // Priority type 2 sorts by the cell's top: 57368 - 4000 * floor - y.
    EXPECT_EQ(items[0].depth, 57368 - 4000 - 100);
  }
}

TEST_F(ChipSetTest, QuarteredCellsTakeOneBlockPerQuarter) {
  WriteThreeImageSet();
  auto map = MapUsingSet0();
  // Counter 8 selects frame 1, so every source starts 96 pixels in.
  map->SetFrameCounter(8);
  // Each nibble of 0x0123 names one quarter's block. Block n sits at column n mod 3, row n / 3 of
  // the frame, and the quarter copies its own 16-pixel quadrant of that block.
  auto items = Items(map, {0, 0, 0x0123});
  ASSERT_EQ(items.size(), 4u);
  const Qor::RECT sources[4] = {
      {96 + 0, 0, 96 + 16, 16},         // top-left from block 0
      {96 + 32 + 16, 0, 96 + 64, 16},   // top-right from block 1
      {96 + 64, 16, 96 + 80, 32},       // bottom-left from block 2
      {96 + 16, 32 + 16, 96 + 32, 64},  // bottom-right from block 3 (column 0, row 1)
  };
  const Qor::RECT destinations[4] = {{64, 100, 80, 116}, {80, 100, 96, 116}, {64, 116, 80, 132}, {80, 116, 96, 132}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(items[static_cast<size_t>(q)].source, sources[q]) << q;
    EXPECT_EQ(items[static_cast<size_t>(q)].destination, destinations[q]) << q;
  }
}

TEST_F(ChipSetTest, AnAnimationWaitOfZeroShowsTheFirstFrame) {
  WriteThreeImageSet(0);
  auto map = MapUsingSet0();
  map->SetFrameCounter(50);
  auto items = Items(map, {0, 0, 0x10000});
  ASSERT_EQ(items.size(), 1u);
  // Even at counter 50, a wait of 0 leaves the source at frame 0.
  EXPECT_EQ(items[0].source.left, 0);
}

TEST_F(ChipSetTest, ChipDepthRules) {
  EXPECT_EQ(CMapChipDraw::GetChipDepth(0, 1, 2, 100), 58800 - 4000 - 200);
  EXPECT_EQ(CMapChipDraw::GetChipDepth(1, 2, 1, 100), 56300 - 8000 - 100);
  EXPECT_EQ(CMapChipDraw::GetChipDepth(2, 1, 0, 100), 53268);
  // Priority types outside 0 to 2, here -1 and 3, both give 10000.
  EXPECT_EQ(CMapChipDraw::GetChipDepth(-1, 0, 0, 0), 10000);
  EXPECT_EQ(CMapChipDraw::GetChipDepth(3, 0, 0, 0), 10000);
}

}  // namespace
}  // namespace QorTest
