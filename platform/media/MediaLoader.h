// MP3 and video decoding without FFmpeg in the process until a game plays one. FFmpeg and the
// libraries it links (codecs, network and TLS stacks, image loaders...) are loaded with
// System/libqor_media.so the first time an MP3 or a video is opened, and then stay; a game that
// plays neither never maps them.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/PcmSource.h"
#include "platform/media/VideoDecoder.h"

namespace Qor::Platform {

// MediaAudioSource::Open(io, formatName, error) through the media library.
std::unique_ptr<IPcmSource> OpenMediaAudio(MediaIo io, const std::string& formatName, std::string* error = nullptr);

// VideoDecoder::Open(source, container, error) through the media library.
std::unique_ptr<VideoDecoder> OpenVideoDecoder(MediaByteSource source, const std::string& container,
                                               std::string* error = nullptr);

}  // namespace Qor::Platform
