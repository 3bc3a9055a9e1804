// Laying out and measuring a full message page: about 300 double-byte characters with style
// switches, small text and line breaks. Reports the glyph cache's hit rate.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/Drawing/TextLayout.h"
#include "platform/fonts/Fonts.h"

namespace {

// 吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ
// した所でニャーニャー泣いていた事だけは記憶している。 (69 characters)
const std::string kSentence =
    "\x8C\xE1\x94y\x82\xCD\x94L\x82\xC5\x82\xA0\x82\xE9\x81""B\x96\xBC\x91O\x82\xCD\x82\xDC\x82\xBE\x96\xB3\x82\xA2"
    "\x81""B\x82\xC7\x82\xB1\x82\xC5\x90\xB6\x82\xEA\x82\xBD\x82\xA9\x82\xC6\x82\xF1\x82\xC6\x8C\xA9\x93\x96\x82\xAA"
    "\x82\xC2\x82\xA9\x82\xCA\x81""B\x89\xBD\x82\xC5\x82\xE0\x94\x96\x88\xC3\x82\xA2\x82\xB6\x82\xDF\x82\xB6\x82\xDF"
    "\x82\xB5\x82\xBD\x8F\x8A\x82\xC5\x83j\x83\x83\x81[\x83j\x83\x83\x81[\x8B\x83\x82\xA2\x82\xC4\x82\xA2\x82\xBD\x8E"
    "\x96\x82\xBE\x82\xAF\x82\xCD\x8BL\x89\xAF\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x81""B";

// Joins the sentence three times whole and three times cut, with style switches, groups and line
// breaks between the pieces; substr counts bytes, not characters.
std::string MakePage() {
  return kSentence + "\\n\\f[shadow]\\{" + kSentence + "\\}\\n\\f[ring]\\{" + kSentence.substr(0, 60) +
         "\\}\\_[" + kSentence.substr(0, 20) + "]\\n" + kSentence + "\\f[big]" + kSentence.substr(0, 40);
}

// Resets every style first, so each benchmark starts from the same styles even after the
// cold-cache benchmark has changed the shadow size. GetStyle returns a reference that is changed
// in place.
void SetUpStyles() {
  Qor::ResetStyles();
  Qor::TextStyle& shadow = Qor::GetStyle("shadow");
  shadow.size = 18;
  shadow.fontColors = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFC0C0FF, 0xFFC0C0FF};
  shadow.shadowColors = Qor::CornerColors{0x80000000, 0x80000000, 0x80000000, 0x80000000};
  shadow.shadowX = shadow.shadowY = 2;
  Qor::TextStyle& ring = Qor::GetStyle("ring");
  ring.size = 16;
  ring.weight = 700;
  ring.fontColors = {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00};
  ring.outlineColors = Qor::CornerColors{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  ring.outlineX = ring.outlineY = 1;
  Qor::TextStyle& big = Qor::GetStyle("big");
  big.size = 24;
  big.face = "\x82l\x82r \x96\xBE\x92\xA9";  // ＭＳ 明朝
  big.fontColors = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
}

// Counts only the lookups made since the before snapshot, so earlier benchmarks don't show up
// here. For example, 900 hits and 100 misses give 0.9. With no lookups at all, the rate is 0
// rather than a division by zero.
void ReportHitRate(benchmark::State& state, const Qor::Platform::GlyphCacheStats& before) {
  const auto after = Qor::Platform::GetGlyphCacheStats();
  const double hits = static_cast<double>(after.hits - before.hits);
  const double misses = static_cast<double>(after.misses - before.misses);
  state.counters["glyph_hit_rate"] = hits + misses > 0 ? hits / (hits + misses) : 0.0;
  state.counters["glyph_misses"] = misses;
}

// Each iteration clears the commands and the canvas before laying out, so every pass starts from
// an empty page instead of adding to the last one. The commands counter reports the last pass's
// count.
void BM_LayoutPage(benchmark::State& state) {
  SetUpStyles();
  const std::string text = MakePage();
  Qor::TextPage page;
  page.width = 600;
  page.height = 400;
  page.alignH = Qor::TEXT_ALIGN_JUSTIFY;
  page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
  const auto before = Qor::Platform::GetGlyphCacheStats();
  size_t cells = 0;
  for (auto _ : state) {
    page.commands.clear();
    page.canvas->Clear();
    Qor::TextLayout layout(page);
    layout.Layout(text, nullptr);
    cells = page.commands.size();
    benchmark::DoNotOptimize(page.canvas->GetPixels().data());
  }
  state.counters["commands"] = static_cast<double>(cells);
  ReportHitRate(state, before);
}
BENCHMARK(BM_LayoutPage)->Unit(benchmark::kMicrosecond);

// The same page without justification, laid out with a place to put the total size.
void BM_MeasurePage(benchmark::State& state) {
  SetUpStyles();
  const std::string text = MakePage();
  Qor::TextPage page;
  page.width = 600;
  page.height = 400;
  page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
  for (auto _ : state) {
    Qor::TextLayout layout(page);
    Qor::SIZE size;
    layout.Layout(text, &size);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_MeasurePage)->Unit(benchmark::kMicrosecond);

// The first layout of a page in fonts never used before: every glyph rendered.
void BM_LayoutPageColdCache(benchmark::State& state) {
  SetUpStyles();
  const std::string text = MakePage();
  // The size is raised before each use and sent back to 30 once it passes 200, so the shadow style
  // cycles through sizes 31 to 201.
  int size = 30;
  const auto before = Qor::Platform::GetGlyphCacheStats();
  for (auto _ : state) {
    // The style change, the cache trim and the new page are all made with timing paused, so only
    // the layout itself is timed.
    state.PauseTiming();
    Qor::GetStyle("shadow").size = ++size;  // a size not realised yet
    Qor::Platform::TrimFontCaches();
    Qor::TextPage page;
    page.width = 600;
    page.height = 400;
    page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
    state.ResumeTiming();
    Qor::TextLayout layout(page);
    layout.Layout(text, nullptr);
    benchmark::DoNotOptimize(page.commands.size());
    if (size > 200) size = 30;
  }
  ReportHitRate(state, before);
}
BENCHMARK(BM_LayoutPageColdCache)->Unit(benchmark::kMillisecond);

}  // namespace

// The library's standard main runs the three benchmarks above.
BENCHMARK_MAIN();
