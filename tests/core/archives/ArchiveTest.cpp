#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/Core/Archive.h"
#include "game/Core/ArchiveIndex.h"
#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/GDebug.h"
#include "game/Core/PellArcPlugin.h"
#include "game/Core/Unscramble.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ArchivePacker.h"
#include "tests/support/LogLines.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

using namespace Qor;
using QorTest::ArchivePacker;
using QorTest::PatternBytes;

namespace {

// "ファイルが読めない:" (cannot read the file)
const std::string kCannotRead = "\x83t\x83@\x83""C\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xC8\x82\xA2:";

class ArchiveTest : public QorTest::ProcessFixture {
protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    Platform::SetGameRoot(folder.Path());
  }

  // Writes an archive into "Packages" and mounts it.
  bool Mount(const std::string& file, const ArchivePacker& packer) {
    folder.WriteFile("Packages/" + file, packer.Build());
    return MountArchive(MakePath(FolderKind::Packages, file));
  }

  std::vector<uint8_t> ReadWhole(const std::string& name) {
    CFile file;
    if (!file.Open(name)) return {};
    const uint8_t* data = file.GetData();
    return std::vector<uint8_t>(data, data + file.GetSize());
  }

  std::string Log() { return folder.ReadFile("System.txt"); }

  QorTest::TempGameFolder folder;
};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(ArchiveCrc, IsCrc32Bzip2) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32Bzip2(reinterpret_cast<const uint8_t*>(check), 9), 0xFC891918u);
  EXPECT_EQ(QorTest::Crc32Bzip2Reference(reinterpret_cast<const uint8_t*>(check), 9), 0xFC891918u);
  auto bytes = PatternBytes(1000);
  EXPECT_EQ(Crc32Bzip2(bytes.data(), bytes.size()), QorTest::Crc32Bzip2Reference(bytes.data(), bytes.size()));
}

TEST_F(ArchiveTest, PlainEntriesStreamThroughBlocks) {
  auto content = PatternBytes(70000);
  ArchivePacker packer;
  packer.Add("Data\\Big.bin", content);
  packer.Add("data\\odd.bin", PatternBytes(4099, 7));
  packer.Add("data\\three.wav", "xyz");
  ASSERT_TRUE(Mount("a.dat", packer));
  EXPECT_EQ(GetDataRoot(), folder.Path());  // the first mount sets an empty data root

  CFile file;
  ASSERT_TRUE(file.Open("data/big.bin"));
  EXPECT_EQ(file.GetMode(), CFile::ModeArchive);
  EXPECT_EQ(file.GetSize(), 70000u);
  std::vector<uint8_t> got;
  uint8_t piece[1000];
  while (unsigned n = file.Read(piece, sizeof piece)) got.insert(got.end(), piece, piece + n);
  EXPECT_EQ(got, content);
  EXPECT_TRUE(file.IsEOF());

  for (unsigned at : {65537u, 65535u, 3u, 69999u, 0u}) {
    file.Seek(at);
    uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u) << at;
    EXPECT_EQ(byte, content[at]) << at;
    EXPECT_EQ(file.GetPosition(), at + 1);
  }
  // Reads across the block boundary after seeks inside and outside the current block.
  uint8_t span[2000];
  for (unsigned at : {65530u, 10u, 65000u, 66000u, 65990u, 65536u, 63000u}) {
    file.Seek(at);
    EXPECT_EQ(file.Read(span, 2000), 2000u) << at;
    EXPECT_EQ(std::memcmp(span, content.data() + at, 2000), 0) << at;
  }
  // Past the end: nothing can be read there.
  file.Seek(70003);
  EXPECT_EQ(file.GetPosition(), 70000u);
  EXPECT_EQ(file.Read(span, 1), 0u);
  // A huge size cannot run past the entry.
  file.Seek(69990);
  std::vector<uint8_t> tail(16);
  EXPECT_EQ(file.Read(tail.data(), 0xFFFFFFFFu), 10u);
  // The whole entry in memory.
  const uint8_t* data = file.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 70000), content);
  EXPECT_TRUE(file.IsEOF());

  // Lengths that are not a multiple of 4 end with the low bytes of their key word.
  EXPECT_EQ(ReadWhole("DATA\\ODD.BIN"), PatternBytes(4099, 7));
  EXPECT_EQ(Text(ReadWhole("data\\three.wav")), "xyz");
  CFile odd;
  ASSERT_TRUE(odd.Open("data\\odd.bin"));
  odd.Seek(5000);  // past the end: clamped into the last word, nothing read there
  EXPECT_EQ(odd.GetPosition(), 4099u);
  odd.Seek(4097);
  uint16_t last = 0;
  EXPECT_TRUE(odd.ReadWord(last));
  EXPECT_EQ(last, PatternBytes(4099, 7)[4097] | PatternBytes(4099, 7)[4098] << 8);
}

