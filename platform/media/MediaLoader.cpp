/*
 * Resolves the two media entry points by name in a shared library loaded on first use, then calls
 * them with pointers to the caller's source and name. Each opener wraps the object it gets back in
 * a unique_ptr, so the caller owns it.
 */
#include "platform/media/MediaLoader.h"

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/media/MediaLibraryExports.h"

namespace Qor::Platform {
namespace {

CLibraryOnDemand& MediaLibrary() {
  // Beside this code's file (System/), else where the build put it (tests, benchmarks).
  static const char anchor = 0;
  static CLibraryOnDemand library(&anchor, kMediaLibraryName, QOR_ON_DEMAND_LIBRARY);
  return library;
}

}  // namespace

std::unique_ptr<IPcmSource> OpenMediaAudio(MediaIo io, const std::string& formatName, std::string* error) {
  // When Find yields null the result is null too; Find is given error so it can report why.
  auto open = reinterpret_cast<OpenMediaAudioFunction>(MediaLibrary().Find(kOpenMediaAudioSymbol, error));
  return std::unique_ptr<IPcmSource>(open != nullptr ? open(&io, &formatName, error) : nullptr);
}

std::unique_ptr<VideoDecoder> OpenVideoDecoder(MediaByteSource source, const std::string& container,
                                               std::string* error) {
  auto open = reinterpret_cast<OpenVideoDecoderFunction>(MediaLibrary().Find(kOpenVideoDecoderSymbol, error));
  return std::unique_ptr<VideoDecoder>(open != nullptr ? open(&source, &container, error) : nullptr);
}

}  // namespace Qor::Platform
