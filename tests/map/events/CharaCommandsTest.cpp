// The map-character commands (opcode 241): one table over the commands against a map event with
// a character, the values reading commands give without an event or character, and the commands
// that end the tick.
#include "tests/map/MapTestBed.h"

#include <functional>
#include <limits>
#include <optional>
#include <variant>

#include "game/Core/SaveStream.h"
#include "game/Drawing/AfterImage.h"
#include "game/SubSystem/map/CharaCommands.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace QorTest {
namespace {

using Operand = std::variant<int32_t, bool, std::string>;

class CharaCommandsTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    LoadGlobalInts(2);
    WriteBasicChipSet();
    WritePicture("npc.bmp", 96, 128);
    WritePicture("tall.bmp", 64, 256);
    VrbScript script;
    script.Function().Return();
    script.Function().Var(vrb::IntRef, VScope::Global, 0).Int(7).Op(vrb::AssignInt).Return();  // 1
    script.Function().Label("top").Yield().JumpTo(vrb::Jump, "top");                            // 2
    script.Function().Var(vrb::IntRef, VScope::Global, 1).Int(9).Op(vrb::AssignInt).Return();  // 3
    VrbEventRecord record;
    record.x = 2;
    record.y = 3;
    record.pages = {{-1, -1, -1, -1, -1, -1}, {3, -1, -1, -1, -1, -1}};
    script.NumberedEvent(record);
    Enter(1, OpenMap(10, 10), script);
    event = manager->GetEvent(0);
    event->SetChara(boost::make_shared<CMapChara>("npc.bmp", 0));
    process = std::make_unique<CVelProcess>(0x80000000u);
  }
  void TearDown() override {
    process.reset();
    event.reset();
    MapTestBed::TearDown();
  }

  // Pushes the event number and the operands, runs the command; returns whether the tick goes on.
  bool Run(int32_t number, uint8_t command, const std::vector<Operand>& operands = {}) {
    process->GetStack().clear();
    process->PushInt(number);
    for (const Operand& o : operands) {
      if (const int32_t* i = std::get_if<int32_t>(&o)) process->PushInt(*i);
      if (const bool* b = std::get_if<bool>(&o)) process->PushBool(*b);
      if (const std::string* s = std::get_if<std::string>(&o)) process->PushString(*s);
    }
    return ExecCharaCommand(*process, command);
  }
  // What the command left on the stack: nothing, an int or a bool.
  std::optional<Operand> Result() {
    auto& stack = process->GetStack();
    if (stack.empty()) return std::nullopt;
    EXPECT_EQ(stack.size(), 1u);
    if (const int32_t* i = stack.back().IfInt()) return Operand(*i);
    if (const bool* b = stack.back().IfBool()) return Operand(*b);
    return Operand(std::string("?"));
  }
  CMapChara& Chara() { return *event->GetChara(); }

  boost::shared_ptr<CTaskEventBase> event;
  std::unique_ptr<CVelProcess> process;
};