// Reads of whole blocks go straight into the caller's buffer; the window then holds nothing of
// them, and seeks or small reads after them still see the entry's bytes.
TEST_F(ArchiveTest, LargeReadsAndSeeksAroundWholeBlocks) {
  auto content = PatternBytes(300001, 3);
  ArchivePacker packer;
  packer.Add("data\\large.bin", content);
  ASSERT_TRUE(Mount("a.dat", packer));
  CFile file;
  ASSERT_TRUE(file.Open("data\\large.bin"));
  std::vector<uint8_t> buffer(content.size() + 16);
  struct Step {
    unsigned seek;
    unsigned size;
  };
  // Aligned and unaligned starts; sizes below, at and above whole blocks; a seek back into the
  // block just read straight through; reads that end at the entry's end; a large read that starts
  // inside the window a smaller one filled (a seek there only moves in the window).
  const Step steps[] = {{0, 65536 * 2 + 5}, {3, 65536},  {65536 + 7, 65536 * 3}, {70000, 100}, {131072, 65536},
                        {131100, 10},       {0, 400000}, {250000, 65536},        {201, 5000},  {5202, 200000}};
  for (const Step& step : steps) {
    file.Seek(step.seek);
    const unsigned expected = std::min<unsigned>(step.size, static_cast<unsigned>(content.size()) - step.seek);
    ASSERT_EQ(file.Read(buffer.data(), step.size), expected) << step.seek;
    EXPECT_EQ(std::memcmp(buffer.data(), content.data() + step.seek, expected), 0) << step.seek;
    EXPECT_EQ(file.GetPosition(), step.seek + expected) << step.seek;
  }
  // Sequential reads of whole blocks after a small one.
  file.Seek(0);
  std::vector<uint8_t> got(content.size());
  ASSERT_EQ(file.Read(got.data(), 10), 10u);
  unsigned at = 10;
  while (unsigned n = file.Read(got.data() + at, 65536 * 2)) at += n;
  EXPECT_EQ(at, content.size());
  EXPECT_EQ(got, content);
}

// Every form of unscrambling this processor runs gives what combining byte by byte gives, for any
// memory alignment, key phase and length (bytes before a 64-byte boundary, whole key rounds, a
// tail), and touches nothing around the bytes.
TEST(Unscramble, EveryFormMatchesByteByByte) {
  uint8_t key[128];
  for (int i = 0; i < 128; ++i) key[i] = static_cast<uint8_t>(i % 64 * 37 + 11);
  const auto data = PatternBytes(1200, 9);
  struct Case {
    size_t shift;  // from a 64-byte boundary
    size_t count;
    size_t phase;
  };
  const Case cases[] = {{0, 0, 0},   {0, 1024, 0}, {1, 1000, 5}, {17, 63, 63},  {48, 1100, 33},
                        {63, 64, 1}, {5, 129, 60}, {0, 130, 4},  {3, 1030, 70}, {60, 257, 9}};
  for (UnscrambleForm form : {UnscrambleForm::Portable, UnscrambleForm::Avx2, UnscrambleForm::Avx512}) {
    if (!CanUnscrambleWith(form)) continue;
    for (const Case& c : cases) {
      alignas(64) uint8_t buffer[1280];
      std::memset(buffer, 0xA5, sizeof buffer);
      std::memcpy(buffer + c.shift, data.data(), c.count);
      UnscrambleWith(form, buffer + c.shift, c.count, key, c.phase);
      for (size_t j = 0; j < sizeof buffer; ++j) {
        const bool inside = j >= c.shift && j < c.shift + c.count;
        const uint8_t expected = inside ? data[j - c.shift] ^ key[(c.phase + j - c.shift) % 64] : 0xA5;
        ASSERT_EQ(buffer[j], expected) << static_cast<int>(form) << " shift " << c.shift << " count " << c.count
                                       << " phase " << c.phase << " at " << j;
      }
    }
  }
}

