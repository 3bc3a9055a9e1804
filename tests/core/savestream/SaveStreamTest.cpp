/*
 * Exercises CSaveStream as a byte buffer with a read cursor. Writers append little-endian values
 * and NUL-terminated strings with no padding, and readers take them back in the same order. A read
 * that runs past the data fails, leaves its output alone and parks the cursor at the end. The
 * fixture points the game root at a temporary folder, so SaveFile and LoadFile resolve names
 * there: they make folders, match existing ones in any case and refuse paths that leave it. The
 * last test limits file size, so a queued save fails on its writer thread and is reported to
 * System.txt.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SaveStream.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using Qor::CSaveStream;

namespace {

// Plain layouts for the 8- and 16-byte writers and readers; the expected bytes show the fields
// written in order, with nothing between them.
struct Pair {
  int32_t a, b;
};
struct Quad {
  int32_t a, b, c, d;
};

// Narrows each int to one byte, so the tables can be written as literals such as 0xFE.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// SetGameRoot runs after the base fixture's SetUp and before any test body, so every relative save
// name lands in this test's own folder.
class SaveStreamTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    Qor::Platform::SetGameRoot(folder.Path());
  }
  QorTest::TempGameFolder folder;
};

}  // namespace

TEST(SaveStream, WritersAppendExactBytes) {
  struct Case {
    const char* what;
    std::function<void(CSaveStream&)> write;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"int -1", [](CSaveStream& s) { s.WriteInt(-1); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"int", [](CSaveStream& s) { s.WriteInt(0x12345678); }, Bytes({0x78, 0x56, 0x34, 0x12})},
      {"float 1.0", [](CSaveStream& s) { s.WriteFloat(1.0f); }, Bytes({0x00, 0x00, 0x80, 0x3F})},
      {"float -0.5", [](CSaveStream& s) { s.WriteFloat(-0.5f); }, Bytes({0x00, 0x00, 0x00, 0xBF})},
      {"byte", [](CSaveStream& s) { s.WriteByte(0xAB); }, Bytes({0xAB})},
      {"short", [](CSaveStream& s) { s.WriteShort(0x1234); }, Bytes({0x34, 0x12})},
      {"8 bytes", [](CSaveStream& s) { s.Write8Bytes(Pair {1, -2}); },
       Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"16 bytes", [](CSaveStream& s) { s.Write16Bytes(Quad {1, 2, 3, 0x7FFFFFFF}); },
       Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"empty string", [](CSaveStream& s) { s.WriteString(""); }, Bytes({0})},
      {"string", [](CSaveStream& s) { s.WriteString("\x83\x5C" "a"); }, Bytes({0x83, 0x5C, 'a', 0})},
      {"string with a NUL", [](CSaveStream& s) { s.WriteString(std::string("ab\0cd", 5)); }, Bytes({'a', 'b', 0})},
  };
  // Each case starts a fresh stream with one 0x55 byte, so an aligned writer would show up as
  // padding before the case's bytes; WriteShort(0x1234), for example, must give 55 34 12.
  for (const auto& c : cases) {
    CSaveStream stream;
    stream.WriteByte(0x55);  // values are appended, never aligned
    c.write(stream);
    std::vector<uint8_t> expected = Bytes({0x55});
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(stream.GetData(), expected) << c.what;
  }
}

TEST(SaveStream, ReadersMirrorTheWriters) {
  CSaveStream stream;
  stream.WriteInt(-7);
  stream.WriteFloat(2.5f);
  stream.WriteByte(9);
  stream.WriteShort(0xBEEF);
  stream.Write8Bytes(Pair {3, 4});
  stream.Write16Bytes(Quad {5, 6, 7, 8});
  stream.WriteString("");
  stream.WriteString("name");
  int32_t i = 0;
  float f = 0;
  uint8_t b = 0;
  uint16_t s = 0;
  Pair p {};
  Quad q {};
  std::string empty = "x";
  std::string name;
  // The reads run in the order of the writes; && stops at the first failure, so one bad reader
  // fails the whole check.
  EXPECT_TRUE(stream.ReadInt(i) && stream.ReadFloat(f) && stream.ReadByte(b) && stream.ReadShort(s) &&
              stream.Read8Bytes(p) && stream.Read16Bytes(q));
  // An empty string is stored as its NUL alone, so reading it moves the cursor by exactly one byte
  // and replaces the "x" with nothing.
  size_t before = stream.GetCursor();
  EXPECT_TRUE(stream.ReadString(empty));
  EXPECT_EQ(stream.GetCursor(), before + 1);
  EXPECT_TRUE(stream.ReadString(name));
  EXPECT_EQ(i, -7);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(s, 0xBEEF);
  EXPECT_EQ(p.b, 4);
  EXPECT_EQ(q.d, 8);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(name, "name");
  // After the last string every written byte has been read, so the cursor sits at the end.
  EXPECT_TRUE(stream.AtEnd());
}

TEST(SaveStream, TruncatedReadsLeaveTheOutputAndEndTheStream) {
  // The stream holds three bytes: 02 01 from the short, then 'a'. Each case reads from its own
  // copy, so the original stays unread for the next case.
  CSaveStream stream;
  stream.WriteShort(0x0102);
  stream.WriteByte('a');  // a string without its NUL
  struct Case {
    const char* what;
    std::function<bool(CSaveStream&)> read;
  } cases[] = {
      {"int", [](CSaveStream& s) { int32_t v = 77; return !s.ReadInt(v) && v == 77; }},
      {"16 bytes", [](CSaveStream& s) { Quad v {1, 1, 1, 1}; return !s.Read16Bytes(v) && v.a == 1 && v.d == 1; }},
      {"float after a byte", [](CSaveStream& s) {
         uint8_t b = 0;
         float v = 5;
         // ReadByte takes 02, the low byte of the little-endian short; the float then needs four
         // bytes with only two left, so it fails and v keeps 5.
         return s.ReadByte(b) && b == 2 && !s.ReadFloat(v) && v == 5;
       }},
      {"string", [](CSaveStream& s) {
         uint16_t v = 0;
         std::string text = "kept";
         // The short takes two bytes; the 'a' after them has no terminating NUL, so ReadString
         // fails and keeps the old text.
         return s.ReadShort(v) && !s.ReadString(text) && text == "kept";
       }},
  };
  for (const auto& c : cases) {
    CSaveStream copy = stream;
    EXPECT_TRUE(c.read(copy)) << c.what;
    EXPECT_TRUE(copy.AtEnd()) << c.what;
    uint8_t b = 42;
    // After a failed read the stream stays at its end, so even a one-byte read fails and leaves
    // its output untouched.
    EXPECT_FALSE(copy.ReadByte(b));
    EXPECT_EQ(b, 42);
  }
}

TEST_F(SaveStreamTest, SavesUnderTheGameRootMakingFolders) {
  CSaveStream stream;
  stream.WriteInt(1);
  stream.WriteString("abc");
  EXPECT_TRUE(stream.SaveFile("save/Defaults.save"));
  // The file holds exactly the stream's bytes: the int 1 as four little-endian bytes, then "abc"
  // and its NUL, eight bytes in all.
  EXPECT_EQ(folder.ReadFile("save/Defaults.save"), std::string("\x01\x00\x00\x00" "abc\0", 8));
  // Existing folders are matched in any case; an empty stream writes an empty file.
  EXPECT_TRUE(CSaveStream().SaveFile("SAVE\\deep\\er\\Empty.save"));
  // Backslashes in the name act as folder separators, and the missing deep/er folders were created
  // under the existing save folder.
  EXPECT_TRUE(folder.Exists("save/deep/er/Empty.save"));
  EXPECT_EQ(folder.ReadFile("save/deep/er/Empty.save"), "");

  CSaveStream loaded;
  // The name differs in case from the file on disk and still finds it; loading leaves the cursor
  // at the start of the data.
  loaded.LoadFile("save\\defaults.SAVE");
  EXPECT_FALSE(loaded.AtEnd());
  int32_t one = 0;
  std::string abc;
  EXPECT_TRUE(loaded.ReadInt(one) && loaded.ReadString(abc));
  EXPECT_EQ(abc, "abc");
  EXPECT_TRUE(loaded.AtEnd());
}

TEST_F(SaveStreamTest, LoadingNothingLeavesTheStreamAtItsEnd) {
  CSaveStream stream;
  stream.LoadFile("missing.save");
  EXPECT_TRUE(stream.AtEnd());
  folder.WriteFile("empty.save", "");
  stream.LoadFile("empty.save");
  EXPECT_TRUE(stream.AtEnd());
  // Data already in the stream stays; the cursor goes to its end.
  CSaveStream kept;
  kept.WriteInt(5);
  kept.LoadFile("missing.save");
  EXPECT_EQ(kept.GetData().size(), 4u);
  EXPECT_TRUE(kept.AtEnd());
  // Save files never leave the game folder.
  kept.LoadFile("../outside.save");
  EXPECT_TRUE(kept.AtEnd());
}

TEST_F(SaveStreamTest, AFailedWriteKeepsTheOldFileAndIsReported) {
  // This log object writes System.txt, the file the refusal line is looked for in below.
  Qor::CGDebug log(folder.Path());
  folder.WriteFile("save/slot1.save", "old content");
  CSaveStream stream;
  std::vector<uint8_t> big(20000, 0x5A);
  stream.WriteBytes(big.data(), big.size());

  // The disk takes no file larger than 4 KiB while the save is written.
  struct sigaction ignore {};
  struct sigaction previousAction {};
  ignore.sa_handler = SIG_IGN;
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with the signal
  // ignored, the oversized write fails with an error instead. The old action is kept so it can be
  // restored.
  sigaction(SIGXFSZ, &ignore, &previousAction);
  rlimit previous {};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  // Only the soft limit is lowered, so the process may raise it back to the saved value
  // afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Qor::Platform::SetRefusalReporter([&log](const std::string& line) { log.Write(line + "\n"); });
  // The save is queued; it lands (and fails) on a thread of its own, under the same limit.
  EXPECT_TRUE(stream.SaveFile("save/slot1.save"));
  // The pending write must finish while the limit and the reporter are still in place; restoring
  // them first could let it succeed or go unreported.
  Qor::Platform::FinishPendingWrites();
  Qor::Platform::SetRefusalReporter(nullptr);
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_EQ(folder.ReadFile("save/slot1.save"), "old content");
  // No temporary file is left behind.
  size_t files = 0;
  // Counts every entry in the save folder; only slot1.save may remain.
  for (const auto& entry : std::filesystem::directory_iterator(folder.PathOf("save"))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  const std::string logged = folder.ReadFile("System.txt");
  // The line names the file as it is on the disk, not the save's name as the game built it.
  EXPECT_EQ(logged, "Writing a file failed: " + folder.PathOf("save/slot1.save") + "\n");

  // A path outside the game folder is refused the same way.
  EXPECT_FALSE(stream.SaveFile("../../escape.save"));
}
