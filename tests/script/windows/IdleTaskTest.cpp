// The choice, number-entry and gauge tasks: idle as scripts leave them, and their algorithms
// driven directly, with the keyboard and with the quads they hand the drawing module.
#include "tests/script/windows/WindowTestBed.h"

#include "game/Drawing/DrawText.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/script/objects/TaskGauge.h"
#include "game/SubSystem/script/objects/TaskInNumber.h"
#include "game/SubSystem/script/objects/TaskVelSelect.h"

namespace QorTest {
namespace {

constexpr uint8_t kKeyButton2 = 0x2D;

class IdleTaskTest : public WindowTestBed {
protected:
  // One frame with exactly these keys down.
  void FrameWith(std::initializer_list<uint8_t> down) {
    ReleaseAll();
    for (uint8_t k : down) Hold(k);
    Frame();
  }
  // A one-column list of n items, v of them visible, in the given edge mode.
  boost::shared_ptr<CTaskVelSelect> List(int32_t n, int32_t v, int32_t mode) {
    auto select = NewTask<CTaskVelSelect>();
    select->SetGrid(1, n);
    select->SetWindow(1, v);
    select->SetGeometry(100, 50, 120, 20, 0, 4);
    for (int32_t row = 0; row < n; ++row) select->SetItem(0, row, "item" + std::to_string(row), true);
    select->SetEdgeMode(mode);
    return select;
  }
};

TEST_F(IdleTaskTest, ScriptObjectsGetIdleTasks) {
  auto* select = dynamic_cast<CTaskVelSelect*>(Object(kSelect)->GetTask().get());
  auto* number = dynamic_cast<CTaskInNumber*>(Object(kInNumber)->GetTask().get());
  auto* gauge = dynamic_cast<CTaskGauge*>(Object(kGauge)->GetTask().get());
  ASSERT_NE(select, nullptr);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(select->GetPriority(), 99999999);
  EXPECT_FALSE(select->IsShown());
  EXPECT_EQ(number->GetState(), CTaskInNumber::STATE_IDLE);
  EXPECT_EQ(number->GetDigitCount(), 2);
  EXPECT_FALSE(gauge->IsMoving());
  for (int i = 0; i < 3; ++i) Frame();
  DrawFrame();
  EXPECT_TRUE(d3d->draws.empty());
  for (int k : {kSelect, kInNumber, kGauge}) EXPECT_FALSE(Object(k)->IsBusy()) << k;

  // Busy while active or moving; not once the task is ended (as opcodes 218 and 219 do).
  number->SetState(CTaskInNumber::STATE_ACTIVE);
  EXPECT_TRUE(Object(kInNumber)->IsBusy());
  gauge->SetMaximum(100);
  gauge->MoveTo(50, 1.0f);
  EXPECT_TRUE(Object(kGauge)->IsBusy());
  Object(kInNumber)->EndTask();
  Object(kGauge)->EndTask();
  EXPECT_FALSE(Object(kInNumber)->IsBusy());
  EXPECT_FALSE(Object(kGauge)->IsBusy());
}

TEST_F(IdleTaskTest, ChoiceEdgeModes) {
  // Stop: UP on the top row is refused and marks the top edge.
  auto stop = List(10, 4, CTaskVelSelect::EDGE_STOP);
  EXPECT_FALSE(stop->Move(CTaskVelSelect::MOVE_UP));
  EXPECT_EQ(stop->GetCursorRow(), 0);
  EXPECT_EQ(stop->GetScrollRow(), 0);
  EXPECT_TRUE(stop->IsEdgeHitTop());
  EXPECT_TRUE(stop->IsEdgeHit());
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(stop->Move(CTaskVelSelect::MOVE_DOWN)) << i;
  EXPECT_EQ(stop->GetCursorRow(), 3);
  EXPECT_EQ(stop->GetScrollRow(), 6);
  EXPECT_FALSE(stop->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_TRUE(stop->IsEdgeHitBottom());

  // Wrap: UP from the top goes to the last item.
  auto wrap = List(10, 4, CTaskVelSelect::EDGE_WRAP);
  EXPECT_TRUE(wrap->Move(CTaskVelSelect::MOVE_UP));
  EXPECT_EQ(wrap->GetCursorRow(), 3);
  EXPECT_EQ(wrap->GetScrollRow(), 6);
  EXPECT_EQ(wrap->GridRow(wrap->GetCursorRow()), 9);
  EXPECT_TRUE(wrap->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_EQ(wrap->GetCursorRow(), 0);
  EXPECT_EQ(wrap->GetScrollRow(), 0);

  // Scroll: a list of 3, all visible, scrolls on past its end and shows the first item again.
  auto scroll = List(3, 3, CTaskVelSelect::EDGE_SCROLL);
  scroll->SetCursor(0, 2, 0, 0);
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_EQ(scroll->GetCursorRow(), 2);
  EXPECT_EQ(scroll->GetScrollRow(), 1);
  EXPECT_EQ(scroll->GridRow(0), 1);
  EXPECT_EQ(scroll->GridRow(2), 0);
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_DOWN));  // scroll 3 = twice the total: back
  EXPECT_EQ(scroll->GetScrollRow(), 0);
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_UP));
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_UP));
  EXPECT_TRUE(scroll->Move(CTaskVelSelect::MOVE_UP));
  EXPECT_EQ(scroll->GetScrollRow(), -1);
  EXPECT_EQ(scroll->GridRow(0), 2);

  // An empty grid divides by nothing.
  auto empty = List(0, 4, CTaskVelSelect::EDGE_SCROLL);
  EXPECT_EQ(empty->GridRow(3), 0);
  empty->Move(CTaskVelSelect::MOVE_DOWN);
  empty->SetShown(true);
  Frame();
}

