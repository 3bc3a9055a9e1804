// The road of one typical request on a small game: the player talks to a map event, its page
// script opens a message window that fades in, the text types out and stops at a key wait, the
// script waits for the window, the first button ends the key wait, and the script goes on.
#include "tests/map/MapTestBed.h"

#include "game/Drawing/DrawText.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/windows/WindowMethods.h"

namespace QorTest {
namespace {

class TypicalRequestTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    // The global script: g0 counts finished talks; window object 0.
    VrbScript global;
    global.Counts(2, 0, 0);
    global.ClassKinds({1});
    global.Function().Return();
    LoadGlobal(global);
    PrepareEventScene();

    // Map function 1, the event's talk page.
    VrbScript map;
    map.Function().Return();
    VrbFunction& talk = map.Function();
    Window(talk).Int(0x00203060).Op(vrb::WindowMethod).U8(WindowMethod::SET_COLOR_IMAGE);
    Window(talk).Int(20).Int(300).Int(0).Int(0).Int(0).Op(vrb::WindowMethod).U8(WindowMethod::MOVE);
    Window(talk).Int(0).Int(0).Op(vrb::WindowMethod).U8(WindowMethod::SET_ALPHA);
    Window(talk).Int(255).Int(100).Op(vrb::WindowMethod).U8(WindowMethod::SET_ALPHA);
    // "こんにちは" (hello), a key wait, then a second line.
    Window(talk).Str("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\\!\\nHello").Op(vrb::WindowMethod).U8(WindowMethod::MSG);
    Window(talk).Op(vrb::WindowMethod).U8(WindowMethod::WAIT);
    talk.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Int(1).Op(vrb::Add);
    talk.Op(vrb::AssignInt);
    Window(talk).Int(0).Int(0).Int(0).Int(0).Op(vrb::WindowMethod).U8(WindowMethod::HIDE);
    talk.Return();
    VrbEventRecord npc;
    npc.x = 2;
    npc.y = 3;
    npc.pages = {{-1, 1, -1, -1, -1, -1}};
    map.NumberedEvent(npc);
    Enter(1, OpenMap(10, 10), map);
    manager->GetEvent(0)->SetChara(boost::make_shared<CMapChara>("npc.bmp", 0));
    Player().SetPosition(2, 2, 0);
    Player().GetChara()->SetDirection(2);  // facing the event
    Frame();
  }

  static VrbFunction& Window(VrbFunction& f) { return f.Var(vrb::ClassRef, VScope::Global, 0); }

  CTaskVelWindow* TheWindow() {
    auto& object = static_cast<CVelClassWindow&>(*manager->GetGlobalVariables()->classes.at(0));
    return object.FindWindow();
  }
};

TEST_F(TypicalRequestTest, TalkMessageKeyWaitAndContinuation) {
  EXPECT_EQ(TheWindow(), nullptr);
  // The first button pressed and released talks to the event; its page runs at once.
  Hold(kKeyButton1);
  Frame();
  Hold(kKeyButton1, false);
  Frame();
  CTaskVelWindow* window = TheWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetPriority(), 50001);
  ASSERT_TRUE(window->GetText());
  EXPECT_EQ(window->GetText()->GetPriority(), 50000);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(window->GetStoredX(), 20);
  EXPECT_EQ(window->GetStoredY(), 300);
  EXPECT_FALSE(ExclusiveProcessStack::IsEmpty());  // the talk holds the game

  // The window fades in and the text types out to its key wait; the script keeps waiting.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(window->GetColor() >> 24, 255u);
  EXPECT_FALSE(window->GetText()->IsFinished());
  EXPECT_TRUE(window->IsBusy());
  EXPECT_EQ(GlobalInt(0), 0);
  d3d->draws.clear();
  DrawFrame();
  bool imageDrawn = false;
  for (const DrawCall& call : d3d->draws) {
    for (const RecordedQuad& q : call.quads) {
      imageDrawn |= q.quad.x[0] == 20 && q.quad.y[0] == 300 && q.quad.color[0] == 0xFFFFFFFFu;
    }
  }
  EXPECT_TRUE(imageDrawn);

  // The first button ends the key wait: the text finishes in that frame, and at the process's
  // next tick the wait reports done and the script goes on in the same tick.
  Hold(kKeyButton1);
  Frame();
  EXPECT_TRUE(window->GetText()->IsFinished());
  EXPECT_FALSE(window->IsBusy());
  EXPECT_EQ(GlobalInt(0), 0);
  Frame();
  EXPECT_EQ(GlobalInt(0), 1);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_FALSE(window->GetText()->IsVisible());
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
}

}  // namespace
}  // namespace QorTest
