// The save file as a whole: a rich game state saved, loaded and saved again; older layouts; a
// file cut at every offset; process ids that collide across a load; the map cache and the
// numbered events against a changed map script; saves before the first map; refused names and
// versions; the debug keys; and a game that saves from its first function.
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdio>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/system/SystemMap.h"
#include "game/SubSystem/script/vm/TaskVelProcess.h"
#include "game/SubSystem/script/waits/VMPKeyWait.h"
#include "game/SubSystem/script/waits/VMPTaskWait.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/windows/WindowMethods.h"
#include "tests/map/MapTestBed.h"
#include "tests/support/SaveFileWriter.h"

namespace QorTest {
namespace {

// "ロードに失敗しました。"
const std::string kLoadFailed = "\x83\x8D\x81[\x83h\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "セーブデータのバージョンが違います。"
const std::string kOtherVersion = "\x83Z\x81[\x83u\x83" "f\x81[\x83^\x82\xCC\x83o\x81[\x83W\x83\x87\x83\x93\x82\xAA\x88\xE1";
// "セーブファイルではありません"
const std::string kNotASave = "\x83Z\x81[\x83u\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

class SaveTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    WriteBasicChipSet();
    WritePicture("hero.bmp", 96, 128, 0xFF0000FFu);
  }

  // g[index] = g[index] * 10 + digit.
  static VrbFunction& AppendDigit(VrbFunction& f, int16_t index, int32_t digit) {
    f.Var(vrb::IntRef, VScope::Global, index).Var(vrb::IntValue, VScope::Global, index).Int(10).Op(vrb::Mul).Int(digit)
        .Op(vrb::Add).Op(vrb::AssignInt);
    return f;
  }
  static VrbEventRecord Record(uint16_t x, uint16_t y, int32_t start = -1) {
    VrbEventRecord r;
    r.x = x;
    r.y = y;
    r.startFunction = start;
    r.pages.push_back({-1, -1, -1, -1, -1, -1});
    return r;
  }

  // Global functions: 0 returns; 1 calls 2, which waits a second; 2 the wait; 3 yields forever;
  // 4 starts a move and a fade of the window in global class 0.
  void LoadRichGlobal() {
    VrbScript global;
    global.Counts(4, 10, 2, 2, 1, 1);
    global.ClassKinds({1, 0, 4, 9});
    global.Function().Return();
    global.Function(0, 2, false).Call(GlobalFn(2)).Return();
    global.Function().Int(1000).Op(vrb::WaitMs).Return();
    global.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");
    auto& window = global.Function();
    window.Var(vrb::ClassRef, VScope::Global, 0).Int(40).Int(340).Int(400).Int(0).Int(0).Op(vrb::WindowMethod).U8(WindowMethod::MOVE);
    window.Var(vrb::ClassRef, VScope::Global, 0).Int(255).Int(400).Op(vrb::WindowMethod).U8(WindowMethod::SET_ALPHA);
    window.Return();
    LoadGlobal(global);
  }

