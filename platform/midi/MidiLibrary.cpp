// System/libqor_midi.so: the FluidSynth side of the platform behind one plain function.
#include <type_traits>
#include <utility>

#include "platform/midi/MidiLoader.h"
#include "platform/midi/MidiSource.h"

extern "C" __attribute__((visibility("default"))) Qor::Platform::IPcmSource* QorMidiOpen(
    std::vector<uint8_t>* fileBytes, std::string* error) {
  return Qor::Platform::OpenMidiSource(std::move(*fileBytes), error).release();
}

static_assert(std::is_same_v<decltype(&QorMidiOpen), Qor::Platform::OpenMidiFunction>);
