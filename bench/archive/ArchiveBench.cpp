// Data archive speed, each beside its floor:
// - streaming a plain entry in 64 KiB reads, beside reading the same bytes the same way
//   from a plain disk file;
// - opening a zlib entry (read, unscramble, inflate), beside zlib's own inflate of the same
//   data in memory;
// - seeks followed by small reads from a plain entry, beside one pread each of the same bytes
//   from the disk file;
// - mounting an index of 10,000 entries.
// Throughput is reported as megabytes of content a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BestTimes.h"
#include "game/Core/Archive.h"
#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "platform/files/DiskFile.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ArchivePacker.h"
#include "tests/support/TempGameFolder.h"

namespace {

constexpr size_t kContentSize = 16 << 20;
constexpr unsigned kChunk = 64 << 10;
constexpr unsigned kSmallRead = 256;
constexpr int kSeeks = 1000;

// Content that compresses about as well as game images and tables do.
std::vector<uint8_t> MakeContent() {
  std::vector<uint8_t> content(kContentSize);
  uint32_t seed = 12345;
  for (size_t i = 0; i < content.size(); ++i) {
    if (i % 64 == 0) seed = seed * 1664525u + 1013904223u;
    content[i] = static_cast<uint8_t>((seed >> ((i % 4) * 8)) & 0x3F);
  }
  return content;
}

struct Fixture {
  Fixture() {
    Qor::Platform::SetGameRoot(folder.Path());
    Qor::SetDataRoot(folder.Path());
    content = MakeContent();
    QorTest::ArchivePacker packer;
    packer.Add("Data\\plain.bin", content);
    packer.Add("Data\\packed.bin", content, true);
    folder.WriteFile("Packages/bench.dat", packer.Build());
    folder.WriteFile("disk.bin", content);
    Qor::MountArchive(Qor::MakePath(Qor::FolderKind::Packages, "bench.dat"));
    // zlib's own data for the floor.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    compressed.resize(size);
    compress2(compressed.data(), &size, content.data(), static_cast<uLong>(content.size()), Z_BEST_COMPRESSION);
    compressed.resize(size);
    // Compressed entries are inflated on every open, never served from the cache.
    Qor::CFile::SetCacheLimit(0);
  }