TEST_F(ArchiveTest, CompressedEntriesAreInflatedAndCached) {
  auto content = PatternBytes(100000, 3);
  content.insert(content.end(), 50000, 'z');
  ArchivePacker packer;
  packer.Add("Map\\Map001.map", content, true);
  packer.Add("empty.csv", "", true);
  packer.Add("tables\\t.bmp", "not cached", true);
  ASSERT_TRUE(Mount("c.dat", packer));

  CFile file;
  ASSERT_TRUE(file.Open("map\\map001.MAP"));
  EXPECT_EQ(file.GetMode(), CFile::ModeMemory);
  EXPECT_EQ(file.GetSize(), content.size());
  EXPECT_EQ(std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetSize()), content);
  // Cached under the absolute path of the name that was opened.
  auto keys = CFileCache::Get().GetKeys();
  std::string absolute = "map\\map001.MAP";
  MakeAbsolutePath(absolute);
  EXPECT_EQ(keys, std::vector<std::string> {absolute});
  CFile again;
  ASSERT_TRUE(again.Open(folder.Path() + "map\\map001.MAP"));
  EXPECT_EQ(again.GetData(), file.GetData());

  CFile empty;
  ASSERT_TRUE(empty.Open("empty.csv"));
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_TRUE(empty.IsEOF());
  EXPECT_EQ(Text(ReadWhole("tables/t.bmp")), "not cached");
  EXPECT_EQ(CFileCache::Get().GetKeys().size(), 2u);
}

TEST_F(ArchiveTest, NamesMatchInAnyCaseAndByTheirAbsolutePath) {
  ArchivePacker packer;
  packer.Add("Img\\A.PNG", "archived");
  ASSERT_TRUE(Mount("n.dat", packer));
  for (const std::string& name : std::vector<std::string> {"img/a.png", "IMG\\a.png", folder.Path() + "img\\A.png",
                                                             MakePath(FolderKind::Image, "a.PNG")}) {
    EXPECT_EQ(Text(ReadWhole(name)), "archived") << name;
    EXPECT_TRUE(CFile::Exists(name)) << name;
  }
}

TEST_F(ArchiveTest, LaterArchivesWinAndTheDiskComesLast) {
  folder.WriteFile("img/a.png", "disk");
  folder.WriteFile("img/b.png", "disk b");
  // Before any mount, the disk answers.
  EXPECT_EQ(Text(ReadWhole("img\\a.png")), "disk");
  CFileCache::Get().Reset();
  ArchivePacker first;
  first.Add("img\\a.png", "first");
  first.Add("img\\c.png", "only first");
  ArchivePacker second;
  second.Add("IMG\\A.png", "second", true);
  ASSERT_TRUE(Mount("1.dat", first));
  ASSERT_TRUE(Mount("2.dat", second));
  EXPECT_EQ(Text(ReadWhole("img\\a.png")), "second");
  EXPECT_EQ(Text(ReadWhole("img\\c.png")), "only first");
  EXPECT_EQ(Text(ReadWhole("img\\b.png")), "disk b");
}

