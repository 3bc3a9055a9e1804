// The WAV reader over fixture files: formats, chunk walking, sizes checked against
// the stream, recomputed rates, positions.
#include <gtest/gtest.h>

#include <vector>

#include "modules/sound/WavRead.h"
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/WavWriter.h"

namespace {

using Qor::CWavRead;
using Qor::WaveFormat;
using QorTest::WavWriter;

struct Opened {
  Qor::IDataStream* stream;
  CWavRead* reader;
  bool ok;
  Opened(const std::vector<uint8_t>& bytes) : stream(QorTest::MemoryStream(bytes)), reader(new CWavRead()) {
    ok = reader->Open(stream);
  }
  ~Opened() {
    reader->Release();
    stream->Release();
  }
};

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

TEST(WavRead, OneSecondOf44kStereo16) {
  Opened w(WavWriter(2, 44100, 16).Data(std::vector<uint8_t>(176400, 0)).Bytes());
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.reader->GetLength(), 1000u);
  EXPECT_EQ(w.reader->GetDataSize(), 176400u);
  WaveFormat f{};
  w.reader->GetFormat(&f);
  EXPECT_EQ(f.formatTag, 1);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 44100u);
  EXPECT_EQ(f.avgBytesPerSec, 176400u);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.extraSize, 18);
  std::vector<uint8_t> buffer(200000);
  int32_t got = -1;
  EXPECT_TRUE(w.reader->Read(0, buffer.data(), &got));  // nothing asked, nothing read, not the end
  EXPECT_EQ(got, 0);
  w.reader->SetPosition(500);
  EXPECT_EQ(w.reader->GetPosition(), 500u);
  EXPECT_TRUE(w.reader->Read(200000, buffer.data(), &got));
  EXPECT_EQ(got, 88200);  // what is left from byte 88,200
  EXPECT_FALSE(w.reader->Read(10, buffer.data(), &got));
  EXPECT_EQ(got, 0);
  w.reader->Rewind();
  EXPECT_TRUE(w.reader->Read(88200, buffer.data(), nullptr));
  EXPECT_EQ(w.reader->GetPosition(), 500u);
}

TEST(WavRead, EightBitMonoAndReadContents) {
  const auto data = Ramp(11025);
  Opened w(WavWriter(1, 11025, 8).Data(data).Bytes());
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.reader->GetLength(), 1000u);
  std::vector<uint8_t> out(100);
  int32_t got = 0;
  w.reader->SetPosition(10);  // 110.25 frames: frame 110
  ASSERT_TRUE(w.reader->Read(100, out.data(), &got));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 110, data.begin() + 210), out);
}

TEST(WavRead, WrongBytesPerSecondAndBlockAreRecomputed) {
  Opened w(WavWriter(2, 22050, 16).BytesPerSecond(12345).BlockAlign(7).Data(std::vector<uint8_t>(88200)).Bytes());
  ASSERT_TRUE(w.ok);
  WaveFormat f{};
  w.reader->GetFormat(&f);
  EXPECT_EQ(f.avgBytesPerSec, 88200u);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(w.reader->GetLength(), 1000u);
}

TEST(WavRead, OddChunksAndExtendedFmtAreWalked) {
  const auto data = Ramp(400);
  WavWriter writer(1, 8000, 16);
  writer.ChunkBeforeFmt("JUNK", std::vector<uint8_t>(3, 'x'))  // odd: a pad byte follows
      .FmtExtra({2, 0, 0xAA, 0xBB})
      .ChunkBeforeData("fact", {1, 2, 3, 4, 5})
      .Data(data)
      .ChunkAfterData("LIST", {'I', 'N', 'F', 'O'});
  Opened w(writer.Bytes());
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.reader->GetLength(), 25u);
  std::vector<uint8_t> out(400);
  int32_t got = 0;
  ASSERT_TRUE(w.reader->Read(1000, out.data(), &got));
  EXPECT_EQ(got, 400);
  EXPECT_EQ(out, data);
}

TEST(WavRead, DataInsideAListChunkIsNotTheData) {
  // A LIST chunk whose body holds the four characters "data" and a size, before the real data.
  std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'd', 'a', 't', 'a', 4, 0, 0, 0, 9, 9, 9, 9};
  const auto data = Ramp(64);
  Opened w(WavWriter(1, 8000, 8).ChunkBeforeData("LIST", list).Data(data).Bytes());
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.reader->GetDataSize(), 64u);
  std::vector<uint8_t> out(64);
  ASSERT_TRUE(w.reader->Read(64, out.data(), nullptr));
  EXPECT_EQ(out, data);
  // "fmt " inside another chunk is no format either.
  std::vector<uint8_t> fake = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0};
  Opened w2(WavWriter(1, 8000, 8).WithoutFmt().ChunkBeforeFmt("LIST", fake).Data(data).Bytes());
  EXPECT_FALSE(w2.ok);
}