TEST_F(CharaCommandsTest, CommandsOnAnEventWithACharacter) {
  struct Case {
    uint8_t command;
    std::vector<Operand> operands;
    std::optional<Operand> pushes;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {0, {1}, {}, [&] { EXPECT_EQ(GlobalInt(0), 7); }},
      {4, {5, -1, -1}, {}, [&] { EXPECT_EQ(event->GetX(), 5); EXPECT_EQ(event->GetY(), 3); }},
      {5, {}, 5, {}},
      {6, {}, 3, {}},
      {7, {}, 0, {}},
      {11, {-1, 0, true}, {}, [&] { EXPECT_EQ(event->GetX(), 4); }},
      {69, {}, {}, [&] { EXPECT_TRUE(event->GetStepCommands().empty()); }},
      {4, {2, 3, 0}, {}, {}},
      {12, {2, 3, false}, {}, [&] { EXPECT_FALSE(event->IsWalking()); }},
      {16, {41}, {}, {}},
      {15, {}, 41, {}},
      {18, {0}, {}, [&] { EXPECT_FLOAT_EQ(event->GetSpeed(), 0.1f); }},
      {18, {1000}, {}, [&] { EXPECT_FLOAT_EQ(event->GetSpeed(), 32.0f); EXPECT_FLOAT_EQ(Chara().GetAnimationSpeed(), 16.0f); }},
      {19, {}, 320, {}},
      {29, {25}, {}, [&] { EXPECT_FLOAT_EQ(Chara().GetAnimationSpeed(), 2.5f); }},
      {30, {}, 25, {}},
      {21, {}, {}, [&] { EXPECT_EQ(Chara().GetDirection(), 1); }},
      {25, {}, true, {}},
      {26, {}, false, {}},
      {28, {true}, {}, {}},
      {62, {}, true, {}},
      {28, {false}, {}, {}},
      {31, {false}, {}, [&] { EXPECT_FALSE(manager->GetMap()->GetEventAt(0, 2, 3, false)); }},
      {32, {}, false, {}},
      {31, {true}, {}, [&] { EXPECT_EQ(manager->GetMap()->GetEventAt(0, 2, 3, false), event); }},
      {33, {false}, {}, {}},
      {35, {}, false, {}},
      {34, {true}, {}, [&] { EXPECT_TRUE(Chara().IsAnimating()); }},
      {36, {}, true, {}},
      {50, {}, {}, [&] { EXPECT_FALSE(Chara().IsAnimating()); }},
      {49, {}, {}, [&] { EXPECT_TRUE(Chara().IsAnimating()); EXPECT_FALSE(Chara().IsStopAtNeutral()); }},
      {37, {7}, {}, [&] { EXPECT_EQ(event->GetPriorityType(), 0); }},
      {37, {3}, {}, [&] { EXPECT_EQ(Chara().GetPriorityType(), 3); }},
      {37, {-1}, {}, {}},
      {17, {}, 0, {}},
      {38, {0}, {}, [&] { EXPECT_EQ(Chara().GetPatternCount(), 1); }},
      {64, {}, 1, {}},
      {38, {3}, {}, {}},
      {39, {20, 40}, {}, [&] { EXPECT_EQ(event->GetGraphicOffsetX(), 6); EXPECT_EQ(event->GetGraphicOffsetY(), -8); }},
      {40, {32}, {}, [&] { EXPECT_EQ(event->GetGraphicOffsetX(), 0); }},
      {41, {0}, {}, [&] { EXPECT_EQ(event->GetGraphicOffsetY(), 32); }},
      {60, {}, 32, {}},
      {61, {}, 0, {}},
      {42, {true}, {}, [&] { EXPECT_EQ(Chara().GetFrameHeight(), 32); }},
      {63, {}, true, {}},
      {43, {9}, {}, {}},
      {65, {}, 0, {}},
      {43, {1}, {}, [&] { EXPECT_EQ(Chara().GetPattern(), 0); }},
      {51, {}, {}, [&] { EXPECT_EQ(Chara().GetPattern(), 0); EXPECT_EQ(Chara().GetPatternStep(), 1); }},
      {44, {true}, {}, [&] { EXPECT_EQ(manager->GetMap()->GetEventAt(0, 2, 3, true), event); }},
      {45, {}, true, {}},
      {44, {false}, {}, {}},
      {46, {1}, {}, [&] { EXPECT_EQ(GlobalInt(1), 9); }},
      {47, {}, 1, {}},
      {46, {-3}, {}, [&] { EXPECT_EQ(event->GetPage(), 1); }},
      {48, {3, 200, 500, 9, 0, 0x404040}, {}, [&] {
         ASSERT_NE(Chara().GetAfterImage(), nullptr);
         EXPECT_EQ(Chara().GetAfterImage()->GetBlendType(), 0);
       }},
      {52, {0x180, 0}, {}, [&] { EXPECT_EQ(Chara().GetColor() >> 24, 0x80u); }},
      {53, {5}, {}, [&] { EXPECT_EQ(Chara().GetBlendType(), 5); }},
      {54, {2, 0, -1, 0}, {}, [&] { EXPECT_TRUE(event->GetDirectionMap().empty()); }},
      {54, {1, 0, -1, 0}, {}, [&] { EXPECT_EQ(event->GetDirectionMap().at(5), 3); }},
      {55, {}, {}, [&] { EXPECT_TRUE(event->GetDirectionMap().empty()); }},
      {56, {3}, {}, {}},
      {57, {}, 3, {}},
      {58, {-5}, {}, {}},
      {59, {}, -5, {}},
      {66, {true}, {}, {}},
      {67, {}, true, {}},
      {68, {}, 0, {}},
      {2, {3, 1000, 255, 0, false}, {}, [&] { EXPECT_EQ(Chara().GetEffectKind(), 3); EXPECT_EQ(Chara().GetFramesLeft(), 60); }},
      {10, {std::string("tall.bmp")}, {}, [&] {
         EXPECT_EQ(Chara().GetFrameWidth(), 64 / 3);
         EXPECT_EQ(event->GetGraphicOffsetY(), 32 - 64);
       }},
      {8, {}, 2 * 32 + (32 - 64 / 3) / 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << int {c.command});
    if (c.command == 8) Frame();  // the character takes its place on the screen
    EXPECT_TRUE(Run(0, c.command, c.operands));
    EXPECT_EQ(Result(), c.pushes);
    if (c.check) c.check();
  }
}