TEST_F(ArchiveTest, DamagedIndexesAddNothing) {
  CGDebug log(folder.Path());
  folder.WriteFile("x.png", "disk");
  ArchivePacker good;
  good.Add("x.png", "archived");

  ArchivePacker badCrc = good;
  badCrc.badCrc = true;
  ArchivePacker small = good;
  small.indexSizeOverride = 4;
  ArchivePacker huge = good;
  huge.indexSizeOverride = 0x7FFFFFF0;
  ArchivePacker pastEnd = good;
  pastEnd.trailingRecordBytes = {'y', 0, 1, 2, 3, 4, 5, 6, 7};  // a name and 8 of its 17 bytes
  ArchivePacker noNul = good;
  noNul.trailingRecordBytes = {'y', 'y', 'y'};
  int damaged = 0;
  for (const auto* packer : {&badCrc, &small, &huge, &pastEnd, &noNul}) {
    // Each under a name of its own: the log writes a repeated line only once.
    EXPECT_FALSE(Mount("bad" + std::to_string(damaged++) + ".dat", *packer));
    EXPECT_EQ(Text(ReadWhole("x.png")), "disk");
    CFileCache::Get().Reset();
  }
  EXPECT_TRUE(AreArchivesEnabled());
  // A missing archive and an empty file.
  EXPECT_FALSE(MountArchive(MakePath(FolderKind::Packages, "missing.dat")));
  folder.WriteFile("Packages/empty.dat", "");
  EXPECT_FALSE(MountArchive(MakePath(FolderKind::Packages, "empty.dat")));
  std::string text = Log();
  size_t lines = 0;
  for (size_t at = text.find("Damaged data archive: "); at != std::string::npos;
       at = text.find("Damaged data archive: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 6u);  // every damaged archive, but not the missing one

  // An index of exactly 8 bytes mounts without entries.
  ArchivePacker none;
  EXPECT_TRUE(Mount("none.dat", none));
  EXPECT_EQ(none.Build().size(), 8u);
  EXPECT_EQ(Text(ReadWhole("x.png")), "disk");
}

TEST_F(ArchiveTest, ImplausibleEntriesAreDroppedBeforeAnythingIsAllocated) {
  CGDebug log(folder.Path());
  ArchivePacker packer;
  packer.Add("huge_inflate.csv", "abc", true).uncompressedSize = 0xFFFFFFFFu;
  packer.Add("huge_stored.bin", "abc").storedSize = 0xFFFFFF00u;
  packer.Add("far.bin", "abc").offset = 0xFFFFFFF0u;
  packer.Add("fine.bin", "fine");
  ASSERT_TRUE(Mount("h.dat", packer));
  EXPECT_FALSE(FindArchiveEntry("huge_inflate.csv"));
  EXPECT_FALSE(FindArchiveEntry("huge_stored.bin"));
  EXPECT_FALSE(FindArchiveEntry("far.bin"));
  EXPECT_EQ(Text(ReadWhole("fine.bin")), "fine");
  CFile file;
  EXPECT_FALSE(file.Open("huge_inflate.csv"));
  std::string text = Log();
  EXPECT_NE(text.find("Damaged archive entry skipped: huge_inflate.csv\n"), std::string::npos);
  EXPECT_NE(text.find("Damaged archive entry skipped: far.bin\n"), std::string::npos);
}

TEST_F(ArchiveTest, InflatedEntriesGrowWithTheirDataNotWithTheirClaim) {
  // Several megabytes that inflate block by block past the first reservation...
  auto big = PatternBytes(1 << 20, 5);
  for (int i = 0; i < 2; ++i) big.insert(big.end(), big.begin(), big.end());
  // ...and an entry whose stored bytes could give a gigabyte but give three bytes.
  std::vector<uint8_t> stored(compressBound(3));
  uLongf length = stored.size();
  ASSERT_EQ(compress(stored.data(), &length, reinterpret_cast<const Bytef*>("abc"), 3), Z_OK);
  stored.resize(length);
  const auto padding = PatternBytes(1 << 20, 9);
  stored.insert(stored.end(), padding.begin(), padding.end());
  ArchivePacker packer;
  packer.Add("big.bin", big, true);
  auto& claim = packer.Add("claim.bin", "abc", true);
  claim.storedBytes = stored;
  claim.uncompressedSize = 60u << 20;
  // Above the streaming size the claim is only ever read piece by piece.
  auto& streamed = packer.Add("streamed.bin", "abc", true);
  streamed.storedBytes = stored;
  streamed.uncompressedSize = 1000u << 20;
  ASSERT_TRUE(Mount("g.dat", packer));
  CFile file;
  ASSERT_TRUE(file.Open("big.bin"));
  ASSERT_EQ(file.GetSize(), big.size());
  EXPECT_TRUE(std::equal(big.begin(), big.end(), file.GetData()));
  ASSERT_TRUE(FindArchiveEntry("claim.bin"));  // plausible by its stored size
  CFile claimed;
  EXPECT_FALSE(claimed.Open("claim.bin"));
  CFile stream;
  ASSERT_TRUE(stream.Open("streamed.bin"));
  std::vector<uint8_t> piece(1000);
  EXPECT_EQ(stream.Read(piece.data(), 1000), 3u);
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_EQ(stream.GetData(), nullptr);  // more than is ever given whole
}

TEST_F(ArchiveTest, LargeCompressedEntriesAreInflatedAsTheyAreRead) {
  // Above the streaming size an entry is never held whole unless asked for: reads inflate
  // onwards, a seek back inflates again from the start.
  std::vector<uint8_t> content(CFile::kStreamInflateAbove + 70000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>((i * 7) ^ (i >> 12));
  ArchivePacker packer;
  packer.Add("movie.dat", content, true);
  ASSERT_TRUE(Mount("s.dat", packer));

  CFile file;
  ASSERT_TRUE(file.Open("movie.dat"));
  EXPECT_EQ(file.GetMode(), CFile::ModeInflate);
  EXPECT_EQ(file.GetSize(), content.size());
  std::vector<uint8_t> piece(100000);
  ASSERT_EQ(file.Read(piece.data(), 100000), 100000u);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), content.begin()));
  file.Seek(CFile::kStreamInflateAbove);
  ASSERT_EQ(file.Read(piece.data(), 100000), 70000u);
  EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 70000, content.end() - 70000));
  EXPECT_TRUE(file.IsEOF());
  file.Seek(5);
  EXPECT_EQ(file.GetPosition(), 5u);
  uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(byte));
  EXPECT_EQ(byte, content[5]);
  // Asked for whole, it is inflated once more and read from memory from then on.
  const uint8_t* whole = file.GetData();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(file.GetMode(), CFile::ModeMemory);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), whole));
  EXPECT_TRUE(CFileCache::Get().GetKeys().empty());
}

