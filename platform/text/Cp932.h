// Shift-JIS (code page 932) text: the byte classes the program scans with, and conversions
// to and from UTF-8 for the places that talk to the system (window title, message boxes,
// font lookup, names on disk). The byte tests never depend on the process locale.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform {

// A byte that begins a double-byte character (0x81-0x9F and 0xE0-0xFC).
constexpr bool IsCp932LeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsCp932LeadByte(char c) { return IsCp932LeadByte(static_cast<uint8_t>(c)); }

// A printable single-byte character: ASCII 0x20-0x7E and the half-width katakana 0xA1-0xDF.
constexpr bool IsCp932PrintableSingle(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

// Shift-JIS to UTF-8. Bad input becomes U+FFFD; never fails.
std::string Cp932ToUtf8(const std::string& sjis);
// UTF-8 to Shift-JIS. Characters without a CP932 form become "?". Returns false (with the
// best-effort text) when the input is not valid UTF-8 or a character had no CP932 form.
bool Utf8ToCp932(const std::string& utf8, std::string& sjis);
std::string Utf8ToCp932(const std::string& utf8);

// True when the text is valid UTF-8 (plain ASCII included).
bool IsValidUtf8(const std::string& text);

}  // namespace Qor::Platform
