#include "platform/text/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace Qor::Platform {
namespace {

// Bytes of input given to iconv at a time: a few characters of the longest kind and more.
constexpr size_t kPiece = 256;

// Runs one conversion through iconv. On a bad or unconvertible sequence, appends the
// replacement and skips one input byte (or one whole UTF-8 character).
bool Convert(const char* to, const char* from, const std::string& in, std::string& out, const char* replacement,
             bool fromUtf8) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out = in;
    return false;
  }
  bool clean = true;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // The input goes in a piece at a time: after an unconvertible character iconv converts again
    // what it had read ahead, so a long text full of such characters took time in proportion to
    // its length for every one of them. A piece ends inside a character at worst; the next piece
    // starts with that character whole.
    const size_t piece = srcLeft < kPiece ? srcLeft : kPiece;
    size_t pieceLeft = piece;
    size_t r = iconv(cd, &src, &pieceLeft, &dst, &dstLeft);
    srcLeft -= piece - pieceLeft;
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && pieceLeft < srcLeft) continue;
    // EILSEQ or EINVAL: skip the offending character and go on.
    clean = false;
    out += replacement;
    size_t skip = 1;
    if (fromUtf8) {
      auto lead = static_cast<uint8_t>(*src);
      skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      for (size_t i = 1; i < skip && i < srcLeft; ++i) {
        if ((static_cast<uint8_t>(src[i]) & 0xC0) != 0x80) {
          skip = i;
          break;
        }
      }
    } else if (IsCp932LeadByte(static_cast<uint8_t>(*src)) && srcLeft >= 2) {
      skip = 2;
    }
    if (skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return clean;
}

}  // namespace

std::string Cp932ToUtf8(const std::string& sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, out, "\xEF\xBF\xBD", false);
  return out;
}

bool Utf8ToCp932(const std::string& utf8, std::string& sjis) {
  return Convert("CP932", "UTF-8", utf8, sjis, "?", true);
}

std::string Utf8ToCp932(const std::string& utf8) {
  std::string out;
  Utf8ToCp932(utf8, out);
  return out;
}

bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    auto c = static_cast<uint8_t>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    if (len == 2 && c < 0xC2) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace Qor::Platform
