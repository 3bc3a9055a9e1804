// Frame animations from ".csv" tables: both modes frame by frame, seeking, the busy rule, the
// table cache, the failures of a table, the window methods 43-47 and the slot-10 save record.
#include "tests/script/windows/WindowTestBed.h"

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"

namespace QorTest {
namespace {

class FrameAnimTest : public WindowTestBed {
protected:
  void SetUp() override {
    WindowTestBed::SetUp();
    WritePicture("anim/sheet.bmp", 128, 64);
  }
  CTaskVelWindow& W() { return Window(0); }
  CWindowActionFrameAnim* Anim() { return dynamic_cast<CWindowActionFrameAnim*>(W().GetSlot(ACTION_FRAME_ANIM).get()); }
  void Table(const std::string& name, const std::string& text) {
    folder.WriteFile(name, text);
    Qor::CFileCache::Get().Reset();
  }
  // Updates until the shown cell changes; the number of updates (0 when it never changes).
  int UpdatesToNextCell(int limit = 100) {
    const int32_t x = W().GetSourceX();
    const int32_t y = W().GetSourceY();
    for (int n = 1; n <= limit; ++n) {
      W().Update();
      if (W().GetSourceX() != x || W().GetSourceY() != y) return n;
    }
    return 0;
  }
  // The shown cell as (column, row) of a 32 x 32 grid.
  std::pair<int, int> Cell() { return {W().GetSourceX() / 32, W().GetSourceY() / 32}; }
};

TEST_F(FrameAnimTest, SheetModePlaysTheCellsInReadingOrderAndLoops) {
  Table("anim/walk.csv", "0,anim/sheet.bmp,32,32\r\n8,100,0\r\n");
  W().LoadImage("anim/walk.csv");
  ASSERT_TRUE(Anim());
  EXPECT_EQ(W().GetImageWidth(), 128);
  EXPECT_EQ(W().GetWidth(), 32);
  EXPECT_EQ(W().GetSourceWidth(), 32);
  EXPECT_EQ(Anim()->GetTable()->columns, 4);
  EXPECT_EQ(Anim()->GetTable()->rows, 2);
  EXPECT_EQ(Anim()->GetWait(), 6);
  EXPECT_FALSE(W().IsBusy());  // a looping animation
  const std::vector<std::pair<int, int>> cells = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 0}};
  for (const auto& cell : cells) {
    ASSERT_EQ(UpdatesToNextCell(), 6);
    EXPECT_EQ(Cell(), cell);
  }
  // Methods: column, row, wait in ms (6 frames = 100 ms), the wait in frames.
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_COLUMN), 0);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_ROW), 0);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_WAIT), 100);
  Call(0, WindowMethod::SET_FRAME_WAIT, {Arg::I(0)});
  EXPECT_EQ(UpdatesToNextCell(), 0);  // stopped
  Call(0, WindowMethod::SET_FRAME_WAIT, {Arg::I(2)});
  EXPECT_EQ(UpdatesToNextCell(), 2);
}

TEST_F(FrameAnimTest, AOneShotStopsOnItsLastCellAndFreesTheWindow) {
  Table("anim/once.csv", "0,anim/sheet.bmp,32,32\r\n8,100,1\r\n");
  W().LoadImage("anim/once.csv");
  EXPECT_TRUE(W().IsBusy());
  // A second one waits behind the running one-shot.
  W().LoadImage("anim/once.csv");
  ASSERT_TRUE(W().GetSlot(ACTION_FRAME_ANIM)->GetNext());
  W().GetSlot(ACTION_FRAME_ANIM)->Append(nullptr, 0);
  for (int i = 0; i < 7; ++i) ASSERT_EQ(UpdatesToNextCell(), 6);
  EXPECT_EQ(Cell(), std::make_pair(3, 1));
  EXPECT_EQ(UpdatesToNextCell(), 0);
  EXPECT_EQ(Cell(), std::make_pair(3, 1));
  EXPECT_EQ(Anim()->GetWait(), 0);
  EXPECT_FALSE(W().IsBusy());
  // A new frame animation replaces a stopped one-shot.
  W().LoadImage("anim/once.csv");
  EXPECT_EQ(W().GetSlot(ACTION_FRAME_ANIM)->GetNext(), nullptr);
  EXPECT_EQ(Cell(), std::make_pair(0, 0));
}