  // A state with every kind of variable, two visited maps, numbered and unnumbered events with
  // characters, an exclusive process in the middle of a call waiting, and a parallel process.
  void BuildRichState() {
    LoadRichGlobal();
    CVelVariable& g = *manager->GetGlobalVariables();
    g.ints = {1, -2, 300000, 4};
    g.bools[0] = true;
    g.bools[9] = true;
    *g.strings[0] = "\x83\x5C\x83\x74\x83\x67";  // a Shift-JIS text
    *g.strings[1] = "";
    g.intArrays[1] = {5, 6, 7};
    g.boolArrays[0] = {true, false, true};
    g.stringArrays[0] = {MakePoolString("a"), MakePoolString("bc")};
    g.classes[0]->SetId(50003);

    MakePlayer();
    VrbScript second;
    second.Counts(1, 0, 0);
    second.Function().Return();
    Enter(2, OpenMap(6, 6), second);
    manager->GetMapVariables()->ints[0] = 22;

    VrbScript first;
    first.Counts(2, 0, 1);
    first.Function().Return();
    first.NumberedEvent(Record(1, 1)).EmptySlot().NumberedEvent(Record(2, 2)).UnnumberedEvent(Record(3, 3));
    Enter(1, OpenMap(8, 8), first);
    manager->GetMapVariables()->ints = {11, 12};
    *manager->GetMapVariables()->strings[0] = "map";
    manager->GetEvent(0)->SetChara(boost::make_shared<CMapChara>("hero.bmp", 1));
    manager->GetEvent(0)->GetChara()->SetDirection(2);
    manager->GetEvent(2)->SetPosition(5, 4, 1);
    Player().SetPosition(3, 5, 0);
    manager->GetMap()->SetEventsShown(false);

    CTaskVelProcess::Start(GlobalFn(4))->RunFirstTick(true);
    Frame();

    manager->PlayMusic("bgm.mid", 1500, true, 250);
    manager->SetMusicParams(80, -20, 110, 0);

    worker = CTaskVelProcess::Start(GlobalFn(1));
    worker->RunFirstTick(true);
    CVelProcess& p = *worker->GetProcess();
    p.PushString("on the stack");
    p.PushBool(true);
    p.Push(Variant::Object(CreateVelClass(1)));
    p.Push(Variant::Object(VelClassPtr()));
    p.Push(Variant::Ints(IntArrayPtr::Make(IntArray {9, 8})));
    p.Push(Variant::Strings(StringArrayPtr::Make(StringArray {MakePoolString("x")})));
    p.Push(Variant::Bools(BoolArrayPtr::Make(BoolArray {false, true})));
    p.PushReference(MakeVariableRef(VAR_INT, SCOPE_GLOBAL, 2, true, 1));
    p.AddWait(boost::make_shared<CVMPKeyWait>(p, 30, 1, 48u, 2));
    p.AddWait(boost::make_shared<CVMPTaskWait>(boost::weak_ptr<Qor::CTask>(manager->GetMap())));
    p.AddWait(boost::make_shared<CVMPWaitAction>(MakeVariableRef(VAR_CLASS, SCOPE_GLOBAL, 0, false, -1)));
    p.SetOwnerEvent(manager->GetEvent(0));

    parallel = CTaskVelProcess::Start(GlobalFn(3));
    parallel->SetRepeat();
    parallel->RunFirstTick(false);
  }

  std::string SaveBytes(const std::string& name) {
    manager->Save(name);
    return folder.ReadFile(name);
  }
  // The size of the process section a save would write now.
  size_t ProcessSectionSize() {
    size_t size = 4;
    for (uint32_t id = 1; id <= manager->GetProcessCounter(); ++id) {
      if (auto process = manager->FindProcess(static_cast<int>(id))) {
        Qor::CSaveStream record;
        process->Serialize(record);
        size += record.GetData().size();
      }
    }
    return size;
  }
  void WriteSave(const std::string& name, const std::string& bytes) { folder.WriteFile(name, bytes); }
  // Every id on the exclusive-process stack names a running process.
  void ExpectNoOrphanedIds() {
    for (int32_t id : ExclusiveProcessStack::Get()) EXPECT_TRUE(manager->FindProcess(id)) << "id " << id;
  }

  boost::shared_ptr<CTaskVelProcess> worker;
  boost::shared_ptr<CTaskVelProcess> parallel;
};

