// Glyph rendering with the installed Japanese fonts: face choice, metrics, grey levels,
// advances, and the canvas's handling of double-byte characters.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "game/Drawing/GOutStr.h"
#include "platform/fonts/Fonts.h"
#include "tests/drawing/text/TextFixture.h"

using namespace Qor;
using TextTest::kAiu;
using TextTest::kGothic;
using TextTest::kPo;
using TextTest::kSo;

namespace {

std::string Family(const std::string& sjisFace) { return Platform::ResolveFace(sjisFace).family; }

// Every alpha value of the canvas's pixels.
std::set<uint32_t> Alphas(const CGOutStr& canvas) {
  std::set<uint32_t> out;
  for (uint32_t p : canvas.GetPixels()) out.insert(p >> 24);
  return out;
}

}  // namespace

TEST(TextFonts, WindowsJapaneseFacesMapToTheIpaFonts) {
  EXPECT_EQ(Family(kGothic), "IPAGothic");
  EXPECT_EQ(Family("\x82l\x82r \x82o\x83S\x83V\x83""b\x83N"), "IPAPGothic");  // ＭＳ Ｐゴシック
  EXPECT_EQ(Family("\x82l\x82r \x96\xBE\x92\xA9"), "IPAMincho");               // ＭＳ 明朝
  EXPECT_EQ(Family("MS PMincho"), "IPAPMincho");
  EXPECT_EQ(Family("IPAMincho"), "IPAMincho");  // an installed family is taken as it is
  // Unknown faces, faces without Japanese and no face at all: a Japanese gothic.
  EXPECT_EQ(Family("No Such Face"), "IPAGothic");
  EXPECT_EQ(Family(""), "IPAGothic");
  // Only the first 31 bytes of a name count, and a double-byte character is never halved.
  EXPECT_EQ(Family(kGothic + std::string(40, 'x')), "IPAGothic");
}

TEST(TextFonts, CellAndEmHeightsFollowTheOs2Table) {
  Platform::FontRequest request;
  request.face = kGothic;
  for (int32_t height : {12, 16, 20, 33}) {
    request.height = height;
    auto font = Platform::CFontInstance::Create(request);
    ASSERT_TRUE(font);
    const auto& tm = font->GetTextMetric();
    EXPECT_EQ(tm.height, height);
    EXPECT_EQ(tm.ascent + tm.descent, tm.height);
    // The em is smaller than the cell by the OS/2 win metrics (IPAGothic: 2048 / 2203).
    EXPECT_EQ(font->GetPixelsPerEm(), (height * 2048 * 2 + 2203) / (2 * 2203));
    EXPECT_GT(tm.ascent, tm.descent);
  }
  request.height = -16;
  auto em = Platform::CFontInstance::Create(request);
  EXPECT_EQ(em->GetPixelsPerEm(), 16);
  EXPECT_GT(em->GetTextMetric().height, 16);
  request.height = 0;
  EXPECT_EQ(Platform::CFontInstance::Create(request)->GetTextMetric().height, 16);
  request.height = INT_MIN;  // clamped, never a huge bitmap
  EXPECT_LE(Platform::CFontInstance::Create(request)->GetPixelsPerEm(), 2048);
}

TEST(TextFonts, BoldIsOnePixelWiderOnAFaceWithoutBold) {
  Platform::FontRequest request;
  request.face = kGothic;
  request.height = 16;
  request.weight = 400;
  auto regular = Platform::CFontInstance::Create(request);
  request.weight = 700;
  auto bold = Platform::CFontInstance::Create(request);
  EXPECT_EQ(bold->GetAdvance('A'), regular->GetAdvance('A') + 1);
  EXPECT_EQ(bold->GetAdvance(0x82A0), regular->GetAdvance(0x82A0) + 1);
}

