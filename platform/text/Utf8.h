// UTF-8 encoding of single code points, for the places that build UTF-8 text themselves.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform {

// Appends the UTF-8 bytes of one code point (up to U+10FFFF; the caller replaces anything else).
void AppendUtf8(std::string& out, uint32_t codePoint);

}  // namespace Qor::Platform
