// Data archive speed, each beside its floor:
// - streaming a plain entry in 64 KiB reads, beside reading the same bytes the same way
//   from a plain disk file;
// - opening a zlib entry (read, unscramble, inflate), beside zlib's own inflate of the same
//   data in memory;
// - seeks followed by small reads, from a plain entry and from the disk file;
// - mounting an index of 10,000 entries.
// Throughput is reported as megabytes of content a second.
#include <benchmark/benchmark.h>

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

void DiskFileSeekAndRead(benchmark::State& state) {
  std::string native = GetFixture().folder.PathOf("disk.bin");
  auto offsets = SeekOffsets();
  uint8_t buffer[kSmallRead];
  Qor::Platform::CDiskFile file;
  if (!file.Open(native)) state.SkipWithError("no file");
  for (auto _ : state) {
    for (uint32_t offset : offsets) {
      file.Seek(offset);
      file.Read(buffer, kSmallRead);
      benchmark::DoNotOptimize(buffer);
    }
  }
  SetBytes(state, size_t {kSeeks} * kSmallRead);
}
BENCHMARK(DiskFileSeekAndRead)->Unit(benchmark::kMillisecond);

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
  // The best of the repetitions of each is compared.
  BenchSupport::BestTimes best(BenchSupport::BestTimes::Clock::Real);
  if (!BenchSupport::RunBest(argc, argv, best, nullptr)) return 1;

  // Each archive load beside its floor: the floor's time over the archive's (1 is the floor's
  // speed, below 1 slower).
  struct Pair {
    const char* load;
    const char* ours;
    const char* floor;
  };
  const Pair pairs[] = {{"plain entry, 64 KiB reads", "ArchivePlainSequential", "DiskFileSequential"},
                        {"zlib entry, open", "ArchiveZlibOpen", "ZlibInflateFloor"},
                        {"plain entry, seek + 256 B", "ArchivePlainSeekAndRead", "DiskFileSeekAndRead"}};
  std::printf("\n%-28s %12s %12s %16s\n", "load (best run)", "archive ms", "floor ms", "speed of floor");
  for (const Pair& pair : pairs) {
    const auto ours = best.times.find(pair.ours);
    const auto floor = best.times.find(pair.floor);
    if (ours == best.times.end() || floor == best.times.end() || ours->second <= 0) continue;
    std::printf("%-28s %12.3f %12.3f %16.2f\n", pair.load, ours->second, floor->second, floor->second / ours->second);
  }
  return 0;
}
