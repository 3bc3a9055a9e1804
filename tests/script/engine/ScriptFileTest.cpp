// The compiled-script container and its event records, against well-formed, truncated and
// hostile files.
#include "game/SubSystem/script/vm/EventRecord.h"
#include "game/SubSystem/script/vm/ScriptFile.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ByteWriter.h"

using namespace QorTest;

namespace {

// Returns the parsed container even when ParseScriptFile gives up part way, so each test can check
// how much of the file was kept.
CScriptFile Parse(const std::vector<uint8_t>& bytes, bool headerOnly = false) {
  CScriptFile file;
  ParseScriptFile(bytes.data(), bytes.size(), file, headerOnly);
  return file;
}

// Every record built here has the same y, floor, priority type and start function. Only x and the
// number of pages change, and each page holds six entries ending in -1; NumberingFollowsTheBlock
// checks these values.
VrbEventRecord Record(uint16_t x, size_t pages) {
  VrbEventRecord r;
  r.x = x;
  r.y = 2;
  r.floor = 1;
  r.priorityType = 9;
  r.startFunction = 4;
  for (size_t i = 0; i < pages; ++i) r.pages.push_back({1, 2, 3, 4, 5, -1});
  return r;
}

using ScriptFileReading = ScriptTestBed;

}  // namespace

TEST(ScriptFile, ReadsEveryPartOfTheContainer) {
  VrbScript s;
  s.Counts(3, 2, 1, 4, 5, 6).ClassKinds({1, 0, 7});
  s.Function(1, 2, true).Int(1).Return();
  s.Function().Return();
  s.NumberedEvent(Record(7, 1));
  const auto bytes = s.Build();
  CScriptFile file = Parse(bytes);
  // The builder writes the length of the kinds list, 3, as count 3, between the three counts
  // before it and the three after it.
  EXPECT_EQ(file.counts, (std::array<int32_t, 7> {3, 2, 1, 3, 4, 5, 6}));
  EXPECT_EQ(file.classKinds, (std::vector<uint8_t> {1, 0, 7}));
  ASSERT_TRUE(file.functions);
  // The functions begin at code offsets 0 and 10. The 15 bytes of code are the first function's 10
  // and the second function's 5.
  EXPECT_EQ(*file.functions, (FunctionTable {0, 10}));
  ASSERT_TRUE(file.eventRecords);
  // One kind byte, the record's 16 bytes of fields, and 24 bytes for the single page of six
  // four-byte entries.
  EXPECT_EQ(file.eventRecords->size(), 1u + 16 + 24);
  ASSERT_TRUE(file.bytecode);
  EXPECT_EQ(file.bytecode->size(), 10u + 5);
}

TEST(ScriptFile, EmptyTablesAndPlainBytecode) {
  ByteWriter w;
  // The 18-byte header ends in seven zero counts, so no kind bytes follow. Then come a function
  // count of 0 and a record length of 0, so the 10 remaining bytes are all bytecode.
  w.U16(4).U16(1).Zeros(14).I16(0).U32(0).Bytes(std::vector<uint8_t>(10, 0xAB));
  CScriptFile file = Parse(w.Data());
  EXPECT_FALSE(file.functions);
  EXPECT_FALSE(file.eventRecords);
  ASSERT_TRUE(file.bytecode);
  EXPECT_EQ(file.bytecode->size(), 10u);
}

TEST(ScriptFile, HeaderOnlyStopsAfterTheClassKinds) {
  VrbScript s;
  s.Counts(1, 0, 0).ClassKinds({1, 2, 3});
  s.Function().Return();
  const auto bytes = s.Build();
  // 18 bytes of counts and 3 kind bytes are all a header-only read needs.
  CScriptFile file = Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21), true);
  EXPECT_EQ(file.classKinds, (std::vector<uint8_t> {1, 2, 3}));
  EXPECT_FALSE(file.functions);
  EXPECT_FALSE(file.bytecode);
}