TEST(TextCanvas, GreyFormatsWriteOnlyTheirLevelsAndMonochromeOnlyBlackOrWhite) {
  struct Case {
    int format;
    int levels;
  };
  for (Case c : {Case{4, 5}, Case{5, 17}, Case{6, 65}}) {
    CGOutStr canvas(320, 64);
    canvas.GetFont().glyphFormat = c.format;
    canvas.ApplyFont();
    canvas.DrawText("Agq" + kAiu + "\x8A\xBF\x8E\x9A", nullptr);  // 漢字
    std::set<uint32_t> allowed{0};
    for (int v = 1; v < c.levels; ++v) allowed.insert(static_cast<uint32_t>(v * 255 / c.levels));
    const auto alphas = Alphas(canvas);
    for (uint32_t a : alphas) EXPECT_TRUE(allowed.count(a)) << "format " << c.format << " alpha " << a;
    // Full coverage reaches the top level: 204, 240 or 251.
    EXPECT_TRUE(alphas.count((c.levels - 1) * 255 / c.levels)) << c.format;
    for (uint32_t p : canvas.GetPixels()) {
      if (p != 0) {
        EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);  // always white
      }
    }
  }
  CGOutStr mono(320, 64);
  mono.GetFont().glyphFormat = 1;
  mono.ApplyFont();
  mono.DrawText("Agq" + kAiu, nullptr);
  size_t set = 0;
  for (uint32_t p : mono.GetPixels()) {
    EXPECT_TRUE(p == 0 || p == 0xFFFFFFFFu) << std::hex << p;
    set += p != 0;
  }
  EXPECT_GT(set, 0u);
}

TEST(TextCanvas, LineHeightIsTheTextMetricAndLineFeedsAddLines) {
  CGOutStr canvas(320, 240);
  EXPECT_EQ(canvas.GetLineHeight(), canvas.GetTextMetric().height);
  EXPECT_EQ(canvas.GetLineHeight(), 16);
  EXPECT_EQ(canvas.Measure("\n\n").cy, 3 * 16);
  EXPECT_EQ(canvas.Measure("").cy, 0);
  std::vector<RECT> cells;
  EXPECT_EQ(canvas.DrawText("a\nb", &cells), 2);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].top, 16);
  EXPECT_EQ(cells[1].bottom, 32);
  EXPECT_EQ(canvas.GetBottom(), 32);
}

TEST(TextCanvas, MeasuringAndDrawingAgreeOnAdvances) {
  const std::string text = "Ag" + kAiu + kSo + "\xB1\xB2" + "1,.";  // half-width katakana too
  for (int format : {1, 4, 6}) {
    for (int weight : {300, 700}) {
      CGOutStr canvas(640, 64);
      canvas.GetFont().glyphFormat = format;
      canvas.GetFont().weight = weight;
      canvas.ApplyFont();
      std::vector<RECT> cells;
      canvas.DrawText(text, &cells);
      ASSERT_EQ(cells.size(), 11u);
      EXPECT_EQ(cells.back().right, canvas.Measure(text).cx) << format << " " << weight;
      EXPECT_EQ(cells[0].right - cells[0].left, canvas.GetAdvance('A'));
      EXPECT_EQ(cells[2].right - cells[2].left, canvas.GetAdvance(0x82A0));
    }
  }
}

TEST(TextCanvas, TrailBytesThatLookLikeSeparatorsStayInTheirCharacter) {
  CGOutStr canvas(320, 64);
  for (const std::string& c : {kSo, kPo}) {
    canvas.Clear();
    std::vector<RECT> cells;
    EXPECT_EQ(canvas.DrawText(c, &cells), 1);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].right, canvas.GetAdvance((0x83u << 8) | static_cast<uint8_t>(c[1])));
    EXPECT_EQ(canvas.Measure(c).cx, cells[0].right);
  }
}

TEST(TextCanvas, ALeadByteThatEndsTheTextStandsAlone) {
  CGOutStr canvas(320, 64);
  const std::string text = std::string("a") + "\x82";
  std::vector<RECT> cells;
  EXPECT_EQ(canvas.DrawText(text, &cells), 2);
  EXPECT_EQ(cells.size(), 2u);
  EXPECT_EQ(canvas.Measure(text).cx, canvas.GetAdvance('a') + canvas.GetAdvance(0x8200));
}

TEST(TextCanvas, WrapsAtTheRightEdgeAndStopsBelowTheBottom) {
  CGOutStr canvas(40, 40);  // two full-width characters a line, two lines
  std::vector<RECT> cells;
  canvas.DrawText(kAiu + kAiu, &cells);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[2].left, 0);
  EXPECT_EQ(cells[2].top, 16);
  // Nothing of a canvas without width: every glyph wraps until the lines run out.
  CGOutStr empty(0, 10);
  EXPECT_TRUE(empty.GetPixels().empty());
  cells.clear();
  empty.DrawText("abc", &cells);
  EXPECT_TRUE(cells.empty());
}