TEST_F(ArchiveTest, DamagedCompressedDataFailsAndIsNeverCached) {
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  ArchivePacker packer;
  auto& broken = packer.Add("Broken.csv", "hello hello hello hello", true);
  broken.storedBytes = std::vector<uint8_t> {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02};
  packer.Add("short.csv", "hello hello hello hello", true).uncompressedSize = 10;  // content longer than declared
  packer.Add("long.csv", "hello", true).uncompressedSize = 50;                    // content shorter than declared
  ASSERT_TRUE(Mount("z.dat", packer));
  for (const char* name : {"broken.csv", "short.csv", "long.csv"}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      CFile file;
      EXPECT_FALSE(file.Open(name)) << name;
      EXPECT_EQ(file.GetMode(), CFile::ModeClosed);
    }
  }
  EXPECT_TRUE(CFileCache::Get().GetKeys().empty());
  // Every attempt is logged: the second of each as a count when the log closes.
  log.reset();
  EXPECT_EQ(Log(), kCannotRead + "broken.csv\n" + kCannotRead + "short.csv\n" + kCannotRead + "long.csv\n" +
                       QorTest::RepeatCountLine(kCannotRead + "broken.csv", 1) +
                       QorTest::RepeatCountLine(kCannotRead + "short.csv", 1) +
                       QorTest::RepeatCountLine(kCannotRead + "long.csv", 1));
}