TEST(ScriptFile, MapScriptNamesKeepTheLastEightCharacters) {
  EXPECT_EQ(MapScriptName(0), "0000.vrb");
  EXPECT_EQ(MapScriptName(5), "0005.vrb");
  EXPECT_EQ(MapScriptName(123), "0123.vrb");
  EXPECT_EQ(MapScriptName(9999), "9999.vrb");
  // Here 12345 gives "12345.vrb", nine characters, and dropping the first one leaves "2345.vrb".
  EXPECT_EQ(MapScriptName(12345), "2345.vrb");
}

TEST(ScriptFile, WrongMagicOrVersionGivesTheEmptyForm) {
  // Each pair is the first two 16-bit words: the first pair changes the first word, the second
  // pair changes the second word. In both cases the count written after them, 3, is never taken.
  for (auto header : {std::make_pair(5, 1), std::make_pair(4, 2)}) {
    ByteWriter w;
    w.U16(static_cast<uint16_t>(header.first)).U16(static_cast<uint16_t>(header.second)).I16(3).Zeros(20);
    CScriptFile file = Parse(w.Data());
    EXPECT_EQ(file.counts[0], 0);
    EXPECT_FALSE(file.bytecode);
  }
}

TEST(ScriptFile, TruncatedFilesKeepWhatWasReadAndNeverOverread) {
  VrbScript s;
  s.Counts(2, 1, 1, 1, 1, 1).ClassKinds({1, 4});
  s.Function(0, 1).Int(5).Return();
  s.Function().Str("text").Return();
  s.NumberedEvent(Record(3, 2)).EmptySlot().UnnumberedEvent(Record(4, 0));
  const auto bytes = s.Build();
  const size_t functionTable = 18 + 2 + 2;                    // after F
  const size_t recordLength = functionTable + 8;               // after the table
  const size_t records = recordLength + 4;                      // after M
  const size_t code = records + (1 + 16 + 48) + 1 + (1 + 16);  // after the records
  // For each file length: the first count expected, how many kind bytes, and whether a function
  // table and a record block come out.
  struct Cut {
    size_t size;
    int32_t ints;
    size_t kinds;
    bool functions;
    bool eventRecords;
  } cuts[] = {
      {0, 0, 0, false, false},         {1, 0, 0, false, false},         {3, 0, 0, false, false},
      {5, 2, 0, false, false},         {18, 2, 0, false, false},         {19, 2, 1, false, false},
      {functionTable - 1, 2, 2, true, false}, {functionTable + 3, 2, 2, true, false},
      {recordLength + 2, 2, 2, true, true},  {records + 10, 2, 2, true, true},
      {code - 1, 2, 2, true, true},           {code + 3, 2, 2, true, true},
  };
  for (const auto& cut : cuts) {
    // A copy of exactly the cut size, so that the sanitizer sees any read past it.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut.size));
    CScriptFile file = Parse(part);
    EXPECT_EQ(file.counts[0], cut.ints) << cut.size;
    EXPECT_EQ(file.classKinds.size(), cut.kinds) << cut.size;
    EXPECT_EQ(static_cast<bool>(file.functions), cut.functions) << cut.size;
    EXPECT_EQ(static_cast<bool>(file.eventRecords), cut.eventRecords) << cut.size;
    // Only a complete container has bytecode.
    EXPECT_EQ(static_cast<bool>(file.bytecode), cut.size > code - 1 && cut.size > code) << cut.size;
  }
  // Every other cut parses without harm too.
  for (size_t size = 0; size <= bytes.size(); ++size) {
    // Every prefix, from the empty file up to the whole file.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
    Parse(part);
  }
}