TEST(TextCanvas, SizesAreAbsoluteAndClamped) {
  CGOutStr canvas(-30, 20);
  EXPECT_EQ(canvas.GetWidth(), 30);
  EXPECT_EQ(canvas.GetHeight(), 20);
  canvas.Resize(INT_MIN, 1 << 30);
  EXPECT_EQ(canvas.GetWidth(), CGOutStr::kMaxSide);
  EXPECT_EQ(canvas.GetHeight(), CGOutStr::kMaxSide);
  canvas.Resize(0, 5);
  EXPECT_TRUE(canvas.GetPixels().empty());
}

TEST(TextCanvas, PixelsAreHeldOnlyForWhatTheTextReaches) {
  // A page of the largest size (a restored window may ask for one) costs what its text needs.
  CGOutStr canvas(CGOutStr::kMaxSide, CGOutStr::kMaxSide);
  EXPECT_TRUE(canvas.GetPixels().empty());
  std::vector<RECT> cells;
  canvas.DrawText("ab\n" + kAiu, &cells);
  ASSERT_FALSE(cells.empty());
  EXPECT_LE(canvas.GetPixels().size(), 256u * 128u);
  EXPECT_EQ(canvas.GetPixels().size(), static_cast<size_t>(canvas.GetUsedWidth()) * canvas.GetUsedHeight());
  // Every cell lies inside the pixels held, and its ink is there.
  size_t inked = 0;
  for (const RECT& r : cells) {
    EXPECT_LE(r.right, canvas.GetUsedWidth());
    EXPECT_LE(r.bottom, canvas.GetUsedHeight());
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) inked += canvas.GetPixel(x, y) != 0;
    }
  }
  EXPECT_GT(inked, 50u);
  EXPECT_EQ(canvas.GetPixel(CGOutStr::kMaxSide - 1, CGOutStr::kMaxSide - 1), 0u);
}

TEST(TextCanvas, APenPushedToTheLimitsWrapsAndStopsWithoutOverflow) {
  // Inline images can push the pen far right; line feeds push the bottom far down.
  CGOutStr canvas(64, 32);
  canvas.SetPen(INT_MAX - 1, 0);
  std::vector<RECT> cells;
  EXPECT_EQ(canvas.DrawText("ab", &cells), 2);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].left, 0);  // wrapped before the first glyph
  EXPECT_GT(cells[0].top, 0);

  canvas.SetPen(0, INT_MAX - 1);
  canvas.SetBottom(INT_MAX - 1);
  cells.clear();
  canvas.DrawText("a\nb", &cells);
  for (const RECT& cell : cells) {
    EXPECT_LE(cell.left, cell.right);
    EXPECT_LE(cell.top, cell.bottom);
  }
  canvas.NewLine();
  EXPECT_EQ(canvas.GetBottom(), INT_MAX);
}

TEST(TextCanvas, EveryLiveCanvasIsRegistered) {
  const size_t before = CGOutStr::GetRegisteredCount();
  {
    CGOutStr a(8, 8), b(8, 8);
    EXPECT_EQ(CGOutStr::GetRegisteredCount(), before + 2);
  }
  EXPECT_EQ(CGOutStr::GetRegisteredCount(), before);
}

TEST(TextCanvas, ATwoLineJapaneseMessageFillsItsCells) {
  CGOutStr canvas(320, 64);
  canvas.GetFont().height = 20;
  canvas.ApplyFont();
  std::vector<RECT> cells;
  canvas.DrawText(kAiu + "\n" + "\x8A\xBF\x8E\x9A", &cells);  // あいう / 漢字
  ASSERT_EQ(cells.size(), 5u);
  for (size_t i = 0; i < cells.size(); ++i) {
    const RECT& r = cells[i];
    EXPECT_EQ(r.top, i < 3 ? 0 : 20);
    EXPECT_EQ(r.bottom - r.top, 20);
    size_t inked = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) inked += canvas.GetPixel(x, y) != 0;
    EXPECT_GT(inked, 20u) << "cell " << i;
  }
  // Nothing right of the last cell of each line.
  for (int y = 0; y < 40; ++y) {
    const int from = y < 20 ? cells[2].right : cells[4].right;
    for (int x = from + 2; x < 320; ++x) ASSERT_EQ(canvas.GetPixel(x, y), 0u) << x << "," << y;
  }
}