TEST_F(ArchiveTest, AnArchiveThatChangedAfterMountingFailsLikeAMissingFile) {
  std::optional<CGDebug> log;
  log.emplace(folder.Path());
  ArchivePacker packer;
  packer.Add("Img\\Gone.png", PatternBytes(5000));
  ASSERT_TRUE(Mount("g.dat", packer));
  auto bytes = packer.Build();
  bytes.resize(bytes.size() - 100);
  folder.WriteFile("Packages/g.dat", bytes);  // truncated behind our back
  CFile file;
  EXPECT_FALSE(file.Open("img\\gone.png"));
  std::remove(folder.PathOf("Packages/g.dat").c_str());
  Platform::FlushDirectoryCache();
  EXPECT_FALSE(file.Open("IMG/GONE.png"));
  log.reset();
  EXPECT_EQ(Log(), kCannotRead + "img\\gone.png\n" + QorTest::RepeatCountLine(kCannotRead + "img\\gone.png", 1));
}

TEST_F(ArchiveTest, StreamSeeksFromEachOriginAndReadsWholeElements) {
  auto content = PatternBytes(70001, 5);
  ArchivePacker packer;
  packer.Add("Musics\\song.ogg", content);
  ASSERT_TRUE(Mount("s.dat", packer));

  auto* stream = new CPellArcPlugin();
  EXPECT_EQ(stream->GetRefCount(), 1);
  ASSERT_TRUE(stream->Open(MakePath(FolderKind::Musics, "Song.ogg")));
  EXPECT_EQ(stream->GetSize(), 70001u);

  struct Case {
    int32_t offset, origin;
    uint32_t expected;
  } cases[] = {
      {65537, 0, 65537}, {10, 1, 65547},        {-47, 1, 65500},  {1, 2, 70000},
      {0, 2, 70001},     {80000, 2, 70001},  // past the start wraps above the size: the size
      {-5, 0, 70001},    {100000, 0, 70001}, {-70001, 1, 0},   {4, 7, 0},  // unknown origin: unchanged
  };
  for (const auto& c : cases) {
    stream->Seek(c.offset, c.origin);
    EXPECT_EQ(stream->GetPosition(), c.expected) << c.offset << "/" << c.origin;
  }
  stream->Seek(65536, 0);
  uint8_t byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1, 1), 1u);
  EXPECT_EQ(byte, content[65536]);

  // 70001 bytes are 17500 whole 4-byte elements and one byte of the next.
  stream->Seek(0, 0);
  std::vector<uint8_t> buffer(70004, 0xEE);
  EXPECT_EQ(stream->Read(buffer.data(), 4, 17501), 17500u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 70001), content);
  EXPECT_EQ(buffer[70001], 0xEE);
  EXPECT_TRUE(stream->IsEOF());
  EXPECT_EQ(stream->Read(buffer.data(), 4, 1), 0u);
  stream->Seek(0, 0);
  EXPECT_EQ(stream->Read(buffer.data(), 0, 5), 0u);
  EXPECT_EQ(stream->Read(buffer.data(), 7, 0), 0u);

  EXPECT_EQ(stream->AddRef(), 2);
  EXPECT_EQ(stream->Release(), 1);
  EXPECT_EQ(stream->Release(), 0);  // destroyed
}

TEST_F(ArchiveTest, StreamOverADiskFileAndAClosedFile) {
  folder.WriteFile("Musics/Bgm.WAV", "RIFF....WAVE");
  auto* stream = new CPellArcPlugin();
  EXPECT_TRUE(stream->IsEOF());
  stream->Seek(3, 0);
  EXPECT_EQ(stream->GetPosition(), 0u);
  ASSERT_TRUE(stream->Open("musics\\bgm.wav"));
  EXPECT_EQ(stream->GetFile().GetMode(), CFile::ModeDisk);
  stream->Seek(4, 2);
  char tail[8] = {};
  EXPECT_EQ(stream->Read(tail, 2, 3), 2u);
  EXPECT_EQ(std::string(tail, 4), "WAVE");
  stream->Release();
}