TEST_F(FrameAnimTest, RowModePlaysTheSoughtRow) {
  // A space before the 0 selects row mode: the whole cell text is compared.
  Table("anim/rows.csv", " 0,anim/sheet.bmp,32,32\r\n4,50,0\r\n3,100,1\r\n");
  W().LoadImage("anim/rows.csv");
  ASSERT_TRUE(Anim());
  EXPECT_FALSE(Anim()->GetTable()->sheetMode);
  EXPECT_EQ(UpdatesToNextCell(), 3);
  EXPECT_EQ(Cell(), std::make_pair(1, 0));
  // Seek (0, 1): the cell shown stays until the next advance, which shows column 1 of row 1.
  Call(0, WindowMethod::SEEK_FRAME, {Arg::I(0), Arg::I(1)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_ROW), 1);
  EXPECT_EQ(Anim()->GetWait(), 6);
  EXPECT_EQ(Cell(), std::make_pair(1, 0));
  EXPECT_EQ(UpdatesToNextCell(), 6);  // the counter starts again at each advance
  EXPECT_EQ(Cell(), std::make_pair(1, 1));
  EXPECT_EQ(UpdatesToNextCell(), 6);
  EXPECT_EQ(Cell(), std::make_pair(2, 1));
  EXPECT_EQ(UpdatesToNextCell(), 0);  // stop on the row's last cell
  EXPECT_FALSE(W().IsBusy());
  // Seeks wrap by the grid; negative values keep the current cell.
  W().SeekFrame(5, -1);
  EXPECT_EQ(W().GetFrameColumn(), 1);
  EXPECT_EQ(W().GetFrameRow(), 1);
  // A row beyond the records uses the first record.
  EXPECT_EQ(Anim()->GetTable()->GetRecord(7).count, 4);
}

TEST_F(FrameAnimTest, TableRulesAndFailures) {
  struct Case {
    const char* text;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"0,anim/sheet.bmp,32,32\r\n8,100\r\n", false},         // a data line with two cells
      {"0,anim/sheet.bmp,32\r\n", false},                     // a first line with three cells
      {"0,anim/sheet.bmp,x32,32\r\n", false},                 // an unreadable cell width
      {"0,anim/sheet.bmp,32,99999999999\r\n", false},         // beyond 32 bits
      {"0,anim/sheet.bmp,32,32\r\n8,fast,0\r\n", false},      // an unreadable time
      {"0,anim/sheet.bmp,32,32\r\n", true},                   // no records
      {"0,anim/sheet.bmp, 32px,32,extra\r\n8,10,maybe,x\r\n", true},  // numbers lead, rest ignored
      {"0,anim/sheet.bmp,0,32\r\n8,100,0\r\n", true},         // cell width 0: one column
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "anim/t" + std::to_string(n++) + ".csv";
    Table(name, c.text);
    W().ClearSlot(ACTION_FRAME_ANIM);
    W().LoadImage(name);
    EXPECT_EQ(Anim() != nullptr, c.loads) << c.text;
  }
  // 10 ms is 0 frames a cell: the animation does not advance; an unreadable stop loops.
  W().ClearSlot(ACTION_FRAME_ANIM);
  W().LoadImage("anim/t6.csv");
  ASSERT_TRUE(Anim());
  EXPECT_EQ(Anim()->GetTable()->cellWidth, 32);
  EXPECT_EQ(Anim()->GetTable()->records.at(0).stop, 0);
  EXPECT_EQ(UpdatesToNextCell(), 0);
  // Without records the first cell stays and the animation counts as endless.
  W().ClearSlot(ACTION_FRAME_ANIM);
  W().LoadImage("anim/t5.csv");
  EXPECT_EQ(Anim()->GetWait(), 0);
  EXPECT_FALSE(W().IsBusy());
  W().ClearSlot(ACTION_FRAME_ANIM);
  W().LoadImage("anim/t7.csv");
  EXPECT_EQ(Anim()->GetTable()->columns, 1);

  // A failed table gives no action and leaves the window's placement; it stays failed, and a
  // later load only sets the image it names.
  W().ClearSlot(ACTION_FRAME_ANIM);
  W().SetSize(50, 60);
  Table("anim/bad.csv", "0,anim/sheet.bmp,32,32\r\n8\r\n");
  W().LoadImage("anim/bad.csv");
  EXPECT_FALSE(Anim());
  EXPECT_EQ(W().GetWidth(), 50);
  Table("anim/bad.csv", "0,anim/sheet.bmp,32,32\r\n8,100,0\r\n");
  W().LoadImage("ANIM/BAD.CSV");
  EXPECT_FALSE(Anim());
  EXPECT_EQ(W().GetImageWidth(), 128);
  // Missing tables and names that leave the game folder load nothing.
  Table("../outside.csv", "0,anim/sheet.bmp,32,32\r\n8,100,0\r\n");
  for (const char* name : {"anim/none.csv", "../outside.csv", "/etc/outside.csv"}) {
    W().LoadImage(name);
    EXPECT_FALSE(Anim()) << name;
  }
  // Getters without a frame animation.
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_COLUMN), -1);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_ROW), -1);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_WAIT), -16);
}