TEST_F(IdleTaskTest, ChoiceSkipsDisabledItems) {
  auto select = List(3, 3, CTaskVelSelect::EDGE_STOP);
  select->SetItem(0, 1, "item1", false);
  select->SetSkipDisabled(true);
  EXPECT_TRUE(select->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_EQ(select->GetCursorRow(), 2);
  // A disabled item under the cursor lets no arrow move it.
  select->SetCursor(0, 1, 0, 0);
  for (auto d : {CTaskVelSelect::MOVE_UP, CTaskVelSelect::MOVE_DOWN, CTaskVelSelect::MOVE_LEFT,
                 CTaskVelSelect::MOVE_RIGHT}) {
    EXPECT_FALSE(select->Move(d));
    EXPECT_EQ(select->GetCursorRow(), 1);
  }
  // With every other item disabled, a wrapping list comes back to where it started.
  auto lonely = List(4, 2, CTaskVelSelect::EDGE_WRAP);
  for (int32_t row = 1; row < 4; ++row) lonely->SetItem(0, row, "x", false);
  lonely->SetSkipDisabled(true);
  EXPECT_TRUE(lonely->Move(CTaskVelSelect::MOVE_DOWN));
  EXPECT_EQ(lonely->GridRow(lonely->GetCursorRow()), 0);
  // The item markup carries its colour.
  select->SetColors("#FFFFFF", "#808080");
  EXPECT_EQ(select->ItemMarkup(0, 1), "\\f[#808080]\\>item1\\<");
}

TEST_F(IdleTaskTest, ChoiceItemsKeysAndCursor) {
  auto select = List(20, 4, CTaskVelSelect::EDGE_STOP);
  auto texts = [&] {
    int n = 0;
    for (int32_t row = 0; row < 20; ++row) n += select->GetItemText(0, row) ? 1 : 0;
    return n;
  };
  Frame();
  EXPECT_EQ(texts(), 0);  // hidden: nothing laid out
  select->SetShown(true);
  Frame();
  EXPECT_EQ(texts(), 4);  // the visible ones at once
  EXPECT_TRUE(select->GetItemText(0, 2)->IsVisible());
  EXPECT_EQ(select->GetItemText(0, 2)->GetPosition(), (Qor::POINT {100, 50 + 2 * 24}));
  EXPECT_EQ(select->GetItemText(0, 2)->GetPriority(), 99999998);
  Frame();
  EXPECT_EQ(texts(), 5);  // then one a frame
  EXPECT_FALSE(select->GetItemText(0, 4)->IsVisible());

  // No cursor and no keys before input starts.
  FrameWith({kKeyDown});
  EXPECT_EQ(select->GetCursorRow(), 0);
  d3d->draws.clear();
  select->Draw();
  EXPECT_TRUE(d3d->draws.empty());  // no cursor either
  select->SetStartInput(true);
  FrameWith({});
  FrameWith({kKeyDown});
  EXPECT_EQ(select->GetCursorRow(), 1);
  FrameWith({kKeyButton1});
  EXPECT_TRUE(select->IsDecided());
  FrameWith({});
  EXPECT_FALSE(select->IsDecided());
  FrameWith({kKeyButton2});
  EXPECT_TRUE(select->IsCancelled());

  // The cursor: the colour texture over the cursor's cell at depth 0.
  d3d->draws.clear();
  select->Draw();
  ASSERT_EQ(d3d->draws.size(), 1u);
  const Qor::SpriteQuad& q = d3d->draws[0].quads.at(0).quad;
  EXPECT_EQ(q.x[0], 100);
  EXPECT_EQ(q.y[0], 50 + 24);
  EXPECT_EQ(q.x[3], 220);
  EXPECT_EQ(q.y[3], 50 + 24 + 20);
  EXPECT_EQ(q.z[0], 0u);
  EXPECT_EQ(static_cast<FakeTexture*>(select->GetCursorDrawer()->GetTexture().Get())->PixelAt(0, 0), 0xFFFFFFFFu);
  // Ending the task ends its item texts.
  boost::weak_ptr<Qor::CTask> item = select->GetItemText(0, 0);
  select->End();
  select.reset();
  Frame();
  Frame();
  EXPECT_TRUE(item.expired());
}

TEST_F(IdleTaskTest, NumberEntryDigits) {
  auto number = NewTask<CTaskInNumber>();
  number->SetState(CTaskInNumber::STATE_ACTIVE);
  struct Case {
    const char* name;
    int32_t digits;
    bool carry;
    int32_t value;
    int32_t cursor;
    uint8_t key;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"9 up without carry", 3, false, 9, 0, kKeyUp, 0},
      {"9 up with carry", 3, true, 9, 0, kKeyUp, 10},
      {"99 up stays", 2, true, 99, 0, kKeyUp, 99},
      {"0 down without carry", 2, false, 50, 0, kKeyDown, 59},
      {"0 down with carry", 2, true, 0, 0, kKeyDown, 0},
      {"tens up", 3, true, 5, 1, kKeyUp, 15},
      {"tens down", 3, true, 5, 1, kKeyDown, 0},
      {"nine digits", 10, true, 999999999, 9, kKeyUp, 1999999999},
      {"ten digits cap", 10, true, 1999999999, 9, kKeyUp, 2147483647},
  };
  for (const Case& c : cases) {
    number->SetDigitCount(c.digits);
    number->SetCarry(c.carry);
    number->SetValue(c.value);
    number->SetCursor(c.cursor);
    FrameWith({});
    FrameWith({c.key});
    EXPECT_EQ(number->GetValue(), c.expected) << c.name;
  }
  // Left and right move the cursor round the digits.
  number->SetDigitCount(3);
  number->SetCursor(2);
  FrameWith({});
  FrameWith({kKeyLeft});
  EXPECT_EQ(number->GetCursor(), 0);
  FrameWith({});
  FrameWith({kKeyRight});
  EXPECT_EQ(number->GetCursor(), 2);
  // The first button's release decides, the second's cancels.
  FrameWith({kKeyButton1});
  EXPECT_EQ(number->GetState(), CTaskInNumber::STATE_ACTIVE);
  FrameWith({});
  EXPECT_EQ(number->GetState(), CTaskInNumber::STATE_DECIDED);
  number->SetState(CTaskInNumber::STATE_ACTIVE);
  FrameWith({kKeyButton2});
  FrameWith({});
  EXPECT_EQ(number->GetState(), CTaskInNumber::STATE_CANCELLED);
  // Idle entries ignore the keys.
  number->SetValue(3);
  FrameWith({kKeyUp});
  EXPECT_EQ(number->GetValue(), 3);
}

