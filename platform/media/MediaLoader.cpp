#include "platform/media/MediaLoader.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/media/MediaLibraryExports.h"

namespace Qor::Platform {
namespace {

struct MediaLibrary {
  OpenMediaAudioFunction openAudio = nullptr;
  OpenVideoDecoderFunction openVideo = nullptr;
  std::string failure;  // why the library is not there (empty once loaded)
};

// The folder of the file that holds this code (a module in System/, or a test program).
std::string OwnFolder() {
  static const char marker = 0;
  std::string path = GetLibraryPathOf(&marker);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Loaded once, on first use, and never unloaded: FFmpeg's libraries allocate when they load.
const MediaLibrary& GetMediaLibrary() {
  static MediaLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<std::string> paths;
    const std::string folder = OwnFolder();
    if (!folder.empty()) paths.push_back(folder + kMediaLibraryName);
#ifdef QOR_MEDIA_LIBRARY
    // Programs built in the tree (tests, benchmarks) that hold this code outside System/.
    paths.push_back(QOR_MEDIA_LIBRARY);
#endif
    std::string errors;
    for (const std::string& path : paths) {
      LibraryHandle handle = LoadDynamicLibrary(path);
      if (handle == nullptr) {
        errors += (errors.empty() ? "" : "; ") + LastDynamicLibraryError();
        continue;
      }
      library.openAudio = reinterpret_cast<OpenMediaAudioFunction>(FindLibrarySymbol(handle, kOpenMediaAudioSymbol));
      library.openVideo =
          reinterpret_cast<OpenVideoDecoderFunction>(FindLibrarySymbol(handle, kOpenVideoDecoderSymbol));
      if (library.openAudio != nullptr && library.openVideo != nullptr) return;
      library.openAudio = nullptr;
      library.openVideo = nullptr;
      errors += (errors.empty() ? "" : "; ") + path + " lacks its entry points";
    }
    library.failure = std::string("the media library cannot be loaded: ") +
                      (errors.empty() ? std::string(kMediaLibraryName) + " not found" : errors);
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
