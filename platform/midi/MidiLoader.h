// MIDI music without FluidSynth in the process until a game plays some: FluidSynth and the
// libraries it links are loaded with System/libqor_midi.so the first time a MIDI file is opened,
// and then stay.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/PcmSource.h"

namespace Qor::Platform {

// OpenMidiSource(fileBytes, error) through the MIDI library; null, with the reason in *error,
// when the bytes are not a MIDI file or the library cannot be loaded.
std::unique_ptr<IPcmSource> OpenMidiMusic(std::vector<uint8_t> fileBytes, std::string* error);

// The library's file name and its one entry point: a new source the caller owns, or null.
inline constexpr char kMidiLibraryName[] = "libqor_midi.so";
inline constexpr char kOpenMidiSymbol[] = "QorMidiOpen";
using OpenMidiFunction = IPcmSource* (*)(std::vector<uint8_t>* fileBytes, std::string* error);

}  // namespace Qor::Platform
