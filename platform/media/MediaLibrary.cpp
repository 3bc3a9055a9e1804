// System/libqor_media.so: the FFmpeg side of the platform behind two plain functions.
#include "platform/media/MediaAudioSource.h"
#include "platform/media/MediaLibraryExports.h"
#include "platform/media/VideoDecoder.h"

#include <type_traits>
#include <utility>

namespace Platform = Qor::Platform;

extern "C" __attribute__((visibility("default"))) Platform::IPcmSource* QorMediaOpenAudio(
    Platform::MediaIo* io, const std::string* formatName, std::string* error) {
  return Platform::MediaAudioSource::Open(std::move(*io), *formatName, error).release();
}

extern "C" __attribute__((visibility("default"))) Platform::VideoDecoder* QorMediaOpenVideo(
    Platform::MediaByteSource* source, const std::string* container, std::string* error) {
  return Platform::VideoDecoder::Open(std::move(*source), *container, error).release();
}

// Each entry point has the type its caller casts it to.
static_assert(std::is_same_v<decltype(&QorMediaOpenAudio), Platform::OpenMediaAudioFunction>);
static_assert(std::is_same_v<decltype(&QorMediaOpenVideo), Platform::OpenVideoDecoderFunction>);
