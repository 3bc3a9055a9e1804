// Every text of the system's table: its Shift-JIS bytes, converted, are exactly the readable
// text written beside them, so the table can be reviewed by its readable column alone.
#include <gtest/gtest.h>

#include <string>

#include "game/Core/SystemTexts.h"
#include "platform/text/Cp932.h"

namespace {

struct Entry {
  const char* name;
  const char* readable;
  std::string bytes;
};

const Entry kTexts[] = {
#define QOR_TEXT(name, readable, bytes) {#name, readable, std::string(bytes, sizeof(bytes) - 1)},
#include "game/Core/SystemTexts.def"
#undef QOR_TEXT
};

TEST(SystemTextsTest, EveryTextReadsAsItsReadableForm) {
  for (const Entry& text : kTexts) {
    SCOPED_TRACE(text.name);
    EXPECT_EQ(Qor::Platform::Cp932ToUtf8(text.bytes), text.readable);
  }
}

}  // namespace