TEST_F(FrameAnimTest, TablesAreParsedOncePerNameInAnyCase) {
  Table("anim/walk.csv", "0,anim/sheet.bmp,32,32\r\n8,100,0\r\n");
  W().LoadImage("anim/walk.csv");
  const auto table = Anim()->GetTable();
  EXPECT_EQ(table->name, "anim/walk.csv");
  // The file changes, but the cached table is taken, and its image set on the other window.
  Table("anim/walk.csv", "0,anim/sheet.bmp,16,16\r\n2,100,0\r\n");
  Window(1).LoadImage("Anim/WALK.csv");
  auto* other = dynamic_cast<CWindowActionFrameAnim*>(Window(1).GetSlot(ACTION_FRAME_ANIM).get());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->GetTable(), table);
  EXPECT_EQ(Window(1).GetImageWidth(), 128);
  EXPECT_EQ(Window(1).GetWidth(), 32);
  // A table whose image is missing shows the white 16 x 16 image.
  Table("anim/blank.csv", "0,anim/missing.bmp,8,8\r\n2,100,0\r\n");
  W().LoadImage("anim/blank.csv");
  EXPECT_EQ(W().GetImageWidth(), 16);
  EXPECT_EQ(Anim()->GetTable()->columns, 2);
  // "]の読み込みに失敗": the loader reports the missing image, and also a table naming none.
  const std::string failed = "]\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\r\n";
  auto failures = [&] {
    const std::string text = Log();
    int n = 0;
    for (size_t at = text.find(failed); at != std::string::npos; at = text.find(failed, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(LogHas("missing.bmp " + failed));
  const int before = failures();
  Table("anim/none.csv", "0,,8,8\r\n2,100,0\r\n");
  W().LoadImage("anim/none.csv");
  ASSERT_TRUE(Anim());
  EXPECT_EQ(W().GetImageWidth(), 16);
  EXPECT_EQ(failures(), before + 1);
}

TEST_F(FrameAnimTest, ARestoredAnimationStartsAgainFromTheFirstCell) {
  Table("anim/walk.csv", "0,anim/sheet.bmp,32,32\r\n8,100,1\r\n");
  W().LoadImage("anim/walk.csv");
  W().MoveSource(0, 0, 32, 32, 0);
  for (int i = 0; i < 15; ++i) W().Update();  // two advances and 3 counts
  ASSERT_EQ(Cell(), std::make_pair(2, 0));
  Qor::CSaveStream out;
  W().Save(out);
  Qor::CSaveStream in;
  in.WriteBytes(out.GetData().data(), out.GetData().size());
  auto restored = NewTaskForTest(in);
  EXPECT_TRUE(in.AtEnd());
  auto* anim = dynamic_cast<CWindowActionFrameAnim*>(restored->GetSlot(ACTION_FRAME_ANIM).get());
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->GetColumn(), 0);
  EXPECT_EQ(anim->GetCounter(), 3);
  EXPECT_EQ(anim->GetWait(), 6);
  // The window keeps its saved placement: one cell shown, at the saved source offset.
  EXPECT_EQ(restored->GetWidth(), 32);
  EXPECT_EQ(restored->GetSourceWidth(), 32);
  EXPECT_EQ(restored->GetSourceX(), 64);
  for (int i = 0; i < 3; ++i) restored->Update();
  EXPECT_EQ(restored->GetSourceX(), 32);
  Qor::CSaveStream again;
  restored->Save(again);
  EXPECT_EQ(again.GetData().size(), out.GetData().size());
  restored->End();

  // A record whose table does not load (any more) gives no action.
  Qor::CSaveStream gone;
  gone.WriteByte(ACTION_FRAME_ANIM);
  gone.WriteInt(0);
  gone.WriteInt(6);
  gone.WriteString("anim/gone.csv");
  EXPECT_FALSE(LoadWindowAction(gone, &W()));
  EXPECT_TRUE(gone.AtEnd());

  // Before version 5 the record has no table name: read whole, then dropped.
  manager->SetSaveVersion(4);
  Qor::CSaveStream old;
  old.WriteByte(ACTION_FRAME_ANIM);
  for (int v : {1, 2, 3, 4, 0, 0}) old.WriteInt(v);
  old.WriteByte(0);
  EXPECT_FALSE(LoadWindowAction(old, &W()));
  EXPECT_TRUE(old.AtEnd());
  manager->SetSaveVersion(CScriptManager::kSaveVersion);
}

}  // namespace
}  // namespace QorTest
