// Arbitrary bytes as a MIDI file: the reader must never read outside the file, and every event
// it returns lies inside the song, in playing order, with its system-exclusive bytes in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/midi/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Qor::Platform::MidiSong song;
  std::string error;
  if (!Qor::Platform::ParseMidiFile(std::vector<uint8_t>(data, data + size), &song, &error)) return 0;
  double last = 0.0;
  for (const Qor::Platform::MidiEvent& e : song.events) {
    if (e.ms < last || e.ms > song.lengthMs) std::abort();
    if (uint64_t{e.sysexOffset} + e.sysexLength > song.sysex.size()) std::abort();
    last = e.ms;
  }
  return 0;
}
