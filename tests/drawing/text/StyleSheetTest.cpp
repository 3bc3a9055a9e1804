// "style.css": clean-up, grammar, keys, colours and the program-wide default style.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Drawing/TextStyle.h"
#include "tests/drawing/text/TextFixture.h"
#include "tests/support/LogLines.h"

using namespace Qor;

namespace {

StyleTable Parse(const std::string& sheet) {
  StyleTable table;
  ParseStyleSheet(sheet, table);
  return table;
}

const CornerColors kClear{0, 0, 0, 0};

double ThreadCpuSeconds() {
  timespec now {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class TextStyleSheetFileTest : public TextTest::GameFolderTest {};
// The style table is process-wide.
class TextStyleSheet : public QorTest::ProcessFixture {};

}  // namespace

TEST_F(TextStyleSheetFileTest, ADefaultStyleReplacesTheProgramDefault) {
  EXPECT_EQ(GetDefaultStyle().size, 16);
  EXPECT_EQ(GetDefaultStyle().fontColors[0], 0xFFFFFFFFu);
  folder.WriteFile("style.css", "default{\r\n\tfont-size:20;\r\n\tfont-color:#FFFFFF00;\r\n}\r\n");
  LoadStyleSheet();
  EXPECT_FALSE(IsStyleTableEmpty());
  EXPECT_EQ(GetDefaultStyle().size, 20);
  EXPECT_EQ(GetDefaultStyle().fontColors, (CornerColors{0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00}));
  EXPECT_EQ(GetStyle("default").size, 20);
}

TEST_F(TextStyleSheetFileTest, AMissingOrEmptySheetLeavesTheTableEmpty) {
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  LoadStyleSheet();
  EXPECT_TRUE(IsStyleTableEmpty());
  // Each look for a missing sheet is a failed file open, logged as such (the second as a count
  // when the log closes).
  LoadStyleSheet();
  folder.WriteFile("style.css", "");
  LoadStyleSheet();
  EXPECT_TRUE(IsStyleTableEmpty());
  EXPECT_EQ(GetDefaultStyle().size, 16);
  log.reset();
  const std::string cannotRead =
      "\x83t\x83@\x83"
      "C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2:";  // ファイルが読めない
  EXPECT_EQ(folder.ReadFile("System.txt"),
            cannotRead + "style.css\n" + QorTest::RepeatCountLine(cannotRead + "style.css", 1));
}

TEST_F(TextStyleSheetFileTest, ASheetThatDefinesNoStyleIsReadOnce) {
  // Reading it again at every layout would cost a whole (possibly large) sheet each time.
  folder.WriteFile("style.css", "/* no styles yet */\r\n");
  LoadStyleSheet();
  EXPECT_TRUE(IsStyleTableEmpty());
  folder.WriteFile("style.css", "default{font-size:20;}");
  Qor::CFileCache::Get().Reset();
  LoadStyleSheet();
  EXPECT_TRUE(IsStyleTableEmpty());
  EXPECT_EQ(GetDefaultStyle().size, 16);
  // Until the styles are reset.
  ResetStyles();
  LoadStyleSheet();
  EXPECT_EQ(GetDefaultStyle().size, 20);
}

TEST_F(TextStyleSheet, CommentsOfEveryShapeGoInOnePass) {
  // An unclosed comment runs to the end; the character after a comment is compared afresh
  // (so "//" ending one comment with "/" and starting with "/" next is no new comment).
  const struct {
    std::string sheet;
    size_t styles;
  } cases[] = {
      {"a{font-size:1;}/* open", 1},
      {"a{font-size:1;}// open", 1},
      {"/**/a{font-size:1;}", 1},
      {"/*x*//b{font-size:2;}", 1},
      {"a{font-size:1;}/\r\n/b{font-size:2;}", 2},  // the pair is no comment: "//b" is a name
      {"///\r\nb{font-size:2;}", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.sheet).size(), c.styles) << c.sheet;
}

// Megabytes of comments go in time that grows with the sheet, not with its square: erasing each
// comment in place moved the rest of the sheet every time, minutes for this sheet where one pass
// takes milliseconds. The bound is the thread's CPU time, far above the pass, so only an order of
// growth fails it, not a busy machine.
TEST_F(TextStyleSheet, MegabytesOfCommentsGoInOnePass) {
  std::string sheet = "a{font-size:1;}";
  while (sheet.size() < (8u << 20)) sheet += "//\r\n/**/";
  sheet += "b{font-size:2;}";
  const double start = ThreadCpuSeconds();
  StyleTable table = Parse(sheet);
  const double seconds = ThreadCpuSeconds() - start;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table["a"].size, 1);
  EXPECT_EQ(table["b"].size, 2);
  EXPECT_LT(seconds, 5.0);
}

TEST_F(TextStyleSheet, UnknownNamesGiveTheInitialTransparentStyle) {
  TextStyle& style = GetStyle("nowhere");
  EXPECT_EQ(style.fontColors, kClear);
  EXPECT_EQ(style.size, 0);
  EXPECT_EQ(style.weight, 300);
  EXPECT_EQ(style.face, TextTest::kGothic);
  EXPECT_FALSE(style.shadowColors);
  EXPECT_FALSE(style.outlineColors);
  EXPECT_EQ(&GetStyle("nowhere"), &style);
}

TEST_F(TextStyleSheet, ColoursKeepTheLastEightDigits) {
  struct Case {
    const char* text;
    uint32_t color;
  } cases[] = {
      {"#FFFFFF00", 0xFFFFFF00}, {"#ff0000", 0x00FF0000},   {"#123456789", 0x23456789},
      {"#FFFFFFFFFF", 0xFFFFFFFF}, {"#fg", 0xF0},           {"red", 0},
      {"", 0},                   {" #FFFFFFFF", 0},        {"#", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseStyleColor(c.text), c.color) << c.text;
}

TEST_F(TextStyleSheet, CommentsOfBothKindsDisappearWithTheirLineEnd) {
  auto table = Parse("a{font-size:1;}/* b{font-size:2;} */\r\nc{font-size:3;}// d{font-size:4;}\r\ne{font-size:5;}");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table["a"].size, 1);
  EXPECT_EQ(table["c"].size, 3);
  EXPECT_EQ(table["e"].size, 5);
  // A line comment runs to the next CR LF: in a file with bare line feeds, to the end.
  table = Parse("a{font-size:1;}// note\nb{font-size:2;}");
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(TextStyleSheet, CrLfPairsGoButBareLineFeedsStayInNames) {
  auto table = Parse("a{font-size:1;}\r\nb{font-size:2;}\nc{font-size:3;}");
  EXPECT_EQ(table.count("b"), 1u);
  EXPECT_EQ(table.count("\nc"), 1u);
  EXPECT_EQ(table.count("c"), 0u);
}

TEST_F(TextStyleSheet, SpacesAroundTheColonBelongToKeyAndValue) {
  auto table = Parse("a{font-size :20;}b{font-size: 20;}c{font-bold: 4;}d{font-family:\x82l\x82r \x96\xBE\x92\xA9;}");
  EXPECT_EQ(table["a"].size, 0);    // the key with its space matches nothing
  EXPECT_EQ(table["b"].size, 0);    // " 20" is not an integer
  EXPECT_EQ(table["c"].weight, 700);  // numbers skip leading spaces
  EXPECT_EQ(table["d"].face, "\x82l\x82r \x96\xBE\x92\xA9");
  // Keys are compared without letter case; tabs vanish before parsing.
  EXPECT_EQ(Parse("x{\tFONT-SIZE:\t12;}")["x"].size, 12);
}

TEST_F(TextStyleSheet, ALaterStyleReplacesAnEarlierOneWhole) {
  auto table = Parse("a{font-size:20;font-bold:4;}a{font-italic:1;}");
  EXPECT_EQ(table["a"].size, 0);
  EXPECT_EQ(table["a"].weight, 300);
  EXPECT_TRUE(table["a"].italic);
}

TEST_F(TextStyleSheet, WhatTheEndCutsOffIsDropped) {
  auto table = Parse("a{font-size:3;}b{font-size:4;");
  EXPECT_EQ(table.size(), 1u);
  table = Parse("a{font-size:3;}b{font-size");
  EXPECT_EQ(table.size(), 1u);
  table = Parse("a{font-size:3;}  b  ");
  EXPECT_EQ(table.size(), 1u);
  // A closing brace where a key would begin ends the style.
  EXPECT_EQ(Parse("a{font-size:3; }")["a"].size, 3);
}

TEST_F(TextStyleSheet, WeightsAndGlyphFormats) {
  struct Case {
    const char* value;
    int32_t weight;
  } weights[] = {{"0", 300}, {"4", 700}, {"6", 900}, {"9", 300}, {"-1", 300}, {"x", 300}};
  for (const Case& c : weights) {
    TextStyle style;
    ApplyStyleKey(style, "font-bold", c.value);
    EXPECT_EQ(style.weight, c.weight) << c.value;
  }
  const std::pair<const char*, int32_t> formats[] = {{"0", 1}, {"1", 4}, {"2", 5}, {"3", 6}, {"7", 6}};
  for (const auto& [value, format] : formats) {
    TextStyle style;
    ApplyStyleKey(style, "antialiasing", value);
    EXPECT_EQ(style.glyphFormat, format) << value;
  }
  TextStyle style;
  ApplyStyleKey(style, "font-underline", "1");
  ApplyStyleKey(style, "font-strikeout", "2");
  EXPECT_TRUE(style.underline);
  EXPECT_FALSE(style.strikeout);
}

TEST_F(TextStyleSheet, ShadowAndOutlineSetsAppearWithTheirFirstKey) {
  auto table = Parse(
      "s{shadow-pos:2;}o{around-color-top:#FF0000FF;}g{font-color-left:#FF000001;font-color-right:#FF000002;}"
      "z{shadow-pos:0;around-size:0;}");
  ASSERT_TRUE(table["s"].shadowColors);
  EXPECT_EQ(*table["s"].shadowColors, kClear);  // present, transparent
  EXPECT_EQ(table["s"].shadowX, 2);
  EXPECT_EQ(table["s"].shadowY, 2);
  ASSERT_TRUE(table["o"].outlineColors);
  EXPECT_EQ(*table["o"].outlineColors, (CornerColors{0xFF0000FF, 0xFF0000FF, 0, 0}));
  EXPECT_EQ(table["g"].fontColors, (CornerColors{0xFF000001, 0xFF000002, 0xFF000001, 0xFF000002}));
  EXPECT_FALSE(table["z"].shadowColors);
  EXPECT_FALSE(table["z"].outlineColors);
}

TEST_F(TextStyleSheet, SizesAreClampedSoCountsCannotOverflow) {
  auto table = Parse("a{font-size:99999999;around-size:1000000;}b{font-size:-99999;around-size-x:-5;}");
  EXPECT_EQ(table["a"].size, TextStyle::kMaxFontSize);
  EXPECT_EQ(table["a"].outlineX, TextStyle::kMaxOutlineSize);
  EXPECT_EQ(table["a"].outlineY, TextStyle::kMaxOutlineSize);
  EXPECT_EQ(table["b"].size, -TextStyle::kMaxFontSize);
  EXPECT_EQ(table["b"].outlineX, 0);
  EXPECT_TRUE(table["b"].outlineColors);  // a non-zero size still makes the outline present
}
