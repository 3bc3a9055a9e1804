// Message markup: escapes, waits, styles, line offsets, alignment and quad counts.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "game/Drawing/TextLayout.h"
#include "tests/drawing/text/TextFixture.h"

using namespace Qor;
using TextTest::Describe;

namespace {

class TextMarkupTest : public TextTest::PageTest {};

}  // namespace

TEST_F(TextMarkupTest, EscapesMakeTheExpectedCommands) {
  struct Case {
    const char* markup;
    const char* commands;
  } cases[] = {
      {"ab", "W1 T W1 T"},
      {"\\>ab\\<cd", "T T W1 T W1 T"},
      {"a\\\\b", "W1 T W1 T W1 T"},        // a, a backslash, b
      {"\\\\b", "W1 T W1 T"},              // the pair at the start is a backslash too
      {"\\xy", "W1 T W1 T"},               // not an escape: the letter stays
      {"ab\\", "W1 T W1 T"},               // a final backslash is dropped
      {"\\q", ""},
      {"a\\!b", "W1 T K W1 T"},
      {"\\>a\\w[100]b", "T W6 T"},
      {"\\>\\w[0]\\w[-100]\\w[x]\\w[ 40 ]", "W1 W1 W1 W2"},
      {"ab\\f[red", "W1 T W1 T"},          // no "]": the rest is ignored
      {"ab\\s3", "W1 T W1 T"},             // no "[": the rest is ignored
      {"ab\\f[x]\\{cd", "W1 T W1 T"},      // a brace part never closed
      {"\\>\\^[a\\w[3]b", "T T"},          // the inner text ends, the outer text goes on
      {"\\>\\_[ab]c", "T T T"},
      {"\\>\\f[x]\\{a\\f[y]\\{b\\}c\\}d", "T T T T"},
  };
  for (const Case& c : cases) {
    Lay(c.markup);
    EXPECT_EQ(Describe(page.commands), c.commands) << c.markup;
  }
}

TEST_F(TextMarkupTest, SpeedTableInFrames) {
  const int32_t frames[] = {1, 1, 2, 5, 7, 10, 12, 14, 17, 19};
  for (int speed = 0; speed <= 9; ++speed) {
    Lay("\\s[" + std::to_string(speed) + "]a");
    EXPECT_EQ(Describe(page.commands), "W" + std::to_string(frames[speed]) + " T") << speed;
  }
  for (const char* other : {"\\s[12]a", "\\s[x]a", "\\s[-1]a", "\\s[]a"}) {
    Lay(other);
    EXPECT_EQ(Describe(page.commands), "W1 T") << other;
  }
  // The speed lasts to the end of the text, and every text starts at speed 1.
  Lay("\\s[3]ab");
  EXPECT_EQ(Describe(page.commands), "W5 T W5 T");
  Lay("a");
  EXPECT_EQ(Describe(page.commands), "W1 T");
}

TEST_F(TextMarkupTest, TimeWaitsRoundAndNeverHoldForever) {
  struct Case {
    int64_t ms;
    int32_t frames;
  } cases[] = {{0, 1}, {1, 1}, {16, 1}, {25, 2}, {100, 6}, {1000, 60}, {-5, 1}, {INT32_MIN, 1}, {INT32_MAX, 128849019}};
  for (const Case& c : cases) EXPECT_EQ(CCommandTimeWait::FramesFor(c.ms), c.frames) << c.ms;
  CCommandTimeWait wait(-1000);
  wait.Update();
  EXPECT_TRUE(wait.IsActive());
  wait.Update();
  EXPECT_FALSE(wait.IsActive());
}

TEST_F(TextMarkupTest, TrailBytesThatLookLikeBackslashesAreNotEscapes) {
  Lay("\\>" + TextTest::kSo + "n" + TextTest::kSo);  // ソnソ: no line break
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2]->GetCell().top, 0);
  // A lead byte that ends the markup is one character and reads nothing beyond.
  Lay("\\>ab\x82");
  EXPECT_EQ(Describe(page.commands), "T T T");
  Lay("\\>\\f[a\x82");
  EXPECT_EQ(Describe(page.commands), "");
}

