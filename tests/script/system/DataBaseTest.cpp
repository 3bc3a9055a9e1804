// Database tables: parsing (line ends, cells, types), lookups by row and by ID with their
// failure values, and the cache by name.
#include "game/SubSystem/script/objects/DataBaseTable.h"
#include "tests/script/engine/ScriptTestBed.h"

namespace QorTest {
namespace {

// "IDが見つかりません", "データが見つかりません"
const std::string kNoId = "ID\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const std::string kNoData = "\x83" "f\x81[\x83^\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "データベースエラー「" and "」が存在しません。"
const std::string kMissingHead = "\x83" "f\x81[\x83^\x83x\x81[\x83X\x83G\x83\x89\x81[\x81u";
const std::string kMissingTail = "\x81v\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B\r\n";

class DataBase : public ScriptTestBed {
protected:
  void Table(const std::string& name, const std::string& text) {
    folder.WriteFile("data/database/" + name + ".csv", text);
    Qor::CFileCache::Get().Reset();
  }
};

TEST_F(DataBase, LookupsByRowAndById) {
  Table("items", "id,Name,flag,ID\r\nint,STRING,bool,int\r\n5,Sword,TRUE,99\r\n7,Shield\r\n5,\"Axe, big\",true\r\n");
  CDataBaseTable* t = manager->GetTable("items");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRowCount(), 3u);
  // The short row: its missing cells read as -1, "" and false.
  EXPECT_EQ(t->GetIntById("name", "id", 7), -1);
  EXPECT_EQ(t->GetStringById("name", "id", 7), "Shield");
  EXPECT_FALSE(t->GetBoolById("flag", "id", 7));
  EXPECT_TRUE(t->GetBoolByRow("flag", 0));
  EXPECT_TRUE(t->GetBoolByRow("FLAG", 2));
  // Column names match in any case; the first row with an ID wins; quotes group and go.
  EXPECT_EQ(t->GetStringById("NAME", "ID", 5), "Sword");
  EXPECT_EQ(t->GetStringByRow("name", 2), "Axe, big");
  EXPECT_EQ(t->GetIntByRow("id", 1), 7);
  // A name met again in the header is left out: the first column keeps its cells.
  EXPECT_EQ(t->GetIntByRow("id", 0), 5);
  EXPECT_EQ(t->GetIntByRow("id", 2), 5);
  // Failures.
  EXPECT_EQ(t->GetIntByRow("id", 3), -1);
  EXPECT_EQ(t->GetIntByRow("id", -1), -1);
  EXPECT_EQ(t->GetStringByRow("name", -1), "");
  EXPECT_FALSE(t->GetBoolByRow("nothing", 0));
  EXPECT_EQ(t->FindRowById("name", 5), -1);
  EXPECT_EQ(t->GetStringById("name", "id", 9), kNoId);
  EXPECT_EQ(t->GetStringById("id", "id", 5), kNoData);
  EXPECT_EQ(t->GetIntById("flag", "id", 5), -1);
  // Cached: the same table again, even after the file changed.
  Table("items", "id\r\nint\r\n1\r\n");
  EXPECT_EQ(manager->GetTable("items"), t);
}

TEST_F(DataBase, ARepeatedColumnNameShiftsNoLaterColumn) {
  // "Price" repeats "price" in the middle of the header: the first keeps its cells, and the
  // columns after the repeat still read their own cells.
  Table("shop", "id,price,Price,name,flag\r\nint,int,int,string,bool\r\n1,10,20,Herb,true\r\n2,30,40,Ether,false\r\n");
  CDataBaseTable* t = manager->GetTable("shop");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetIntByRow("price", 0), 10);
  EXPECT_EQ(t->GetIntById("PRICE", "id", 2), 30);
  EXPECT_EQ(t->GetStringByRow("name", 0), "Herb");
  EXPECT_EQ(t->GetStringById("name", "id", 2), "Ether");
  EXPECT_TRUE(t->GetBoolByRow("flag", 0));
  EXPECT_FALSE(t->GetBoolByRow("flag", 1));
  EXPECT_EQ(t->GetIntByRow("price", 2), -1);  // one entry per row, no more
}

TEST_F(DataBase, IntCellsLineEndsAndTheEndOfTheTable) {
  Table("cells",
        "v,k\r\nint,int\r\n 12,0\r\n-3,1\r\n12x,2\r\nx,3\r\n,4\r\n+7,5\r\n99999999999,6\r\n-2147483648,7\r\n\v8,8\r\n"
        "\r\n100,9\r\n");
  CDataBaseTable* t = manager->GetTable("cells");
  const int32_t expected[] = {12, -3, 12, -1, -1, 7, -1, INT32_MIN, 8};
  ASSERT_EQ(t->GetRowCount(), 9u);
  for (int32_t row = 0; row < 9; ++row) EXPECT_EQ(t->GetIntByRow("v", row), expected[row]) << row;
  // The empty line ended the table.
  EXPECT_EQ(t->FindRowById("k", 9), -1);

  // Lines end with CR LF only: a file with bare LF is one line, so the table has no types.
  Table("unix", "id,name\nint,string\n5,Sword\n");
  EXPECT_EQ(manager->GetTable("unix")->GetRowCount(), 0u);
  EXPECT_EQ(manager->GetTable("unix")->GetStringById("name", "id", 5), kNoId);
  // A separator at the end of a line adds no cell.
  Table("short", "id,name,\r\nint,string,\r\n1,\r\n");
  EXPECT_EQ(manager->GetTable("short")->GetStringById("name", "id", 1), "");
  EXPECT_EQ(CDataBaseTable::SplitLine("a,b,"), (std::vector<std::string> {"a", "b"}));
  EXPECT_TRUE(CDataBaseTable::SplitLine("").empty());
  EXPECT_EQ(CDataBaseTable::SplitLine("a\t\"b"), (std::vector<std::string> {"a", "b"}));
}

TEST_F(DataBase, MissingTablesAreReportedOnceAndNamesCompareExactly) {
  CDataBaseTable* missing = manager->GetTable("monsters");
  EXPECT_TRUE(LogHas(kMissingHead + folder.Path() + "data\\database\\monsters.csv" + kMissingTail));
  EXPECT_EQ(missing->GetStringById("name", "id", 1), kNoId);
  // It stays cached empty: a file made later is not read.
  Table("monsters", "id\r\nint\r\n1\r\n");
  EXPECT_EQ(manager->GetTable("monsters")->GetRowCount(), 0u);
  // Another letter case is another table.
  EXPECT_EQ(manager->GetTable("Monsters")->GetRowCount(), 1u);
  EXPECT_NE(manager->GetTable("Monsters"), missing);
}

TEST_F(DataBase, OpcodesTakeTableColumnKeyColumnAndKey) {
  Table("items", "id,name,flag,price\r\nint,string,bool,int\r\n5,Sword,true,100\r\n7,Shield,false,80\r\n");
  VrbScript global;
  global.Counts(2, 2, 3);
  auto& f = global.Function();
  f.Var(vrb::IntRef, VScope::Global, 0).Str("items").Str("price").Int(1).Op(67).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 1).Str("items").Str("price").Str("id").Int(5).Op(68).Op(vrb::AssignInt);
  f.Var(vrb::BoolRef, VScope::Global, 0).Str("items").Str("flag").Int(0).Op(69).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 1).Str("items").Str("flag").Str("id").Int(7).Op(70).Op(vrb::AssignBool);
  f.Var(vrb::StringRef, VScope::Global, 0).Str("items").Str("name").Int(1).Op(71).Op(vrb::AssignString);
  f.Var(vrb::StringRef, VScope::Global, 1).Str("items").Str("name").Str("id").Int(5).Op(72).Op(vrb::AssignString);
  f.Var(vrb::StringRef, VScope::Global, 2).Str("items").Str("name").Str("id").Int(6).Op(72).Op(vrb::AssignString);
  f.Return();
  LoadGlobal(global);
  Start(GlobalFn(0));
  Frame();
  EXPECT_EQ(Globals().ints, (std::vector<int32_t> {80, 100}));
  EXPECT_EQ(Globals().bools, (BoolArray {true, false}));
  EXPECT_EQ(*Globals().strings[0], "Shield");
  EXPECT_EQ(*Globals().strings[1], "Sword");
  EXPECT_EQ(*Globals().strings[2], kNoId);
}

}  // namespace
}  // namespace QorTest
