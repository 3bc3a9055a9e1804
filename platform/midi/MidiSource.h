// platform/midi/MidiSource.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/PcmSource.h"

namespace Qor::Platform {

// Opens a Standard MIDI File for rendering; null, with the reason in *error, when the bytes are
// not one.
std::unique_ptr<IPcmSource> OpenMidiSource(std::vector<uint8_t> fileBytes, std::string* error);

}  // namespace Qor::Platform