TEST_F(SaveTest, RoundTripRestoresTheStateAndSavesTheSameBytes) {
  BuildRichState();
  const int workerId = worker->GetProcess()->GetId();
  const int parallelId = parallel->GetProcess()->GetId();
  const std::deque<int32_t> stack = ExclusiveProcessStack::Get();
  ASSERT_EQ(stack.size(), 1u);
  const std::string first = SaveBytes("save/slot1.sav");
  const size_t processes = ProcessSectionSize();
  ASSERT_GT(first.size(), processes);
  EXPECT_EQ(first.substr(0, 6), std::string("\x05\x00\x12\x00\x00\x00", 6));

  // Change what the load must bring back.
  manager->GetGlobalVariables()->ints[0] = 999;
  *manager->GetGlobalVariables()->strings[0] = "changed";
  manager->GetEvent(0)->SetPosition(6, 6, 0);
  manager->ChangeMap(2, false, nullptr);
  Frame();

  manager->Load("save/slot1.sav");
  CVelVariable& g = *manager->GetGlobalVariables();
  EXPECT_EQ(g.ints, (std::vector<int32_t> {1, -2, 300000, 4}));
  EXPECT_EQ(*g.strings[0], "\x83\x5C\x83\x74\x83\x67");
  EXPECT_EQ(g.stringArrays[0].size(), 2u);
  EXPECT_EQ(g.classes[0]->GetId(), 50003);
  EXPECT_TRUE(g.classes[0]->GetTask());
  EXPECT_FALSE(g.classes[3]);
  ASSERT_TRUE(manager->GetMap());
  EXPECT_EQ(manager->GetMap()->GetMapNumber(), 1);
  EXPECT_FALSE(manager->GetMap()->IsEventsShown());
  EXPECT_TRUE(manager->GetMap()->IsChipsShown());
  EXPECT_EQ(manager->GetMapVariables()->ints, (std::vector<int32_t> {11, 12}));
  EXPECT_EQ(manager->GetMapVariableCache().at(2)->ints, (std::vector<int32_t> {22}));
  auto zero = manager->GetEvent(0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->GetX(), 1);
  ASSERT_TRUE(zero->GetChara());
  EXPECT_EQ(zero->GetChara()->GetDirection(), 2);
  ASSERT_TRUE(manager->GetEvent(2));
  EXPECT_EQ(manager->GetEvent(2)->GetFloor(), 1);
  EXPECT_FALSE(manager->GetEvent(1));
  EXPECT_TRUE(manager->GetMap()->GetEventAt(0, 3, 3, false));
  EXPECT_EQ(Player().GetX(), 3);
  EXPECT_EQ(Player().GetY(), 5);
  EXPECT_EQ(manager->GetMusicState().name, "bgm.mid");
  EXPECT_EQ(manager->GetMusicState().pan, -20);
  EXPECT_EQ(ExclusiveProcessStack::Get(), stack);

  // Every restored process starts over at its entry function, under its saved id.
  auto restored = manager->FindProcess(workerId);
  ASSERT_TRUE(restored);
  EXPECT_NE(restored, worker->GetProcess());
  EXPECT_EQ(restored->GetEntryFunction(), GlobalFn(1));
  ASSERT_EQ(restored->GetFrames().size(), 1u);
  EXPECT_EQ(restored->GetFrames()[0].pc, restored->GetFrames()[0].entry + 4);
  EXPECT_TRUE(restored->GetWaits().empty());
  EXPECT_EQ(restored->GetOwnerEvent(), zero);
  auto again = manager->FindProcess(parallelId);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsRepeat());
  EXPECT_TRUE(again->IsRunNow());

  // Saved again, the file differs only where the processes start over; a further round trip
  // gives the same bytes.
  const std::string second = SaveBytes("save/slot2.sav");
  const size_t prefix = first.size() - processes;
  EXPECT_EQ(second.substr(0, prefix), first.substr(0, prefix));
  manager->Load("save/slot2.sav");
  EXPECT_EQ(SaveBytes("save/slot3.sav"), second);

  // The restored processes run on: the worker waits again, the parallel process goes on.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(manager->FindProcess(workerId));
  ExpectNoOrphanedIds();
}

TEST_F(SaveTest, CutAtEveryOffsetLoadsSafely) {
  BuildRichState();
  const std::string whole = SaveBytes("whole.sav");
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    WriteSave("cut.sav", whole.substr(0, cut));
    manager->Load("cut.sav");
    ExpectNoOrphanedIds();
    Frame();
  }
  manager->Load("whole.sav");
  ASSERT_TRUE(manager->GetEvent(0));
  EXPECT_EQ(manager->GetEvent(0)->GetX(), 1);
  EXPECT_EQ(manager->GetGlobalVariables()->ints[2], 300000);
}

