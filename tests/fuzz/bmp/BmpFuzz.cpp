// Arbitrary bytes as a bitmap file: open it through the graphics loader and decode it into
// each pixel format. The decoder must never read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/std/StdFileStream.h"
#include "modules/std/StdGraphicsLoader.h"

namespace {

// Destinations above this many pixels are not made (the decoder itself allocates nothing that
// large; the destination belongs to the caller).
constexpr uint64_t kMaxPixels = 1u << 18;

void DecodeOnce(const uint8_t* data, size_t size, int32_t format) {
  auto* stream = new Qor::CStdFileStream();
  auto* loader = new Qor::CStdGraphicsLoader();
  if (stream->OpenMemory(data, static_cast<uint32_t>(size)) && loader->Open(stream, nullptr)) {
    uint64_t width = loader->GetWidth();
    int32_t height = loader->GetHeight();
    if (height > 0 && width * static_cast<uint64_t>(height) <= kMaxPixels) {
      const uint64_t pixelBytes = format == Qor::IMAGE_FORMAT_A8R8G8B8 ? 4 : 2;
      const uint64_t pitch = width * pixelBytes + 4;
      std::vector<uint8_t> pixels(static_cast<size_t>(pitch * static_cast<uint64_t>(height)));
      loader->Decode(pixels.data(), static_cast<int32_t>(pitch), format);
    }
    loader->Close();
  }
  loader->Release();
  stream->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return 0;
  DecodeOnce(data, size, Qor::IMAGE_FORMAT_A8R8G8B8);
  DecodeOnce(data, size, Qor::IMAGE_FORMAT_A4R4G4B4);
  return 0;
}
