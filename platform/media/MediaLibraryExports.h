// The two entry points of System/libqor_media.so, looked up by name by MediaLoader.cpp.
#pragma once

#include <string>

#include "platform/audio/PcmSource.h"
#include "platform/media/VideoDecoder.h"

namespace Qor::Platform {

// A new object the caller owns, or null with the reason in *error (when given).
using OpenMediaAudioFunction = IPcmSource* (*)(MediaIo* io, const std::string* formatName, std::string* error);
using OpenVideoDecoderFunction = VideoDecoder* (*)(MediaByteSource* source, const std::string* container,
                                                   std::string* error);

inline constexpr char kMediaLibraryName[] = "libqor_media.so";
inline constexpr char kOpenMediaAudioSymbol[] = "QorMediaOpenAudio";
inline constexpr char kOpenVideoDecoderSymbol[] = "QorMediaOpenVideo";

}  // namespace Qor::Platform