TEST_F(SaveTest, OlderVersionsLoad) {
  LoadGlobalInts(2);
  MakePlayer();
  VrbScript map;
  map.Counts(1, 0, 0);
  map.Function().Return();
  map.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");
  map.NumberedEvent(Record(1, 1));
  WriteMap(1, OpenMap(6, 6));
  WriteScript("0001.vrb", map);

  for (uint32_t version : {8u, 13u, 16u, 17u, 18u}) {
    SCOPED_TRACE(version);
    SaveFileWriter w(version);
    SaveBlock globals;
    globals.ints = {7, static_cast<int32_t>(version)};
    SaveBlock mapBlock;
    mapBlock.ints = {5};
    SaveEvent player;
    player.x = 2;
    player.y = 3;
    SaveEvent event;
    event.number = 0;
    event.x = 4;
    event.y = 1;
    event.priorityType = 1;
    SaveProcess process;
    process.id = 3;
    process.entry = MapFn(1);
    process.global = false;
    process.repeat = true;
    process.owner = 0;
    w.Header().Block(globals).Music().Counter(5).ExclusiveStack({}).Map(1, false, true);
    w.CacheCount(1).CacheEntry(1, mapBlock).Event(player).SlotCount(1).SavedSlot(event);
    w.ProcessCount(1).Process(process);
    WriteSave("old.sav", w.Str());

    CloseLog();  // each load's note is then a first copy, written
    manager->Load("old.sav");
    EXPECT_EQ(manager->GetSaveVersion(), version);
    EXPECT_EQ(LogCount(kOtherVersion), version != 18 ? 1u : 0u);
    EXPECT_EQ(GlobalInt(1), static_cast<int32_t>(version));
    ASSERT_TRUE(manager->GetMap());
    EXPECT_EQ(manager->GetMap()->IsEventsShown(), version < 14);
    EXPECT_TRUE(manager->GetMap()->IsChipsShown());
    EXPECT_EQ(manager->GetMapVariables()->ints[0], 5);
    EXPECT_EQ(Player().GetX(), 2);
    auto zero = manager->GetEvent(0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->GetX(), 4);
    // Walk-on comes from the priority type before version 10.
    EXPECT_EQ(zero->IsWalkOn(), version < 10);
    auto restored = manager->FindProcess(3);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->IsRepeat(), version >= 17);
    EXPECT_EQ(restored->GetOwnerEvent(), version >= 9 ? zero : nullptr);
    EXPECT_EQ(manager->GetProcessCounter(), 5u);
    Frame();
  }
}

TEST_F(SaveTest, NewerVersionsAndForeignFilesAreRefused) {
  LoadGlobalInts(1);
  MakePlayer();
  manager->GetGlobalVariables()->ints[0] = 4;
  SaveBlock globals;
  globals.ints = {99};
  SaveFileWriter newer(19);
  newer.Header().Block(globals).Music().Counter(0).ExclusiveStack({}).Map(-1).CacheCount(0);
  WriteSave("newer.sav", newer.Str());
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  manager->Load("newer.sav");
  EXPECT_EQ(GlobalInt(0), 4);
  EXPECT_EQ(manager->GetSaveVersion(), 18u);
  EXPECT_TRUE(LogHas("version 19"));

  SaveFileWriter foreign;
  foreign.Header(4);
  WriteSave("foreign.sav", foreign.Str());
  manager->Load("foreign.sav");
  EXPECT_TRUE(LogHas(kNotASave));
  EXPECT_EQ(GlobalInt(0), 4);
}

TEST_F(SaveTest, MissingFileStopsEveryProcess) {
  VrbScript global;
  global.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");
  LoadGlobal(global);
  MakePlayer();
  auto task = CTaskVelProcess::Start(GlobalFn(0));
  task->RunFirstTick(true);
  auto process = task->GetProcess();
  manager->Load("save/Defaults.save");
  EXPECT_TRUE(LogHas(kLoadFailed));
  EXPECT_TRUE(process->GetFrames().empty());
  // No stopped process keeps the game held.
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
  Frame();
  EXPECT_FALSE(task->GetProcess());
}