TEST_F(TextMarkupTest, StylesSwitchForTheRestOrForABracePart) {
  GetStyle("red").fontColors = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  GetStyle("red").size = 16;
  Lay("\\>a\\f[red]\\{b\\}c\\f[red]d\\f[none]e");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0]->GetPaint().fontColors[0], 0xFFFFFFFFu);
  EXPECT_EQ(texts[1]->GetPaint().fontColors[0], 0xFFFF0000u);
  EXPECT_EQ(texts[2]->GetPaint().fontColors[0], 0xFFFFFFFFu);
  EXPECT_EQ(texts[3]->GetPaint().fontColors[0], 0xFFFF0000u);
  EXPECT_EQ(texts[4]->GetPaint().fontColors[0], 0u);  // an undefined style is transparent

  // A backslash before ソ (whose trail byte is a backslash) inside a brace part: the part
  // still ends at the real closing pair, and everything in it takes the style.
  Lay("\\>\\f[red]\\{\\" + TextTest::kSo + "}\\}x");
  texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->GetPaint().fontColors[0], 0xFFFF0000u);  // ソ
  EXPECT_EQ(texts[1]->GetPaint().fontColors[0], 0xFFFF0000u);  // }
  EXPECT_EQ(texts[2]->GetPaint().fontColors[0], 0xFFFFFFFFu);  // x
}

TEST_F(TextMarkupTest, SmallTextUsesTwoThirdsOfTheSize) {
  Lay("\\>a\\_[b]\\^[c]");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->GetCell().bottom - texts[0]->GetCell().top, 16);
  EXPECT_EQ(texts[1]->GetCell().bottom - texts[1]->GetCell().top, 10);
  // Lowered small text sits on the line's bottom, raised small text keeps its cell.
  EXPECT_EQ(texts[1]->GetLineBottom(), 16);
  EXPECT_EQ(texts[2]->GetLineBottom(), 10);
}

TEST_F(TextMarkupTest, WrappedLinesSitOneLineGapLower) {
  page.width = 40;  // two full-width characters a line
  page.lineGap = 5;
  page.canvas = std::make_shared<CGOutStr>(40, 240);
  Lay("\\>" + TextTest::kAiu + TextTest::kAiu);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 6u);
  for (size_t i = 0; i < texts.size(); ++i) {
    // The y a cell is drawn at: line bottom - cell bottom + cell top.
    const int line = static_cast<int>(i / 2);
    const auto* t = texts[i];
    EXPECT_EQ(t->GetLineBottom() - t->GetCell().bottom + t->GetCell().top, line * 16 + line * 5) << i;
  }
}

TEST_F(TextMarkupTest, HorizontalAlignmentMovesEachLine) {
  page.alignH = TEXT_ALIGN_RIGHT;
  Lay("\\>ab\\nc");
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  const int first = 320 - texts[1]->GetCell().right;
  const int second = 320 - texts[2]->GetCell().right;
  EXPECT_EQ(texts[0]->GetOffsetX(), first);
  EXPECT_EQ(texts[1]->GetOffsetX(), first);
  EXPECT_EQ(texts[2]->GetOffsetX(), second);

  page.alignH = TEXT_ALIGN_CENTRE;
  Lay("\\>abc");
  texts = Texts();
  EXPECT_EQ(texts[0]->GetOffsetX(), (320 - texts[2]->GetCell().right) / 2);

  page.alignH = TEXT_ALIGN_JUSTIFY;
  Lay("\\>abc\\n" + TextTest::kAiu.substr(0, 2) + "\\nef");  // abc / あ / ef
  texts = Texts();
  ASSERT_EQ(texts.size(), 6u);
  const int extra = 320 - texts[2]->GetCell().right;
  EXPECT_EQ(texts[0]->GetOffsetX(), 0);
  EXPECT_EQ(texts[1]->GetOffsetX(), extra / 2);
  EXPECT_EQ(texts[2]->GetOffsetX(), extra);
  EXPECT_EQ(texts[3]->GetOffsetX(), (320 - texts[3]->GetCell().right) / 2);  // a line of one
  EXPECT_EQ(texts[4]->GetOffsetX(), 0);  // the last line stays
  EXPECT_EQ(texts[5]->GetOffsetX(), 0);
}

