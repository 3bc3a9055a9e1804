// Shift-JIS text seen as wide characters: the script's string functions count a double-byte
// character as one character, as a conversion to UTF-16 would. A character is a lead byte with
// the trail byte after it, or a single byte; the bytes themselves are never changed, so a text
// cut into pieces and joined again is the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One unit per character: a double-byte character is (lead << 8) | trail, a single byte itself.
std::u16string ToScriptUnits(std::string_view text);
// The number of units of ToScriptUnits(text), without making them.
size_t ScriptLength(std::string_view text);
std::string FromScriptUnits(std::u16string_view units);
