#include <gtest/gtest.h>

#include "platform/text/Cp932.h"

using namespace Qor::Platform;

TEST(Cp932, LeadBytesFollowCodePage932) {
  for (int b = 0; b < 256; ++b) {
    bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsCp932LeadByte(static_cast<uint8_t>(b)), expected) << b;
  }
}

TEST(Cp932, ConvertsBothWays) {
  const std::string sjis = "\x83G\x83\x89\x81[";  // エラー
  EXPECT_EQ(Cp932ToUtf8(sjis), "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC");
  EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(sjis)), sjis);
  // A name whose trail byte is a backslash survives the round trip.
  const std::string so = "\x83\x5C";  // ソ
  EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(so)), so);
}

TEST(Cp932, BadInputBecomesReplacement) {
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");
  std::string out;
  EXPECT_FALSE(Utf8ToCp932("a\xFF" "b", out));
  EXPECT_EQ(out, "a?b");
}

// Long texts, whose characters and bad bytes fall across every place where the conversion takes
// its input apart, convert as their characters one by one do.
TEST(Cp932, LongTextsConvertAsTheirCharactersDo) {
  const std::string a = "\x82\xA0";            // あ, two bytes in Shift-JIS and three in UTF-8
  const std::string aUtf8 = "\xE3\x81\x82";
  for (size_t offset = 0; offset < 4; ++offset) {
    const std::string lead(offset, 'x');
    std::string sjis = lead, utf8 = lead, mixed = lead, mixedBack = lead;
    for (int i = 0; i < 700; ++i) {
      sjis += a;
      utf8 += aUtf8;
      // U+FFFD has no Shift-JIS form: every other character is replaced.
      mixed += aUtf8 + "\xEF\xBF\xBD";
      mixedBack += a + "?";
    }
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8) << offset;
    std::string out;
    EXPECT_TRUE(Utf8ToCp932(utf8, out)) << offset;
    EXPECT_EQ(out, sjis) << offset;
    EXPECT_FALSE(Utf8ToCp932(mixed, out)) << offset;
    EXPECT_EQ(out, mixedBack) << offset;
  }
}