TEST_F(SaveTest, RestoredExclusiveProcessKeepsItsIdAgainstTheLoader) {
  VrbScript global;
  global.Function().Return();
  // 1: saves while it holds the game, then waits forever.
  global.Function().Str("c.sav").Op(85).Label("top").Yield().JumpTo(vrb::Jump, "top");
  // 2: loads.
  global.Function().Str("c.sav").Bool(false).Op(86).Return();
  LoadGlobal(global);
  MakePlayer();
  // An id below that no process owns any more.
  ExclusiveProcessStack::Get().push_front(9);
  CTaskVelProcess::Start(GlobalFn(1))->RunFirstTick(true);
  ASSERT_TRUE(folder.Exists("c.sav"));
  ExclusiveProcessStack::Clear();
  manager->StopAllProcesses();
  Frame();
  Frame();

  // The game starts afresh: the loader gets id 1 as the saved process had.
  manager->SetProcessCounter(0);
  auto loader = CTaskVelProcess::Start(GlobalFn(2));
  ASSERT_EQ(loader->GetProcess()->GetId(), 1);
  loader->RunFirstTick(true);
  EXPECT_FALSE(loader->GetProcess());

  auto restored = manager->FindProcess(1);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->GetEntryFunction(), GlobalFn(1));
  EXPECT_EQ(ExclusiveProcessStack::Get(), std::deque<int32_t> {1});
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(ExclusiveProcessStack::Get(), std::deque<int32_t> {1});
  EXPECT_EQ(manager->FindProcess(1), restored);
}

TEST_F(SaveTest, CachedMapsAreRebuiltFromTheirScripts) {
  LoadGlobalInts(1);
  MakePlayer();
  VrbScript two;
  two.Counts(2, 0, 0);
  two.Function().Return();
  Enter(2, OpenMap(4, 4), two);
  manager->GetMapVariables()->ints = {21, 22};
  VrbScript seven;
  seven.Counts(1, 0, 0);
  seven.Function().Return();
  Enter(7, OpenMap(4, 4), seven);
  manager->GetMapVariables()->ints = {71};
  manager->Save("cache.sav");

  // The scripts changed since the save: both blocks take the new sizes.
  VrbScript twoNew;
  twoNew.Counts(3, 0, 0);
  twoNew.Function().Return();
  WriteScript("0002.vrb", twoNew);
  VrbScript sevenNew;
  sevenNew.Counts(4, 0, 0);
  sevenNew.Function().Return();
  WriteScript("0007.vrb", sevenNew);
  manager->Load("cache.sav");
  EXPECT_EQ(manager->GetMap()->GetMapNumber(), 7);
  EXPECT_EQ(manager->GetMapVariables()->ints, (std::vector<int32_t> {71, 0, 0, 0}));
  EXPECT_EQ(manager->GetMapVariableCache().at(7), manager->GetMapVariableCache().at(7));
  EXPECT_EQ(manager->GetMapVariableCache().at(7).get(), manager->GetMapVariables());
  EXPECT_EQ(manager->GetMapVariableCache().at(2)->ints, (std::vector<int32_t> {21, 22, 0}));
}