TEST_F(TextMarkupTest, VerticalAlignmentUsesTheLastTextCommand) {
  page.alignV = TEXT_ALIGN_CENTRE;
  page.height = 100;
  Lay("ab\\!");
  for (const auto* t : Texts()) EXPECT_EQ(t->GetOffsetY(), (100 - 16) / 2);
  page.alignV = TEXT_ALIGN_BOTTOM;
  page.alignH = TEXT_ALIGN_RIGHT;
  Lay("\\>a\\nb");
  auto texts = Texts();
  EXPECT_EQ(texts[0]->GetOffsetY(), 100 - 32);
  EXPECT_EQ(texts[1]->GetOffsetY(), 100 - 32);
  // A malformed escape leaves the text unaligned.
  Lay("\\>ab\\w[");
  for (const auto* t : Texts()) {
    EXPECT_EQ(t->GetOffsetY(), 0);
    EXPECT_EQ(t->GetOffsetX(), 0);
  }
}

TEST_F(TextMarkupTest, OutlineAndShadowQuadsMatchTheQuadCount) {
  TextStyle& style = GetStyle("ring");
  style.size = 16;
  style.fontColors = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF};
  style.shadowColors = CornerColors{0x80000000, 0x80000000, 0x80000000, 0x80000000};
  style.shadowX = style.shadowY = 2;
  style.outlineColors = CornerColors{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  style.outlineX = style.outlineY = 1;
  Lay("\\>\\f[ring]ab");
  EXPECT_EQ(layout->GetQuadCount(), 20u);
  const auto* a = Texts()[0];
  std::vector<SpriteQuad> quads;
  a->ForEachQuad(POINT{100, 50}, 0x80, [&](const SpriteQuad& q) { quads.push_back(q); });
  ASSERT_EQ(quads.size(), 10u);
  const RECT& cell = a->GetCell();
  // Shadow first, moved by its offset; the glyph last at its place.
  EXPECT_EQ(quads[0].x[0], 100 + cell.left + 2);
  EXPECT_EQ(quads[0].y[0], 50 + cell.top + 2);
  EXPECT_EQ(quads[9].x[0], 100 + cell.left);
  EXPECT_EQ(quads[9].x[1], 100 + cell.right);
  EXPECT_EQ(quads[9].y[2], 50 + cell.bottom);
  EXPECT_EQ(quads[9].u[1], cell.right);
  EXPECT_EQ(quads[9].v[2], cell.bottom);
  // The alpha replaces only the alpha byte; the gradient keeps its corners.
  EXPECT_EQ(quads[9].color[0], 0x80FFFFFFu);
  EXPECT_EQ(quads[9].color[3], 0x800000FFu);
  EXPECT_EQ(quads[0].color[0], 0x80000000u);
  std::set<std::pair<int, int>> ring;
  for (int i = 1; i <= 8; ++i) ring.insert({quads[i].x[0] - quads[9].x[0], quads[i].y[0] - quads[9].y[0]});
  EXPECT_EQ(ring.size(), 8u);
  EXPECT_FALSE(ring.count({0, 0}));
  for (const SpriteQuad& q : quads) EXPECT_EQ(q.z[0], 32767u);
}

TEST_F(TextMarkupTest, MeasuringGivesTheLaidOutSizeAndMakesNoCommands) {
  const SIZE size = Measure("ab\\n" + TextTest::kAiu + "\\w[100]\\!");
  EXPECT_TRUE(page.commands.empty());
  Lay("\\>ab\\n" + TextTest::kAiu);
  auto texts = Texts();
  EXPECT_EQ(size.cx, texts.back()->GetCell().right);
  EXPECT_EQ(size.cy, 32);
  EXPECT_EQ(Measure("").cx, 0);
  EXPECT_EQ(Measure("").cy, 0);
  // A malformed escape still counts the line so far.
  EXPECT_EQ(Measure("ab\\f[").cy, 16);
}

TEST_F(TextMarkupTest, ImagesStayInsideTheGameFolderAndIgnoreLetterCase) {
  EXPECT_EQ(MarkupImageKey("IMG\\Face.BMP"), "img\\face.bmp");
  EXPECT_EQ(MarkupImageKey("Img/Face.bmp"), "img\\face.bmp");
  EXPECT_EQ(MarkupImageKey("\x83/"), "\x83/");  // a trail byte is no separator
  EXPECT_EQ(MarkupImageKey("\x83\x41.BMP"), "\x83\x41.bmp");  // double-byte characters stay
  EXPECT_FALSE(LoadMarkupImage("..\\..\\outside.bmp"));
  EXPECT_FALSE(LoadMarkupImage("/etc/passwd"));
  Lay("\\>a\\g[..\\..\\x.bmp]b");
  EXPECT_EQ(Describe(page.commands), "T T");
}
