// The demo game's message windows on a small game of their own: a character's talk shows a
// styled message that slides up and fades in, waits for the first button, fades out, and does not
// start again when the button is let go.
#include "tests/map/MapTestBed.h"

#include "game/Drawing/DrawText.h"
#include "game/Drawing/TextStyle.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "tools/demo/Message.h"

namespace QorTest {
namespace {

class DemoMessageTest : public MapTestBed {
protected:
  void SetUp() override {
    MapTestBed::SetUp();
    folder.WriteFile("style.css", Demo::MessageStyleSheet());
    VrbScript global;
    global.Counts(1, 0, 0);
    global.ClassKinds(Demo::MessageClassKinds());
    global.Function().Return();
    LoadGlobal(global);
    PrepareEventScene();

    VrbScript map;
    map.Function().Return();
    VrbFunction& talk = map.Function();
    // "村人" (villager): "こんにちは、旅の人。" (hello, traveller) and an English line.
    Demo::Say(talk, Demo::Speech("\x91\xBA\x90l", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81" "A\x97\xB7\x82\xCC\x90l\x81"
                                                  "B\\nWelcome to the \\f[em]\\{village\\}!"));
    talk.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Int(1).Op(vrb::Add);
    talk.Op(vrb::AssignInt).Return();
    VrbEventRecord npc;
    npc.x = 2;
    npc.y = 3;
    npc.pages = {{-1, 1, -1, -1, -1, -1}};
    map.NumberedEvent(npc);
    Enter(1, OpenMap(10, 10), map);
    manager->GetEvent(0)->SetChara(boost::make_shared<CMapChara>("npc.bmp", 0));
    Player().SetPosition(2, 2, 0);
    Player().GetChara()->SetDirection(2);
    Frame();
  }

  CTaskVelWindow* Window(int k) {
    auto& object = static_cast<CVelClassWindow&>(*manager->GetGlobalVariables()->classes.at(static_cast<size_t>(k)));
    return object.FindWindow();
  }
  void Talk() {
    Hold(kKeyButton1);
    Frame();
    Hold(kKeyButton1, false);
    Frame();
  }
};

TEST_F(DemoMessageTest, AMessageSlidesInWaitsForTheButtonAndFadesOut) {
  Talk();
  CTaskVelWindow* plate = Window(Demo::kMessagePlate);
  CTaskVelWindow* text = Window(Demo::kMessageText);
  ASSERT_NE(plate, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(plate->IsVisible());
  EXPECT_TRUE(text->IsVisible());
  const int32_t startY = text->GetStoredY();
  Frame();
  EXPECT_LT(text->GetStoredY(), startY);  // sliding up
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(plate->GetStoredY(), 352);
  EXPECT_EQ(text->GetStoredY(), 368);
  EXPECT_EQ(plate->GetColor() >> 24, 208u);
  EXPECT_EQ(text->GetColor() >> 24, 255u);
  EXPECT_EQ(plate->GetWidth(), 608);
  EXPECT_LT(text->GetPriority(), plate->GetPriority() + 3);
  EXPECT_GT(plate->GetZ(), text->GetZ());  // behind the text
  ASSERT_TRUE(text->GetText());
  EXPECT_FALSE(text->GetText()->IsFinished());  // at its key wait
  EXPECT_GT(text->GetHeight(), 40);             // two lines and the name
  d3d->draws.clear();
  DrawFrame();
  EXPECT_FALSE(d3d->draws.empty());
  EXPECT_EQ(GlobalInt(0), 0);

  // The first button: the windows fade out and hide; the talk ends once the button is let go.
  Hold(kKeyButton1);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FALSE(plate->IsVisible());
  EXPECT_FALSE(text->IsVisible());
  EXPECT_EQ(GlobalInt(0), 0);
  EXPECT_FALSE(ExclusiveProcessStack::IsEmpty());
  Hold(kKeyButton1, false);
  Frame();
  EXPECT_EQ(GlobalInt(0), 1);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
  EXPECT_FALSE(text->IsVisible());  // letting go did not talk again
}

}  // namespace
}  // namespace QorTest
