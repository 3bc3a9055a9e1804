// File and memory streams of the standard module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "modules/std/StdFileStream.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::CStdFileStream;

// sizeof is 11 with the NUL, but only the 10 digits are ever handed to OpenMemory.
const char kTen[] = "0123456789";

TEST(StdMemoryStream, ReadCountsWholeElementsAndCopiesThePartialRest) {
  CStdFileStream s;
  ASSERT_TRUE(s.OpenMemory(kTen, 10));
  char out[12];
  std::memset(out, '#', sizeof out);
  // 12 bytes are asked for and 10 remain: 2 whole elements are counted, yet the 2 bytes of the
  // partial third are still copied, so only out[10] keeps '#'.
  EXPECT_EQ(s.Read(out, 4, 3), 2u);
  EXPECT_EQ(std::string(out, 11), "0123456789#");
  EXPECT_TRUE(s.IsEOF());
  EXPECT_EQ(s.Read(out, 1, 1), 0u);

  s.Seek(0, Qor::SEEK_FROM_START);
  // Asking for exactly the 10 bytes that remain gives 2 elements and reaches EOF.
  EXPECT_EQ(s.Read(out, 5, 2), 2u);
  EXPECT_TRUE(s.IsEOF());
  s.Seek(0, Qor::SEEK_FROM_START);
  EXPECT_EQ(s.Read(out, 3, 2), 2u);
  EXPECT_EQ(s.GetPosition(), 6u);
  // A zero size or zero count reads nothing and leaves the position alone.
  EXPECT_EQ(s.Read(out, 0, 2), 0u);
  EXPECT_EQ(s.Read(out, 2, 0), 0u);
  EXPECT_EQ(s.GetPosition(), 6u);
}

TEST(StdMemoryStream, SeekWrapsInUnsignedArithmeticAndClampsToTheSize) {
  CStdFileStream s;
  ASSERT_TRUE(s.OpenMemory(kTen, 10));
  s.Seek(2, Qor::SEEK_FROM_START);
  // 2 - 4 wraps to a huge unsigned position, which is clamped to the size, 10.
  s.Seek(-4, Qor::SEEK_FROM_CURRENT);  // before the start: wraps, then clamps to the end
  EXPECT_EQ(s.GetPosition(), 10u);
  // SEEK_FROM_END counts back from the size: 10 - 3 = 7; 10 - 20 wraps and clamps to 10.
  s.Seek(3, Qor::SEEK_FROM_END);
  EXPECT_EQ(s.GetPosition(), 7u);
  s.Seek(20, Qor::SEEK_FROM_END);
  EXPECT_EQ(s.GetPosition(), 10u);
  s.Seek(4, Qor::SEEK_FROM_START);
  s.Seek(-1, Qor::SEEK_FROM_CURRENT);
  EXPECT_EQ(s.GetPosition(), 3u);
  // An origin of 3 is ignored and the position is unchanged.
  s.Seek(1, 3);  // unknown origin
  EXPECT_EQ(s.GetPosition(), 3u);
  s.Seek(99, Qor::SEEK_FROM_START);
  EXPECT_EQ(s.GetPosition(), 10u);
}

TEST(StdMemoryStream, OpenAndCloseRules) {
  CStdFileStream s;
  EXPECT_TRUE(s.IsEOF());  // closed: size and position are both 0
  char out[4];
  EXPECT_EQ(s.Read(out, 1, 4), 0u);
  s.Seek(3, Qor::SEEK_FROM_START);
  EXPECT_EQ(s.GetPosition(), 0u);
  // A null buffer or a zero length is refused.
  EXPECT_FALSE(s.OpenMemory(nullptr, 4));
  EXPECT_FALSE(s.OpenMemory(kTen, 0));

  ASSERT_TRUE(s.OpenMemory(kTen, 10));
  s.Seek(5, Qor::SEEK_FROM_START);
  // Opening an open stream is refused for memory and file alike, with size and position untouched.
  EXPECT_FALSE(s.OpenMemory(kTen, 3));
  EXPECT_FALSE(s.OpenFile("/dev/null"));
  EXPECT_EQ(s.GetSize(), 10u);
  EXPECT_EQ(s.GetPosition(), 5u);

  s.Close();
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_TRUE(s.IsEOF());
  // After Close the stream reopens on new memory; starting 8 bytes into kTen gives "89".
  EXPECT_TRUE(s.OpenMemory(kTen + 8, 2));
  EXPECT_EQ(s.Read(out, 2, 1), 1u);
  EXPECT_EQ(std::string(out, 2), "89");
}

TEST(StdFileStreamTest, ReadsAndSeeksAFile) {
  QorTest::TempGameFolder folder;
  folder.WriteFile("data.bin", std::string("abcdefghij"));
  CStdFileStream s;
  ASSERT_TRUE(s.OpenFile(folder.PathOf("data.bin").c_str()));
  EXPECT_EQ(s.GetSize(), 10u);
  char out[8] = {};
  EXPECT_EQ(s.Read(out, 3, 1), 1u);
  EXPECT_EQ(std::string(out, 3), "abc");
  s.Seek(2, Qor::SEEK_FROM_END);
  // With only 2 bytes left, no whole element is counted, but the 2 bytes are still copied.
  EXPECT_EQ(s.Read(out, 4, 1), 0u);  // only 2 bytes left: a partial element
  EXPECT_EQ(std::string(out, 2), "ij");
  s.Seek(4, Qor::SEEK_FROM_START);
  EXPECT_EQ(s.Read(out, 2, 1), 1u);
  EXPECT_EQ(std::string(out, 2), "ef");
  EXPECT_FALSE(s.OpenFile(folder.PathOf("data.bin").c_str()));
  s.Close();
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(StdFileStreamTest, WindowsSeparatorsAndWhatIsRefused) {
  QorTest::TempGameFolder folder;
  folder.WriteFile("Sub/file.bin", std::string("xyz"));
  CStdFileStream s;
  // A path with a backslash separator opens the same file as one with forward slashes.
  std::string windowsStyle = folder.Path() + "Sub\\file.bin";
  ASSERT_TRUE(s.OpenFile(windowsStyle.c_str()));
  EXPECT_EQ(s.GetSize(), 3u);
  s.Close();
  EXPECT_FALSE(s.OpenFile(folder.PathOf("missing.bin").c_str()));
  EXPECT_FALSE(s.OpenFile(folder.Path().c_str()));  // a folder
  EXPECT_FALSE(s.OpenFile(""));
  EXPECT_FALSE(s.OpenFile(nullptr));
  EXPECT_TRUE(s.IsEOF());
}

TEST(StdFileStreamTest, AFileThatShrankReadsZerosNotStaleBytes) {
  QorTest::TempGameFolder folder;
  folder.WriteFile("shrink.bin", std::string("abcdefghij"));
  CStdFileStream s;
  ASSERT_TRUE(s.OpenFile(folder.PathOf("shrink.bin").c_str()));
  // Shrinking the file after Open leaves the stream's size at 10. The read still counts one
  // element, and the 6 bytes past the new end come back as zeros.
  ASSERT_EQ(::truncate(folder.PathOf("shrink.bin").c_str(), 4), 0);
  char out[10];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(s.Read(out, 10, 1), 1u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  for (int i = 4; i < 10; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_TRUE(s.IsEOF());
}

}  // namespace