TEST_F(IdleTaskTest, NumberEntryDrawsItsDigits) {
  auto number = NewTask<CTaskInNumber>();
  number->SetDigitCount(3);
  number->SetPosition(200, 100);
  number->SetDigitSize(12, 16);
  number->SetValue(5);
  number->Draw();
  EXPECT_TRUE(d3d->draws.empty());  // no images yet
  auto digits = Texture(120, 16);
  auto cursor = Texture(120, 16);
  number->SetImages(digits, cursor);
  number->Draw();
  auto quads = TakeQuads();
  ASSERT_EQ(quads.size(), 1u);  // no leading zeros: only the 5
  EXPECT_EQ(quads[0].quad.u[0], 60);
  EXPECT_EQ(quads[0].quad.u[1], 72);
  EXPECT_EQ(quads[0].quad.x[0], 224);
  EXPECT_EQ(quads[0].quad.z[0], 0x7FFFu);

  // Active with the cursor on the hundreds: the cursor digit starts the number.
  number->SetState(CTaskInNumber::STATE_ACTIVE);
  number->SetCursor(2);
  number->Draw();
  ASSERT_EQ(d3d->draws.size(), 2u);
  EXPECT_EQ(d3d->draws[0].texture, digits.Get());
  EXPECT_EQ(d3d->draws[0].quads.size(), 2u);
  EXPECT_EQ(d3d->draws[1].texture, cursor.Get());
  EXPECT_EQ(d3d->draws[1].quads.at(0).quad.x[0], 200);
  d3d->draws.clear();
  number->SetState(CTaskInNumber::STATE_IDLE);
  number->SetLeadingZeros(true);
  number->Draw();
  EXPECT_EQ(TakeQuads().size(), 3u);
}

