// The script manager: function resolution, hooks, map scripts and their variables, the map
// system's start, end and reset, and the debugger's view.
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/FakeKeyboard.h"

using namespace QorTest;

namespace {

class Manager : public ScriptTestBed {
protected:
  static void Set(VrbFunction& f, VScope scope, int16_t index, int32_t value) {
    f.Var(vrb::IntRef, scope, index).Int(value).Op(vrb::AssignInt);
  }
  static void Count(VrbFunction& f, int16_t counter) {
    f.Var(vrb::IntRef, VScope::Global, counter).Var(vrb::IntValue, VScope::Global, counter).Int(1).Op(vrb::Add)
        .Op(vrb::AssignInt);
  }
};

// "%dは不正なグローバル関数IDです\n" with 5, and its map counterpart with 3.
const std::string kBadGlobal5 = "5\x82\xCD\x95s\x90\xB3\x82\xC8\x83O\x83\x8D\x81[\x83o\x83\x8B\x8A\xD6\x90\x94ID";
const std::string kBadMap3 = "3\x82\xCD\x95s\x90\xB3\x82\xC8\x83}\x83" "b\x83v\x8A\xD6\x90\x94ID";
// "%dはグローバル関数テーブルが読み込めていません\n" with 0.
const std::string kNoGlobalTable = "0\x82\xCD\x83O\x83\x8D\x81[\x83o\x83\x8B\x8A\xD6\x90\x94\x83" "e\x81[\x83u\x83\x8B";

}  // namespace

TEST_F(Manager, ResolvesFunctionsAndReportsBadIds) {
  VrbScript s;
  for (int i = 0; i < 5; ++i) s.Function().Return();
  LoadGlobal(s);
  EXPECT_TRUE(manager->ResolveFunction(GlobalFn(4)).code);
  EXPECT_FALSE(manager->ResolveFunction(GlobalFn(5)).code);
  EXPECT_TRUE(LogHas(kBadGlobal5));
  // Before a map script, map functions 0 to 2 resolve to nothing quietly; 3 is invalid.
  const std::string before = Log();
  EXPECT_FALSE(manager->ResolveFunction(MapFn(2)).code);
  EXPECT_EQ(Log(), before);
  EXPECT_FALSE(manager->ResolveFunction(MapFn(3)).code);
  EXPECT_TRUE(LogHas(kBadMap3));
  // An entry past the end of the code gives nothing.
  VrbScript past;
  past.Function().Return();
  past.EntryOffset(0, 0x80000000u | 500u);
  LoadGlobal(past);
  EXPECT_FALSE(manager->ResolveFunction(GlobalFn(0)).code);
}

TEST_F(Manager, MissingGlobalScriptLeavesEveryGlobalCallFailing) {
  manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "global.vrb"));
  EXPECT_TRUE(Globals().ints.empty());
  EXPECT_FALSE(manager->ResolveFunction(GlobalFn(0)).code);
  EXPECT_TRUE(LogHas(kNoGlobalTable));
}

TEST_F(Manager, HooksRunTheirFunctionAtOnce) {
  VrbScript s;
  s.Counts(2, 0, 0);
  auto& f = s.Function();
  Count(f, 0);
  f.Return();
  LoadGlobal(s);
  manager->RunHook(1);  // no hook table yet
  EXPECT_TRUE(manager->GetHooks().empty());
  manager->SetHook(0, static_cast<int>(GlobalFn(0)));
  EXPECT_EQ(manager->GetHooks(), (std::vector<int32_t> {static_cast<int32_t>(GlobalFn(0)), -1}));
  manager->RunHook(1);
  manager->RunHook(0);
  EXPECT_EQ(Globals().ints[0], 1);
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
}

TEST_F(Manager, MapVariablesSurviveLeavingAndReturning) {
  VrbScript global;
  global.Counts(2, 0, 0);
  global.Function().Return();
  LoadGlobal(global);
  // Map 3: function 0 sets map int 0 to 5 and global 1 counts its starts.
  VrbScript map3;
  map3.Counts(1, 0, 0).NumberedEvent(VrbEventRecord()).EmptySlot().UnnumberedEvent(VrbEventRecord())
      .NumberedEvent(VrbEventRecord());
  auto& f = map3.Function();
  Count(f, 1);
  f.Return();
  WriteScript("0003.vrb", map3);
  WriteScript("0004.vrb", VrbScript().Counts(1, 0, 0));

  manager->ChangeMap(3, false, nullptr);
  EXPECT_EQ(Globals().ints[1], 1);  // map function 0 ran at once
  ASSERT_EQ(manager->GetMapEventSlots().size(), 3u);
  EXPECT_EQ(manager->GetMapEventSlots()[2].number, 2);
  manager->GetMapVariables()->ints[0] = 42;

  manager->ChangeMap(4, false, nullptr);
  EXPECT_EQ(manager->GetMapVariables()->ints[0], 0);
  EXPECT_TRUE(manager->GetMapEventSlots().empty());
  manager->ChangeMap(-1, false, nullptr);
  EXPECT_EQ(manager->GetMapVariables()->ints[0], 0);
  manager->ChangeMap(3, false, nullptr);
  EXPECT_EQ(manager->GetMapVariables()->ints[0], 42);
  EXPECT_EQ(Globals().ints[1], 2);
  EXPECT_EQ(manager->GetMapVariableCache().size(), 2u);
}