TEST_F(SaveTest, SavedSlotsMeetAChangedMapScript) {
  LoadGlobalInts(4);
  MakePlayer();
  VrbScript before;
  before.Function().Return();
  before.NumberedEvent(Record(1, 1)).EmptySlot().NumberedEvent(Record(2, 2));
  Enter(1, OpenMap(8, 8), before);
  manager->GetEvent(0)->SetPosition(4, 4, 0);
  manager->Save("events.sav");

  // Records a (numbered), b (numbered), c (unnumbered), two empty slots, d (numbered).
  VrbScript after;
  after.Function().Return();
  AppendDigit(after.Function(), 0, 1).Return();  // 1: c's start
  AppendDigit(after.Function(), 0, 2).Return();  // 2: d's start
  AppendDigit(after.Function(), 1, 7).Return();  // 3: b's start (never run)
  after.NumberedEvent(Record(1, 1)).NumberedEvent(Record(5, 5, 3)).UnnumberedEvent(Record(3, 3, 1));
  after.EmptySlot().EmptySlot().NumberedEvent(Record(6, 6, 2));
  WriteScript("0001.vrb", after);
  manager->Load("events.sav");

  // Slot 0 restores a; slot 1 (empty) makes b anew without its start; slot 2's saved event meets
  // an empty record and is dropped; the records left make c and d, whose starts run in order.
  ASSERT_TRUE(manager->GetEvent(0));
  EXPECT_EQ(manager->GetEvent(0)->GetX(), 4);
  ASSERT_TRUE(manager->GetEvent(1));
  EXPECT_EQ(manager->GetEvent(1)->GetX(), 5);
  EXPECT_FALSE(manager->GetEvent(2));
  EXPECT_FALSE(manager->GetEvent(3));
  ASSERT_TRUE(manager->GetEvent(4));
  EXPECT_EQ(manager->GetEvent(4)->GetX(), 6);
  EXPECT_TRUE(manager->GetMap()->GetEventAt(0, 3, 3, false));
  EXPECT_EQ(GlobalInt(0), 12);
  EXPECT_EQ(GlobalInt(1), 0);

  // A script with fewer slots than the save: the surplus saved events are read and dropped.
  VrbScript fewer;
  fewer.Function().Return();
  fewer.NumberedEvent(Record(1, 1));
  WriteScript("0001.vrb", fewer);
  manager->Load("events.sav");
  ASSERT_TRUE(manager->GetEvent(0));
  EXPECT_EQ(manager->GetEvent(0)->GetX(), 4);
  EXPECT_FALSE(manager->GetEvent(2));
}

