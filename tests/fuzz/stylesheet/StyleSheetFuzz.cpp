// Arbitrary bytes as "style.css": the parser must end, never read outside the text, and keep
// every size within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/Drawing/TextStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sheet(reinterpret_cast<const char*>(data), size);
  Qor::StyleTable table;
  Qor::ParseStyleSheet(sheet, table);
  for (const auto& [name, style] : table) {
    if (style.size > Qor::TextStyle::kMaxFontSize || style.size < -Qor::TextStyle::kMaxFontSize) std::abort();
    if (style.outlineX < 0 || style.outlineX > Qor::TextStyle::kMaxOutlineSize) std::abort();
    if (style.outlineY < 0 || style.outlineY > Qor::TextStyle::kMaxOutlineSize) std::abort();
  }
  return 0;
}
