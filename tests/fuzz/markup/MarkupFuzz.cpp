// Arbitrary bytes as message markup: the first two bytes choose the alignment and the line
// gap, the rest is the text. Laying out and measuring must end, never read outside the text or
// write outside the canvas, and give well-formed cells and sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/Drawing/TextLayout.h"

namespace {

void SetUpStyles() {
  Qor::TextStyle& ring = Qor::GetStyle("a");
  ring.size = 12;
  ring.outlineColors = Qor::CornerColors{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  ring.outlineX = ring.outlineY = 1;
  ring.shadowColors = Qor::CornerColors{0x80000000, 0x80000000, 0x80000000, 0x80000000};
  ring.shadowX = ring.shadowY = 2;
  Qor::GetStyle("b").size = 30;
  Qor::GetStyle("c").glyphFormat = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool styled = (SetUpStyles(), true);
  (void)styled;
  if (size < 2 || size > 4096) return 0;
  Qor::TextPage page;
  page.width = 160;
  page.height = 96;
  page.alignH = data[0] % 6;
  page.alignV = 3 + data[0] / 6 % 3;
  page.lineGap = static_cast<int8_t>(data[1]);
  page.canvas = std::make_shared<Qor::CGOutStr>(page.width, page.height);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  Qor::TextLayout layout(page);
  layout.Layout(text, nullptr);
  for (const auto& command : page.commands) {
    if (auto* cell = dynamic_cast<const Qor::CCommandOutText*>(command.get())) {
      const Qor::RECT& r = cell->GetCell();
      if (r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top) std::abort();
      cell->ForEachQuad(Qor::POINT{0, 0}, 255, [](const Qor::SpriteQuad&) {});
    }
    command->Update();
  }
  page.commands.clear();
  page.canvas->Clear();
  Qor::TextLayout measurer(page);
  Qor::SIZE measured;
  measurer.Layout(text, &measured);
  if (measured.cx < 0 || measured.cy < 0) std::abort();
  return 0;
}
