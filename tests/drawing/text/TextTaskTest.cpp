// The text task frame by frame: typewriter waits, key waits, skipping, measuring and
// continued texts.
#include <gtest/gtest.h>

#include "game/Core/Task.h"
#include "game/Drawing/DrawText.h"
#include "tests/drawing/text/TextFixture.h"

using namespace Qor;
using TextTest::TestInput;

namespace {

class EmptySystem : public CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

class TextTaskTest : public TextTest::GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    manager.ChangeSystem([] { new EmptySystem; });
    manager.MakeCurrent();
    text = new CDrawText(50001);  // owned by the system
    text->SetSize(320, 240);
  }

  // One frame: the input poll, then the task's update.
  void Frame(std::initializer_list<uint8_t> keys = {}) {
    input.Poll(keys);
    text->Update();
  }
  // Text commands Draw would show now.
  size_t ShownTexts() const {
    size_t shown = 0;
    const auto& commands = text->GetPage().commands;
    for (size_t i = 0; i < text->GetShownCount(); ++i)
      shown += dynamic_cast<const CCommandOutText*>(commands[i].get()) != nullptr;
    return shown;
  }

  TestInput input;
  CTaskManager manager;
  CDrawText* text = nullptr;
};

}  // namespace

TEST_F(TextTaskTest, ANewTaskShowsAnEmptyPage) {
  EXPECT_FALSE(text->IsVisible());
  EXPECT_TRUE(text->GetPage().commands.empty());
  EXPECT_EQ(text->GetZ(), 32767u);
  EXPECT_EQ(text->GetAlpha(), 255);
  EXPECT_EQ(text->GetAlignV(), TEXT_ALIGN_TOP);
  text->Draw();
  Frame();
  EXPECT_TRUE(text->IsFinished());
}

TEST_F(TextTaskTest, TenCharactersTypeOutOnePerFrame) {
  text->SetVisible(true);
  text->SetText("abcdefghij");
  EXPECT_FALSE(text->IsFinished());
  for (size_t frame = 1; frame <= 11; ++frame) {
    Frame();
    EXPECT_EQ(ShownTexts(), frame - 1) << frame;
    EXPECT_EQ(text->IsFinished(), frame == 11) << frame;
    text->Draw();
  }
}

TEST_F(TextTaskTest, HoldingTheSecondButtonShowsThePageAtOnce) {
  text->SetVisible(true);
  text->SetText("\\s[9]abcdefghij");
  Frame({TestInput::kBtn2});
  EXPECT_TRUE(text->IsFinished());
  EXPECT_EQ(ShownTexts(), 10u);
}

TEST_F(TextTaskTest, APressOfTheFirstButtonFinishesButLetsWaitsRunOut) {
  text->SetVisible(true);
  text->SetText("\\s[3]abcd");  // 5 frames a character
  Frame({TestInput::kBtn1});
  EXPECT_TRUE(text->IsFinished());
  EXPECT_EQ(ShownTexts(), 0u);
  size_t frames = 0;
  while (ShownTexts() < 4 && frames < 100) {
    Frame({TestInput::kBtn1});  // held, no longer pressed
    ++frames;
  }
  // Each wait was shortened by the press: the first character after 5 frames, then every 4
  // (a wait starts counting on the frame the character before it appears).
  EXPECT_EQ(frames, 5u + 3 * 4);
  EXPECT_TRUE(text->IsFinished());
}

TEST_F(TextTaskTest, AKeyWaitHoldsTheRestUntilTheFirstButton) {
  text->SetVisible(true);
  text->SetText("\\>ab\\!cd");
  Frame();
  EXPECT_EQ(ShownTexts(), 2u);
  for (uint8_t other : {TestInput::kBtn3, TestInput::kUp}) {
    Frame({other});
    EXPECT_FALSE(text->IsFinished());
    EXPECT_EQ(ShownTexts(), 2u);
  }
  Frame({TestInput::kBtn1});
  EXPECT_TRUE(text->IsFinished());
  EXPECT_EQ(ShownTexts(), 4u);
}

TEST(TextKeyWait, EndsOnAFirstButtonPressOrWhileTheSecondIsHeld) {
  struct Case {
    std::vector<std::vector<uint8_t>> polls;  // keys down at each poll; Update after the last
    bool ends;
  } cases[] = {
      {{{TestInput::kBtn1}}, true},
      {{{TestInput::kBtn1}, {TestInput::kBtn1}}, false},  // held since before: no press
      {{{TestInput::kBtn2}}, true},
      {{{TestInput::kBtn2}, {TestInput::kBtn2}}, true},
      {{{TestInput::kBtn3}}, false},
      {{{TestInput::kUp}}, false},
      {{{}}, false},
  };
  for (const Case& c : cases) {
    TestInput input;
    CCommandKeyWait wait;
    for (const auto& keys : c.polls) {
      switch (keys.size()) {
        case 0: input.Poll(); break;
        default: input.Poll({keys[0]}); break;
      }
    }
    wait.Update();
    EXPECT_EQ(!wait.IsActive(), c.ends);
  }
  CCommandKeyWait noInput;  // without an input object nothing ends it
  noInput.Update();
  EXPECT_TRUE(noInput.IsActive());
}

TEST_F(TextTaskTest, AnInvisibleTaskSkipsToTheEnd) {
  text->SetText("abc");
  Frame();
  EXPECT_TRUE(text->IsFinished());
  text->Draw();
}

TEST_F(TextTaskTest, MeasuringLeavesAnEmptyPage) {
  text->SetText("abc");
  SIZE size;
  text->SetText("ab\\ncd", &size);
  EXPECT_GT(size.cx, 0);
  EXPECT_EQ(size.cy, 32);
  EXPECT_TRUE(text->GetPage().commands.empty());
}

TEST_F(TextTaskTest, AContinuedTextFollowsTheEarlierOne) {
  text->SetVisible(true);
  text->SetText("\\>ab\\c");
  ASSERT_EQ(text->GetPage().commands.size(), 2u);
  const RECT a = static_cast<const CCommandOutText*>(text->GetPage().commands[0].get())->GetCell();
  const RECT b = static_cast<const CCommandOutText*>(text->GetPage().commands[1].get())->GetCell();
  text->SetText("\\>cd");
  const auto& commands = text->GetPage().commands;
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(static_cast<const CCommandOutText*>(commands[2].get())->GetCell().left, b.right);
  // The earlier glyphs are still on the canvas.
  size_t inked = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) inked += text->GetPage().canvas->GetPixel(x, y) != 0;
  EXPECT_GT(inked, 0u);
  // A text without the escape starts a new page.
  text->SetText("\\>e");
  EXPECT_EQ(text->GetPage().commands.size(), 1u);
}

TEST_F(TextTaskTest, TheStyleSheetIsReadAtTheFirstLayout) {
  folder.WriteFile("style.css", "default{font-size:20;font-color:#FF00FF00;}");
  text->SetText("\\>a");
  const auto* a = static_cast<const CCommandOutText*>(text->GetPage().commands[0].get());
  EXPECT_EQ(a->GetCell().bottom, 20);
  EXPECT_EQ(a->GetPaint().fontColors[0], 0xFF00FF00u);
}