// Files as old writers made them, which the walk over the chunks must not refuse.
TEST(WavRead, WhatOldWritersMadeOpens) {
  const auto data = Ramp(64);
  // An INFO list of 15 bytes and a fact chunk of 5, neither followed by its pad byte.
  const std::vector<uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};
  // An odd list that holds the characters "data" and a size, without its pad byte.
  const std::vector<uint8_t> holding = {'I', 'N', 'F', 'O', 'd', 'a', 't', 'a', 4, 0, 0, 0, 9, 9, 9, 9, 7};
  struct Case {
    const char* name;
    WavWriter writer;
  };
  const Case cases[] = {
      {"odd LIST without pad", WavWriter(1, 8000, 8).ChunkBeforeData("LIST", info).Data(data).WithoutPadBytes()},
      {"odd fact without pad", WavWriter(1, 8000, 8).ChunkBeforeData("fact", {1, 2, 3, 4, 5}).Data(data).WithoutPadBytes()},
      {"odd chunk before fmt without pad",
       WavWriter(1, 8000, 8).ChunkBeforeFmt("JUNK", {0, 0, 0}).Data(data).WithoutPadBytes()},
      {"odd LIST holding \"data\" without pad",
       WavWriter(1, 8000, 8).ChunkBeforeData("LIST", holding).Data(data).WithoutPadBytes()},
      {"fmt size past the end", WavWriter(1, 8000, 8).FmtSizeField(1000000).Data(data)},
      {"fmt size past the end, a list between",
       WavWriter(1, 8000, 8).FmtSizeField(0xFFFFFFF0u).ChunkBeforeData("LIST", info).Data(data)},
  };
  for (const Case& c : cases) {
    Opened w(c.writer.Bytes());
    ASSERT_TRUE(w.ok) << c.name;
    EXPECT_EQ(w.reader->GetDataSize(), 64u) << c.name;
    EXPECT_EQ(w.reader->GetLength(), 8u) << c.name;
    std::vector<uint8_t> out(64);
    ASSERT_TRUE(w.reader->Read(64, out.data(), nullptr)) << c.name;
    EXPECT_EQ(out, data) << c.name;
  }
}

// Where the walk loses the chunks, the search reads blocks of 4 KiB from there. A "fmt " size past
// the end loses them at its body (byte 20), so the first block ends at byte 4116: a "data" chunk
// whose name, or whose size, lies across that edge is found and read all the same.
TEST(WavRead, TheSearchFindsAChunkAcrossTheEdgeOfItsBlocks) {
  const auto data = Ramp(64);
  for (uint32_t at = 4104; at <= 4120; ++at) {  // where the "data" chunk begins
    SCOPED_TRACE(at);
    WavWriter writer(1, 8000, 8);
    // Before the filler's body: the RIFF header (12), "fmt " (8 + 16) and the filler's header (8).
    writer.FmtSizeField(1000000).ChunkBeforeData("JUNK", std::vector<uint8_t>(at - 44, 0)).Data(data).WithoutPadBytes();
    ASSERT_EQ(writer.DataStart(), at + 8);
    Opened w(writer.Bytes());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.reader->GetDataSize(), 64u);
    std::vector<uint8_t> out(64);
    ASSERT_TRUE(w.reader->Read(64, out.data(), nullptr));
    EXPECT_EQ(out, data);
  }
}

TEST(WavRead, TruncatedDataIsCutToTheWholeFramesThatExist) {
  auto bytes = WavWriter(2, 44100, 16).Data(Ramp(1000)).DataSizeField(176400).Bytes();
  bytes.resize(bytes.size() - 2);  // 998 bytes: 249 whole frames and a half
  Opened w(bytes);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.reader->GetDataSize(), 996u);
  std::vector<uint8_t> out(2000);
  int32_t got = 0;
  ASSERT_TRUE(w.reader->Read(2000, out.data(), &got));
  EXPECT_EQ(got, 996);
}

TEST(WavRead, RefusesWhatItCannotPlay) {
  const auto data = Ramp(100);
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 16).FormatTag(3).Data(data).Bytes()).ok);      // float
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 16).FormatTag(0x55).Data(data).Bytes()).ok);   // MP3 in WAVE
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 12).Data(data).Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(6, 44100, 16).Data(data).Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(0, 44100, 16).Data(data).Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(2, 50, 16).Data(data).Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 16).WithoutData().Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 16).WithoutFmt().Data(data).Bytes()).ok);
  EXPECT_FALSE(Opened(WavWriter(2, 44100, 16).Data({}).Bytes()).ok);  // a data chunk of size 0
  auto noRiff = WavWriter(1, 8000, 8).Data(data).Bytes();
  noRiff[0] = 'X';
  EXPECT_FALSE(Opened(noRiff).ok);
  auto noWave = WavWriter(1, 8000, 8).Data(data).Bytes();
  noWave[8] = 'X';
  EXPECT_FALSE(Opened(noWave).ok);
  // A "fmt " chunk cut short by the end of the file.
  auto shortFmt = WavWriter(1, 8000, 8).WithoutData().Bytes();
  shortFmt.resize(12 + 8 + 10);
  EXPECT_FALSE(Opened(shortFmt).ok);
  EXPECT_FALSE(Opened(std::vector<uint8_t>{'R', 'I', 'F', 'F'}).ok);
}

TEST(WavRead, OpenAndCloseRules) {
  Opened w(WavWriter(1, 8000, 8).Data(Ramp(80)).Bytes());
  ASSERT_TRUE(w.ok);
  EXPECT_FALSE(w.reader->Open(w.stream));  // already open
  EXPECT_FALSE(w.reader->Open(nullptr));
  w.reader->Close();
  EXPECT_EQ(w.reader->GetLength(), 0u);
  EXPECT_EQ(w.reader->GetPosition(), 0u);
  uint8_t b[4];
  EXPECT_FALSE(w.reader->Read(4, b, nullptr));
  EXPECT_TRUE(w.reader->Open(w.stream));  // a closed reader opens again
}

}  // namespace