  QorTest::TempGameFolder folder;
  std::vector<uint8_t> content;
  std::vector<uint8_t> compressed;
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

void SetBytes(benchmark::State& state, size_t perIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

void ArchivePlainSequential(benchmark::State& state) {
  GetFixture();
  std::vector<uint8_t> buffer(kChunk);
  for (auto _ : state) {
    Qor::CFile file;
    if (!file.Open("data\\plain.bin")) state.SkipWithError("no entry");
    while (file.Read(buffer.data(), kChunk) != 0) benchmark::DoNotOptimize(buffer.data());
  }
  SetBytes(state, kContentSize);
}
BENCHMARK(ArchivePlainSequential)->Unit(benchmark::kMillisecond);

void DiskFileSequential(benchmark::State& state) {
  std::string native = GetFixture().folder.PathOf("disk.bin");
  std::vector<uint8_t> buffer(kChunk);
  for (auto _ : state) {
    Qor::Platform::CDiskFile file;
    if (!file.Open(native)) state.SkipWithError("no file");
    while (file.Read(buffer.data(), kChunk) != 0) benchmark::DoNotOptimize(buffer.data());
  }
  SetBytes(state, kContentSize);
}
BENCHMARK(DiskFileSequential)->Unit(benchmark::kMillisecond);

void ArchiveZlibOpen(benchmark::State& state) {
  GetFixture();
  for (auto _ : state) {
    Qor::CFile file;
    if (!file.Open("data\\packed.bin")) state.SkipWithError("no entry");
    benchmark::DoNotOptimize(file.GetData());
  }
  SetBytes(state, kContentSize);
}
BENCHMARK(ArchiveZlibOpen)->Unit(benchmark::kMillisecond);

void ZlibInflateFloor(benchmark::State& state) {
  const Fixture& fixture = GetFixture();
  std::vector<uint8_t> out(kContentSize);
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, fixture.compressed.data(), static_cast<uLong>(fixture.compressed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, kContentSize);
}
BENCHMARK(ZlibInflateFloor)->Unit(benchmark::kMillisecond);

// A fixed walk of offsets over the content.
std::vector<uint32_t> SeekOffsets() {
  std::vector<uint32_t> offsets;
  uint32_t seed = 777;
  for (int i = 0; i < kSeeks; ++i) {
    seed = seed * 1664525u + 1013904223u;
    offsets.push_back(seed % (kContentSize - kSmallRead));
  }
  return offsets;
}

void ArchivePlainSeekAndRead(benchmark::State& state) {
  GetFixture();
  auto offsets = SeekOffsets();
  uint8_t buffer[kSmallRead];
  Qor::CFile file;
  if (!file.Open("data\\plain.bin")) state.SkipWithError("no entry");
  for (auto _ : state) {
    for (uint32_t offset : offsets) {
      file.Seek(offset);
      file.Read(buffer, kSmallRead);
      benchmark::DoNotOptimize(buffer);
    }
  }
  SetBytes(state, size_t {kSeeks} * kSmallRead);
}
BENCHMARK(ArchivePlainSeekAndRead)->Unit(benchmark::kMillisecond);

// The floor of the seeks: one pread of the same bytes from the disk file, as the archive makes
// one positioned read per small read after a seek (it leaves out the archive's unscrambling and
// its bounds and position keeping).
void DiskFilePreadAt(benchmark::State& state) {
  std::string native = GetFixture().folder.PathOf("disk.bin");
  auto offsets = SeekOffsets();
  uint8_t buffer[kSmallRead];
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("no file");
    return;
  }
  bool whole = true;
  for (auto _ : state) {
    for (uint32_t offset : offsets) {
      whole &= ::pread(fd, buffer, kSmallRead, static_cast<off_t>(offset)) == static_cast<ssize_t>(kSmallRead);
      benchmark::DoNotOptimize(buffer);
    }
  }
  ::close(fd);
  if (!whole) state.SkipWithError("short read");
  SetBytes(state, size_t {kSeeks} * kSmallRead);
}
BENCHMARK(DiskFilePreadAt)->Unit(benchmark::kMillisecond);

void MountTenThousandEntries(benchmark::State& state) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  QorTest::ArchivePacker packer;
  for (int i = 0; i < 10000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "Data\\Map\\File%05d.map", i);
    packer.Add(name, std::string(16, static_cast<char>('a' + i % 26)));
  }
  folder.WriteFile("Packages/index.dat", packer.Build());
  std::string path = Qor::MakePath(Qor::FolderKind::Packages, "index.dat");
  for (auto _ : state) {
    Qor::ResetArchives();
    if (!Qor::MountArchive(path)) state.SkipWithError("mount failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
  Qor::ResetArchives();
  Qor::Platform::SetGameRoot(GetFixture().folder.Path());
  Qor::MountArchive(Qor::MakePath(Qor::FolderKind::Packages, "bench.dat"));
}
BENCHMARK(MountTenThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The best of the repetitions of each is compared, in CPU time (user and system): every load
  // runs on this one thread from the page cache, and on a shared machine the time a thread waits
  // for a core would swamp a system call's few microseconds.
  BenchSupport::BestTimes best(BenchSupport::BestTimes::Clock::Cpu);
  if (!BenchSupport::RunBest(argc, argv, best, nullptr)) return 1;

  // Each archive load beside its floor: the archive's time over the floor's (1 is the floor's
  // speed, above 1 slower), and what the floor leaves out.
  struct Pair {
    const char* load;
    const char* ours;
    const char* floor;
    const char* leftOut;
  };
  const Pair pairs[] = {
      {"plain entry, 64 KiB reads", "ArchivePlainSequential", "DiskFileSequential", "the unscrambling"},
      {"zlib entry, open", "ArchiveZlibOpen", "ZlibInflateFloor", "reading and unscrambling the entry"},
      {"plain entry, seek + 256 B", "ArchivePlainSeekAndRead", "DiskFilePreadAt",
       "the unscrambling, the entry's bounds and position"}};
  std::printf("\n%-28s %11s %10s %14s  %s\n", "load (best run, CPU)", "archive ms", "floor ms", "archive/floor",
              "the floor leaves out");
  for (const Pair& pair : pairs) {
    const auto ours = best.times.find(pair.ours);
    const auto floor = best.times.find(pair.floor);
    if (ours == best.times.end() || floor == best.times.end() || floor->second <= 0) continue;
    std::printf("%-28s %11.3f %10.3f %14.2f  %s\n", pair.load, ours->second, floor->second,
                ours->second / floor->second, pair.leftOut);
  }
  return 0;
}