TEST_F(Manager, MapChangeStopsMapProcessesButNotGlobalOnesOrTheCaller) {
  VrbScript global;
  global.Counts(3, 0, 0);
  auto& g = global.Function();
  g.Label("top");
  Count(g, 0);
  g.Yield().JumpTo(vrb::Jump, "top");
  LoadGlobal(global);
  VrbScript map;
  for (int i = 0; i < 2; ++i) {
    auto& f = map.Function();
    f.Label("top");
    Count(f, static_cast<int16_t>(1 + i));
    f.Yield().JumpTo(vrb::Jump, "top");
  }
  WriteScript("0001.vrb", map);
  WriteScript("0002.vrb", map);
  manager->LoadMapScript(1);  // map function 0 starts (exclusive first tick) and counts g1
  auto keep = Start(MapFn(1));
  Start(GlobalFn(0));
  ExclusiveProcessStack::Clear();
  Frame();
  EXPECT_EQ(Globals().ints[0], 1);
  EXPECT_EQ(Globals().ints[1], 2);
  EXPECT_EQ(Globals().ints[2], 1);
  manager->ChangeMap(2, true, keep->GetProcess().get());
  Frame();
  EXPECT_EQ(Globals().ints[0], 2);
  EXPECT_EQ(Globals().ints[1], 2);  // stopped
  EXPECT_EQ(Globals().ints[2], 2);  // the caller goes on
}

TEST_F(Manager, MapSystemRunsGlobalFunctionZeroAndEndsOnRequest) {
  VrbScript s;
  s.Counts(2, 0, 0);
  // Global 0: g0 := 7, set hook 1 to function 1, request the end.
  auto& f0 = s.Function();
  Set(f0, VScope::Global, 0, 7);
  f0.Int(1).Int(static_cast<int32_t>(GlobalFn(1))).Op(vrb::SetHook).Op(vrb::EndGame).Return();
  auto& f1 = s.Function();
  Set(f1, VScope::Global, 1, 9);
  f1.Return();
  WriteScript("global.vrb", s);
  tasks->ChangeSystem(&CSystemMap::Create);
  EXPECT_EQ(Globals().ints[0], 7);
  EXPECT_TRUE(manager->IsEndRequested());
  Frame();
  EXPECT_FALSE(tasks->HasSystem());
  EXPECT_FALSE(manager->IsEndRequested());
  EXPECT_EQ(Globals().ints[1], 9);
}

TEST_F(Manager, ResetRequestRunsHookZeroAndRebuildsTheMapSystem) {
  VrbScript s;
  s.Counts(2, 0, 0);
  // Global 0 counts its starts, makes function 1 hook 0 and asks for a reset on its second tick.
  auto& f0 = s.Function();
  Count(f0, 0);
  f0.Int(0).Int(static_cast<int32_t>(GlobalFn(1))).Op(vrb::SetHook).Yield().Op(vrb::ResetGame);
  f0.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  // Hook 0 (function 1) leaves its mark in the hook table, which outlives the reset.
  s.Function().Int(1).Int(static_cast<int32_t>(GlobalFn(2))).Op(vrb::SetHook).Return();
  s.Function().Return();
  WriteScript("global.vrb", s);
  tasks->ChangeSystem(&CSystemMap::Create);
  EXPECT_EQ(Globals().ints[0], 1);
  Frame();  // the request is made
  EXPECT_TRUE(manager->IsResetRequested());
  Globals().ints[1] = 5;
  Frame();  // the reset: hook 0 runs, a fresh map system reloads the global script and runs it
  EXPECT_TRUE(tasks->HasSystem());
  EXPECT_FALSE(manager->IsResetRequested());
  EXPECT_EQ(manager->GetHooks()[1], static_cast<int32_t>(GlobalFn(2)));
  EXPECT_EQ(Globals().ints[0], 1);  // fresh global variables; global function 0 ran once more
  EXPECT_EQ(Globals().ints[1], 0);
}

