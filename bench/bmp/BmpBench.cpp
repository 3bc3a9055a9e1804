// BMP decoding speed: a 640x480 picture (the game's screen size) at 24 and 8 bits, into both
// pixel formats, reported as source megabytes a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "modules/std/StdFileStream.h"
#include "modules/std/StdGraphicsLoader.h"
#include "tests/support/BmpWriter.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Builds the 640x480 test file: 8-bit images get a 256-entry palette whose entry i is i * 0x010203
// (entry 2 is 0x020406), and each pixel comes from a linear congruential seed.
std::vector<uint8_t> MakeImage(uint16_t bits) {
  QorTest::BmpWriter writer(kWidth, kHeight, bits);
  if (bits == 8) {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010203u);
    writer.Palette(palette);
  }
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // For 8 bits the top byte of the seed (0 to 255) picks a palette entry; otherwise seed >> 8
      // supplies a 24-bit colour.
      writer.Pixel(x, static_cast<uint32_t>(y), bits == 8 ? (seed >> 24) : (seed >> 8));
    }
  return writer.Bytes();
}

void DecodeBmp(benchmark::State& state) {
  const auto bits = static_cast<uint16_t>(state.range(0));
  const auto format = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> file = MakeImage(bits);
  // Four bytes a pixel for A8R8G8B8 and two for the other format, so a row is 2560 or 1280 bytes.
  const int32_t pitch = static_cast<int32_t>(kWidth * (format == Qor::IMAGE_FORMAT_A8R8G8B8 ? 4 : 2));
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * kHeight);
  for (auto _ : state) {
    // A fresh stream and loader each iteration put opening the image in the timed work along with
    // decoding.
    auto* stream = new Qor::CStdFileStream();
    auto* loader = new Qor::CStdGraphicsLoader();
    stream->OpenMemory(file.data(), static_cast<uint32_t>(file.size()));
    if (!loader->Open(stream, nullptr)) state.SkipWithError("the image did not open");
    loader->Decode(pixels.data(), pitch, format);
    benchmark::DoNotOptimize(pixels.data());
    loader->Release();
    stream->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

}  // namespace

// Both bit depths cross both output formats, four cases in all.
BENCHMARK(DecodeBmp)
    ->ArgNames({"bits", "format"})
    ->Args({24, Qor::IMAGE_FORMAT_A8R8G8B8})
    ->Args({24, Qor::IMAGE_FORMAT_A4R4G4B4})
    ->Args({8, Qor::IMAGE_FORMAT_A8R8G8B8})
    ->Args({8, Qor::IMAGE_FORMAT_A4R4G4B4});

BENCHMARK_MAIN();