TEST_F(IdleTaskTest, GaugeLengthsMovesAndQuads) {
  // value x width / maximum (never value / maximum x width in integers, never / 0).
  EXPECT_EQ(CTaskGauge::LayerLength(50, 300, 200), 75);
  EXPECT_EQ(CTaskGauge::LayerLength(1, 300, 3), 100);
  EXPECT_EQ(CTaskGauge::LayerLength(50, 300, 0), 0);
  EXPECT_EQ(CTaskGauge::LayerLength(2000000000, 2000000000, 1), 2147483647);
  EXPECT_EQ(CTaskGauge::BlockCount(35, 10, 100), 3);

  auto gauge = NewTask<CTaskGauge>();
  gauge->SetRect(10, 20, 200, 8);
  gauge->SetMaximum(100);
  gauge->SetValues(100, 100);
  gauge->Draw();
  EXPECT_TRUE(d3d->draws.empty());  // no images
  auto bg = Texture(256, 8), front = Texture(256, 8), back = Texture(256, 8);
  gauge->SetImage(CTaskGauge::LAYER_BACKGROUND, bg, 0, 0);
  gauge->SetImage(CTaskGauge::LAYER_FRONT, front, 0, 0);
  gauge->SetImage(CTaskGauge::LAYER_BACK, back, 0, 0);

  // A falling bar: the front drops at once, the back follows and stops at the target.
  gauge->MoveTo(40, -25.0f);
  EXPECT_EQ(gauge->GetFront(), 40);
  std::vector<int> backs;
  while (gauge->IsMoving() && backs.size() < 10) {
    Frame();
    backs.push_back(gauge->GetBack());
  }
  EXPECT_EQ(backs, (std::vector<int> {75, 50, 25, 40}));
  d3d->draws.clear();
  gauge->Draw();
  ASSERT_EQ(d3d->draws.size(), 3u);
  EXPECT_EQ(d3d->draws[0].texture, bg.Get());
  EXPECT_EQ(d3d->draws[0].quads.at(0).quad.x[1], 210);  // full width (corners TL, TR, ...)
  EXPECT_EQ(d3d->draws[1].texture, back.Get());
  EXPECT_EQ(d3d->draws[2].texture, front.Get());
  EXPECT_EQ(d3d->draws[2].quads.at(0).quad.x[1], 10 + 80);
  EXPECT_EQ(d3d->draws[2].quads.at(0).quad.u[1], 80);
  EXPECT_EQ(d3d->draws[2].quads.at(0).quad.z[0], 0x7FFFu);
  d3d->draws.clear();
  // Reversed: from the right.
  gauge->SetReversed(true);
  gauge->Draw();
  EXPECT_EQ(d3d->draws[2].quads.at(0).quad.x[0], 210 - 80);
  d3d->draws.clear();

  // Blocks: the front value fills value x count / maximum blocks.
  gauge->SetReversed(false);
  gauge->SetBlockMode(true);
  gauge->SetBlocks(8, 8, 2, 10);
  gauge->SetValues(35, 35);
  gauge->Draw();
  ASSERT_EQ(d3d->draws.size(), 2u);
  ASSERT_EQ(d3d->draws[1].quads.size(), 3u);
  EXPECT_EQ(d3d->draws[1].quads[2].quad.x[0], 10 + 2 * 10);
  d3d->draws.clear();
  // A rising block gauge stops at its target.
  gauge->MoveTo(60, 10.0f);
  std::vector<int> fronts;
  while (gauge->IsMoving() && fronts.size() < 10) {
    Frame();
    fronts.push_back(gauge->GetFront());
  }
  EXPECT_EQ(fronts, (std::vector<int> {45, 55, 60}));
  // A maximum of 0 draws nothing.
  gauge->SetMaximum(0);
  gauge->Draw();
  EXPECT_TRUE(d3d->draws.empty());
}

}  // namespace
}  // namespace QorTest