TEST_F(CharaCommandsTest, WithoutAnEventReadingCommandsGiveTheirDefaults) {
  const std::vector<std::pair<uint8_t, Operand>> defaults = {
      {5, 0},      {6, 0},     {7, 0},      {8, 0},      {9, 0},      {15, 0},     {17, 0},    {19, 0},
      {24, false}, {25, false}, {26, false}, {27, false}, {30, 0},     {32, true},  {35, false}, {36, false},
      {45, true},  {47, -1},   {57, 0},     {59, 0},     {60, 0},     {61, 0},     {62, false}, {63, false},
      {64, 0},     {65, 0},    {67, false}, {68, -100},
  };
  for (const auto& [command, value] : defaults) {
    SCOPED_TRACE(int {command});
    EXPECT_TRUE(Run(99, command));
    EXPECT_EQ(Result(), std::optional<Operand>(value));
  }
  // -2 names the process's owner event: this process has none.
  EXPECT_TRUE(Run(-2, 68));
  EXPECT_EQ(Result(), std::optional<Operand>(-100));
  process->SetOwnerEvent(event);
  EXPECT_TRUE(Run(-2, 68));
  EXPECT_EQ(Result(), std::optional<Operand>(0));

  // Commands on the character of an event without one change nothing; 39 still re-centres.
  auto bare = manager->GetEvent(0);
  bare->SetChara(nullptr);
  EXPECT_TRUE(Run(0, 60));
  EXPECT_EQ(Result(), std::optional<Operand>(0));
  bare->SetGraphicOffsetX(9);
  EXPECT_TRUE(Run(0, 39, {10, 10}));
  EXPECT_EQ(bare->GetGraphicOffsetX(), 0);
  // Command 70 and above pop nothing.
  process->GetStack().clear();
  process->PushInt(1234);
  EXPECT_TRUE(ExecCharaCommand(*process, 70));
  EXPECT_EQ(process->GetStack().size(), 1u);
}

TEST_F(CharaCommandsTest, WalkWaitAndPageChangeEndTheTick) {
  // Standing: the wait is done at once and not kept, but the tick ends.
  EXPECT_FALSE(Run(0, 3));
  EXPECT_TRUE(process->GetWaits().empty());
  EXPECT_FALSE(Run(99, 3));
  // Walking: the wait stays until the walk ends.
  event->MoveBy(1, 0, true);
  EXPECT_FALSE(Run(0, 3));
  ASSERT_EQ(process->GetWaits().size(), 1u);
  for (int i = 0; i < 15; ++i) Frame();
  EXPECT_FALSE(process->GetWaits().front()->Run());
  Frame();
  EXPECT_TRUE(process->GetWaits().front()->Run());

  // A page change ends the tick while another process holds the game.
  EXPECT_TRUE(Run(0, 46, {0}));
  ExclusiveProcessStack::Push(4242);
  EXPECT_FALSE(Run(0, 46, {0}));
  EXPECT_FALSE(Run(99, 46, {0}));
  process->SetRunNow(true);
  EXPECT_TRUE(Run(0, 46, {0}));
  ExclusiveProcessStack::Clear();
}

TEST_F(CharaCommandsTest, TurnsWaitForAQueuedWalkAndScriptsStop) {
  event->MoveBy(2, 0, true);
  EXPECT_TRUE(Run(0, 22));  // turn down, behind the second step
  EXPECT_EQ(Chara().GetDirection(), 1);
  for (int i = 0; i < 32; ++i) Frame();
  EXPECT_EQ(Chara().GetDirection(), 2);

  // 0 starts the event's own script (looping here), 1 stops it.
  EXPECT_TRUE(Run(0, 0, {2}));
  const size_t processes = manager->GetProcessTableSize();
  EXPECT_TRUE(Run(0, 1));
  Frame();
  EXPECT_EQ(manager->GetProcessTableSize(), processes - 1);
}

TEST_F(CharaCommandsTest, NumbersAtTheEndsOfTheIntRangeWrapInsteadOfOverflowing) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  MakePlayer();
  // The event's frame counter counts on past the top of the range.
  EXPECT_TRUE(Run(0, 16, {kMax}));
  Frame();
  EXPECT_EQ(event->GetFrameCounter(), kMin);
  // Frame sizes from a script: the offsets and the turn towards the player stay defined.
  EXPECT_TRUE(Run(0, 40, {kMin}));
  EXPECT_EQ(event->GetGraphicOffsetX(), 1073741840);
  EXPECT_TRUE(Run(0, 41, {kMax}));
  EXPECT_TRUE(Run(0, 56, {0}));
  EXPECT_TRUE(Run(0, 58, {0}));
  Frame();
  event->FaceTowards(Player());
  EXPECT_EQ(Chara().GetDirection(), 3);  // the player stands to the left

  // A character section whose source rectangle spans the whole int range and whose pattern step
  // is the lowest int: frames, patterns and drawing keep to 32-bit results.
  MapCharaState state = Chara().GetState();
  state.source = {kMin, kMin, kMax, kMax};
  state.frameWidth = -1;
  state.frameHeight = -1;
  state.patternCount = 1;
  state.pattern = 0;
  state.patternStep = kMin;
  state.animating = true;
  state.stopAtNeutral = false;
  state.animationSpeed = 16.0f;
  state.direction = kMax;
  Qor::CSaveStream out;
  state.Write(out);
  folder.WriteFile("chara.save", out.GetData());
  Qor::CSaveStream in;
  in.LoadFile("chara.save");
  auto restored = boost::make_shared<CMapChara>(in);
  event->SetChara(restored);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(restored->GetPatternStep(), kMin);
  MapDrawList list;
  restored->AddToDrawList(list, 0);
  DrawFrame();
}

}  // namespace
}  // namespace QorTest