TEST_F(SaveTest, SaveBeforeTheFirstMapLoadsAsNoMap) {
  LoadEmptyGlobal();
  MakePlayer();
  Player().SetPosition(2, 1, 0);
  const std::string bytes = SaveBytes("nomap.sav");
  // Header 6, empty global block 14, empty music 22, counter 4, empty stack 4: then the map
  // number -1, both flags on, an empty cache.
  ASSERT_GT(bytes.size(), 56u);
  EXPECT_EQ(bytes.substr(50, 6), std::string("\xFF\xFF\x01\x01\x00\x00", 6));
  // No music was set: no name, and volume, pan and speed leave the stream unchanged (65535).
  EXPECT_EQ(bytes.substr(20, 13), std::string("\x00\xFF\xFF\x00\x00\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 13));

  VrbScript map;
  map.Function().Return();
  map.NumberedEvent(Record(1, 1));
  Enter(1, OpenMap(4, 4), map);
  ASSERT_TRUE(manager->GetEvent(0));
  manager->Load("nomap.sav");
  EXPECT_FALSE(manager->GetMap());
  EXPECT_FALSE(manager->GetEvent(0));
  EXPECT_EQ(Player().GetX(), 2);
  EXPECT_FALSE(manager->GetMapScript().code);
  Frame();
}

TEST_F(SaveTest, NamesOutsideTheGameFolderAreRefused) {
  LoadEmptyGlobal();
  MakePlayer();
  for (const char* name : {"../up.sav", "/abs.sav", "\\abs.sav", "c:x.sav", "a|b.sav", ""}) {
    SCOPED_TRACE(name);
    manager->Save(name);
  }
  EXPECT_FALSE(folder.Exists("up.sav"));
  EXPECT_FALSE(folder.Exists("abs.sav"));
  EXPECT_TRUE(LogHas("Save file name refused: ../up.sav"));
  manager->Load("..\\up.sav");
  EXPECT_TRUE(LogHas(kLoadFailed));
  // Nothing is written into the program's folders.
  Qor::Platform::SetProtectedFolders({folder.PathOf("System")});
  folder.MakeFolder("System");
  manager->Save("System/x.sav");
  Qor::Platform::SetProtectedFolders({});
  EXPECT_FALSE(folder.Exists("System/x.sav"));
  EXPECT_TRUE(LogHas("Failed to write the file: System/x.sav"));
  // A Shift-JIS name whose second byte is a bar is an ordinary name.
  manager->Save("\x83\x7C.sav");
  EXPECT_TRUE(folder.Exists("\xE3\x83\x9D.sav"));
}

TEST_F(SaveTest, DebugKeysSaveAndLoadTheQuickSave) {
  VrbScript global;
  global.Counts(1, 0, 0);
  global.Function().Return();
  WriteScript("global.vrb", global);
  tasks->ChangeSystem(&CSystemMap::Create);
  CSystemMap::ResetKeyLatches();
  common->debugMode = true;
  manager->GetGlobalVariables()->ints[0] = 5;
  // The keys act only once they were seen up.
  Frame();

  // Held for many frames, F2 saves once.
  Hold(Qor::DIK_F2);
  Frame();
  ASSERT_TRUE(folder.Exists("save/Defaults.save"));
  std::remove(folder.PathOf("save/Defaults.save").c_str());
  Frame();
  Frame();
  EXPECT_FALSE(folder.Exists("save/Defaults.save"));
  ReleaseAll();
  Frame();
  Hold(Qor::DIK_F2);
  Frame();
  ReleaseAll();
  Frame();

  // In debug mode F4 loads and keeps the file.
  manager->GetGlobalVariables()->ints[0] = 6;
  Hold(Qor::DIK_F4);
  Frame();
  ReleaseAll();
  Frame();
  EXPECT_EQ(manager->GetGlobalVariables()->ints[0], 5);
  EXPECT_TRUE(folder.Exists("save/Defaults.save"));

  // Outside debug mode F4 loads and deletes the game folder's file, not one of that name in the
  // current directory.
  TempGameFolder elsewhere;
  elsewhere.WriteFile("save/Defaults.save", std::string("keep"));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
  common->debugMode = false;
  manager->GetGlobalVariables()->ints[0] = 7;
  Hold(Qor::DIK_F4);
  Frame();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(manager->GetGlobalVariables()->ints[0], 5);
  EXPECT_FALSE(folder.Exists("save/Defaults.save"));
  EXPECT_TRUE(elsewhere.Exists("save/Defaults.save"));
}

// A game whose first function computes values into globals, saves and ends leaves a save file
// whose global block holds those values.
TEST_F(SaveTest, FirstFunctionSavesItsComputedGlobals) {
  VrbScript global;
  global.Counts(3, 1, 1);
  auto& f = global.Function();
  f.Var(vrb::IntRef, VScope::Global, 0).Int(6).Int(7).Op(vrb::Mul).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 1).Int(100).Int(-101).Op(vrb::Add).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 2).Int(1).Int(20).Op(vrb::Shl).Op(vrb::AssignInt);
  f.Var(vrb::BoolRef, VScope::Global, 0).Bool(true).Op(vrb::AssignBool);
  f.Var(vrb::StringRef, VScope::Global, 0).Str("ab").Str("cd").Op(vrb::Concat).Op(vrb::AssignString);
  f.Str("save/game1.sav").Op(85).Op(vrb::EndGame).Return();
  WriteScript("global.vrb", global);
  tasks->ChangeSystem(&CSystemMap::Create);
  Frame();
  EXPECT_FALSE(tasks->GetCurrentSystem());

  ByteWriter expected;
  expected.U16(5).U32(18);
  expected.U16(3).I32(42).I32(-1).I32(1 << 20);
  expected.U16(1).CString("abcd");
  expected.U16(1).U8(1);
  expected.U16(0).U16(0).U16(0).U16(0);
  const std::string bytes = folder.ReadFile("save/game1.sav");
  ASSERT_GE(bytes.size(), expected.Size());
  EXPECT_EQ(bytes.substr(0, expected.Size()), expected.Str());
}

}  // namespace
}  // namespace QorTest