TEST_F(Manager, DebuggerViewOfTraceAndGlobals) {
  common->debugMode = true;
  manager.reset();
  InstallGameOps();
  manager = std::make_unique<CScriptManager>();
  VrbScript s;
  s.Counts(2, 1, 1, 1, 0, 1);
  s.Function().Str("hello").Op(77).Op(vrb::Timer).Op(vrb::Timer).Return();
  LoadGlobal(s);
  Start(GlobalFn(0))->RunFirstTick(true);
  const char* text = nullptr;
  unsigned long length = 0;
  CScriptManager::TracerGetTrace(&text, &length, manager.get());
  const std::string trace(text, length);
  EXPECT_EQ(trace.rfind("Start Debuging...\r\nhello\r\n---begin timer----\r\ntime:", 0), 0u) << trace;
  CScriptManager::TracerGetTrace(&text, &length, manager.get());
  EXPECT_EQ(length, 0u);

  int32_t number = 0;
  int32_t value = 31;
  CScriptManager::TracerSetVariable(0, 1, 0, &value, manager.get());
  CScriptManager::TracerGetVariable(0, 1, 0, &number, manager.get());
  EXPECT_EQ(number, 31);
  CScriptManager::TracerGetVariable(0, -1, 0, &number, manager.get());
  EXPECT_EQ(number, 2);
  CScriptManager::TracerSetVariable(2, 0, 0, "abc", manager.get());
  const char* textValue = nullptr;
  CScriptManager::TracerGetVariable(2, 0, 0, &textValue, manager.get());
  EXPECT_STREQ(textValue, "abc");
  CScriptManager::TracerGetVariable(6, 0, 3, &textValue, manager.get());
  EXPECT_STREQ(textValue, "None");
  number = 5;
  CScriptManager::TracerGetVariable(0, 9, 0, &number, manager.get());
  EXPECT_EQ(number, 5);  // an int index out of range writes nothing
  CScriptManager::TracerGetVariable(4, 0, -1, &number, manager.get());
  EXPECT_EQ(number, 0);
}

TEST_F(Manager, TraceIsKeptInDebugModeOnly) {
  manager->DebugTrace("x");
  EXPECT_EQ(manager->GetTraceText(), "");
}

TEST_F(Manager, OperationsWithoutTheirServiceKeepTheStackInShape) {
  VrbScript s;
  s.Counts(1, 0, 0);
  // A sound effect without a sound module (its operands are consumed and nothing is pushed),
  // then map-character command 68 on the owner event.
  s.Function().Str("se.wav").Bool(false).Op(58).Int(-2).Op(vrb::CharaCommand).U8(68).Yield();
  LoadGlobal(s);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  const auto& stack = t->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(*stack[0].IfInt(), -100);
}

TEST_F(Manager, MapSystemKeysActOncePerPress) {
  FakeKeyboard keyboard;
  VrbScript s;
  s.Counts(1, 0, 0);
  auto& f0 = s.Function();
  Count(f0, 0);
  f0.Label("idle").Yield().JumpTo(vrb::Jump, "idle");
  WriteScript("global.vrb", s);
  tasks->ChangeSystem(&CSystemMap::Create);
  auto frame = [&] {
    keyboard.Poll();
    Frame();
  };

  // F3 outside debug mode does nothing; in debug mode it toggles once per press.
  keyboard.Key(Qor::DIK_F3, true);
  frame();
  EXPECT_FALSE(common->debugToggle);
  common->debugMode = true;
  keyboard.Key(Qor::DIK_F3, false);
  frame();
  keyboard.Key(Qor::DIK_F3, true);
  frame();
  frame();
  frame();
  EXPECT_TRUE(common->debugToggle);
  keyboard.Key(Qor::DIK_F3, false);
  frame();
  keyboard.Key(Qor::DIK_F3, true);
  frame();
  EXPECT_FALSE(common->debugToggle);

  // F12 held for many frames resets once: global function 0 runs again on fresh variables.
  Globals().ints[0] = 40;
  keyboard.Key(Qor::DIK_F12, true);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(Globals().ints[0], 1);
  Globals().ints[0] = 40;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(Globals().ints[0], 40);
  keyboard.Key(Qor::DIK_F12, false);
  frame();
  keyboard.Key(Qor::DIK_F12, true);
  frame();
  EXPECT_EQ(Globals().ints[0], 1);
}

TEST_F(Manager, MusicStateIsKeptWhenTheMusicCannotBeOpened) {
  // "%sが再生できませんでした\n" with the path (no module holder: the path is the name as it is).
  const std::string cannotPlay = "\x82\xAA\x8D\xC4\x90\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n";
  manager->PlayMusic("", 5, false, 0);
  EXPECT_FALSE(LogHas(cannotPlay));
  manager->PlayMusic("Musics\\none.ogg", 1500, true, 300);
  EXPECT_TRUE(LogHas("Musics\\none.ogg" + cannotPlay)) << Log();
  EXPECT_FALSE(manager->IsMusicOpen());
  const auto& music = manager->GetMusicState();
  EXPECT_EQ(music.name, "Musics\\none.ogg");
  EXPECT_EQ(music.startMs, 1500);
  EXPECT_TRUE(music.loop);
  EXPECT_EQ(music.loopStartMs, 300);
}