TEST(ScriptFile, HostileCountsAreBoundedByTheFile) {
  // Negative class count: no kinds are read and the variable block has no objects.
  VrbScript negative;
  // Count 3, the class count, is set directly to -5 instead of coming from a kinds list, and the
  // int count is -1.
  negative.Counts(-1, 0, 0).RawCount(3, -5);
  negative.Function().Return();
  CScriptFile file = Parse(negative.Build());
  EXPECT_EQ(file.counts[3], -5);
  EXPECT_TRUE(file.classKinds.empty());
  CVelVariable block(file.counts, file.classKinds);
  EXPECT_TRUE(block.ints.empty());
  EXPECT_TRUE(block.classes.empty());

  // A record length of 4 GiB: the block holds only what the file has, and there is no code.
  ByteWriter huge;
  // The record length claims 0xFFFFFFF0 bytes, but only 6 bytes follow it.
  huge.U16(4).U16(1).Zeros(14).I16(0).U32(0xFFFFFFF0u).Bytes(std::vector<uint8_t>(6, 0xFF));
  CScriptFile big = Parse(huge.Data());
  ASSERT_TRUE(big.eventRecords);
  EXPECT_EQ(big.eventRecords->size(), 6u);
  EXPECT_FALSE(big.bytecode);

  // A negative function count reads no table.
  ByteWriter noTable;
  // Function count -3, record length 0, then a single code byte.
  noTable.U16(4).U16(1).Zeros(14).I16(-3).U32(0).U8(51);
  CScriptFile none = Parse(noTable.Data());
  EXPECT_FALSE(none.functions);
  ASSERT_TRUE(none.bytecode);
  EXPECT_EQ(none.bytecode->size(), 1u);
}

TEST(EventRecords, NumberingFollowsTheBlock) {
  VrbScript s;
  // The records go in this order: numbered, an empty slot, unnumbered, one raw byte, numbered.
  s.NumberedEvent(Record(1, 1)).EmptySlot().UnnumberedEvent(Record(2, 0)).EventBytes({0x42}).NumberedEvent(Record(3, 2));
  s.EmptySlot();  // a kind byte that is the block's last byte starts no record
  CScriptFile file = Parse(s.Build());
  ASSERT_TRUE(file.eventRecords);
  // Starts as true, so the walk is seen to clear it.
  bool truncated = true;
  auto slots = WalkMapEventRecords(file.eventRecords->data(), file.eventRecords->size(), &truncated);
  EXPECT_FALSE(truncated);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].number, 0);
  EXPECT_EQ(slots[1].number, kUnnumberedEvent);
  // The empty slot gives no record, yet this record is number 2, not 1, because numbers follow
  // positions in the block and not the count of records returned.
  EXPECT_EQ(slots[2].number, 2);
  EXPECT_EQ(slots[0].record.x, 1);
  EXPECT_EQ(slots[0].record.y, 2);
  EXPECT_EQ(slots[0].record.floor, 1);
  EXPECT_EQ(slots[0].record.priorityType, 9);
  EXPECT_EQ(slots[0].record.startFunction, 4);
  EXPECT_EQ(slots[0].record.endFunction, -1);
  ASSERT_EQ(slots[2].record.pages.size(), 2u);
  EXPECT_EQ(slots[2].record.pages[1][5], -1);

  // A record that runs past the block ends the walk; the records before it stay.
  std::vector<uint8_t> cut(file.eventRecords->begin(), file.eventRecords->end() - 10);
  slots = WalkMapEventRecords(cut.data(), cut.size(), &truncated);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(slots.size(), 2u);
}

TEST_F(ScriptFileReading, ReadsThroughTheGameFilesAndReportsAMissingScript) {
  VrbScript s;
  s.Counts(1, 0, 0);
  s.Function().Return();
  WriteScript("0007.vrb", s);
  // Map 7 finds the 0007.vrb written just above, while map 8 has no file, so it gives the empty
  // form and writes a log line.
  CScriptFile file = ReadMapScript(7, false);
  EXPECT_EQ(file.counts[0], 1);
  EXPECT_TRUE(file.functions);
  CScriptFile missing = ReadMapScript(8, false);
  EXPECT_FALSE(missing.functions);
  // "スクリプトバイナリファイル" + path + "がありません。"
  EXPECT_TRUE(LogHas("\x83X\x83N\x83\x8A\x83v\x83g\x83o\x83"
                     "C\x83i\x83\x8A\x83t\x83@\x83"
                     "C\x83\x8B" +
                     Qor::MakePath(Qor::FolderKind::Map, "0008.vrb") +
                     "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
                     "B"));
}
