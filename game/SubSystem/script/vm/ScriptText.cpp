/*
 * Splits Shift-JIS text into script units and joins units back into bytes. A lead byte followed by
 * a trail byte makes one unit, (lead << 8) | trail; every other byte is a unit of its own.
 * ScriptLength counts those same units without building them. FromScriptUnits writes a unit above
 * 0xFF as two bytes.
 */
#include "game/SubSystem/script/vm/ScriptText.h"

#include <cstdint>
#include <cstring>

#include "platform/text/Cp932.h"

namespace {

// Every byte from 0x40 to 0xFC except 0x7F counts as a trail byte.
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

std::u16string ToScriptUnits(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // A lead byte that is last, or not followed by a trail byte, stays one unit: bytes 0x82 0x20
    // give units 0x0082 and 0x0020.
    if (Qor::Platform::IsCp932LeadByte(b) && i + 1 < text.size() && IsTrailByte(static_cast<uint8_t>(text[i + 1]))) {
      units.push_back(static_cast<char16_t>((b << 8) | static_cast<uint8_t>(text[i + 1])));
      ++i;
    } else {
      units.push_back(static_cast<char16_t>(b));
    }
  }
  return units;
}

size_t ScriptLength(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t length = 0;
  size_t i = 0;
  while (i < n) {
    // Eight single-byte characters at a time while no byte has its top bit (no lead byte is below
    // 0x81).
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        length += 8;
        continue;
      }
    }
    if (Qor::Platform::IsCp932LeadByte(bytes[i]) && i + 1 < n && IsTrailByte(bytes[i + 1])) ++i;
    ++i;
    ++length;
  }
  return length;
}

std::string FromScriptUnits(std::u16string_view units) {
  std::string text;
  text.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Unit 0x82A0 gives bytes 0x82 and 0xA0. A lone lead byte's unit, such as 0x0082, gives back
    // its single byte.
    if (u > 0xFF) text.push_back(static_cast<char>(u >> 8));
    text.push_back(static_cast<char>(u & 0xFF));
  }
  return text;
}
