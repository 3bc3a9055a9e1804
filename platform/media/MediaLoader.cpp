#include "platform/media/MediaLoader.h"

#include <mutex>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/media/MediaLibraryExports.h"

namespace Qor::Platform {
namespace {

struct MediaLibrary {
  OpenMediaAudioFunction openAudio = nullptr;
  OpenVideoDecoderFunction openVideo = nullptr;
  std::string failure;  // why the library is not there (empty once loaded)
};

// Loaded once, on first use, and never unloaded: FFmpeg's libraries allocate when they load.
const MediaLibrary& GetMediaLibrary() {
  static MediaLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    static const char anchor = 0;
#ifdef QOR_MEDIA_LIBRARY
    // Programs of the build tree that hold this code outside System/ (tests, benchmarks).
    const std::string fallback = QOR_MEDIA_LIBRARY;
#else
    const std::string fallback;
#endif
    std::string error;
    LibraryHandle handle = LoadLibraryBeside(&anchor, kMediaLibraryName, fallback, &error);
    if (handle != nullptr) {
      library.openAudio = reinterpret_cast<OpenMediaAudioFunction>(FindLibrarySymbol(handle, kOpenMediaAudioSymbol));
      library.openVideo =
          reinterpret_cast<OpenVideoDecoderFunction>(FindLibrarySymbol(handle, kOpenVideoDecoderSymbol));
      if (library.openAudio != nullptr && library.openVideo != nullptr) return;
      library.openAudio = nullptr;
      library.openVideo = nullptr;
      error = std::string(kMediaLibraryName) + " lacks its entry points";
    }
    library.failure = "the media library cannot be loaded: " + error;
  });
  return library;
}

}  // namespace

std::unique_ptr<IPcmSource> OpenMediaAudio(MediaIo io, const std::string& formatName, std::string* error) {
  const MediaLibrary& library = GetMediaLibrary();
  if (library.openAudio == nullptr) {
    if (error != nullptr) *error = library.failure;
    return nullptr;
  }
  return std::unique_ptr<IPcmSource>(library.openAudio(&io, &formatName, error));
}

std::unique_ptr<VideoDecoder> OpenVideoDecoder(MediaByteSource source, const std::string& container,
                                               std::string* error) {
  const MediaLibrary& library = GetMediaLibrary();
  if (library.openVideo == nullptr) {
    if (error != nullptr) *error = library.failure;
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(library.openVideo(&source, &container, error));
}

}  // namespace Qor::Platform
