// Our reader of Standard MIDI Files: every track's events merged into one list in playing
// order, each stamped with its time through the file's tempo map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qor::Platform {

struct MidiEvent {
  double ms = 0.0;      // time from the start of the song
  uint8_t status = 0;   // a channel message (0x80..0xEF), or 0xF0 for a system-exclusive message
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t sysexOffset = 0;  // system exclusive: its bytes in MidiSong::sysex, without F0 and F7
  uint32_t sysexLength = 0;
};

struct MidiSong {
  std::vector<MidiEvent> events;  // in playing order
  std::vector<uint8_t> sysex;
  double lengthMs = 0.0;          // the end of the longest track
};

// Reads formats 0, 1 and 2 (format 2's patterns play one after the other), with ticks per
// quarter note or SMPTE frames. False, with the reason in *error, when the bytes are not a MIDI
// file or a track runs past its chunk.
bool ParseMidiFile(const std::vector<uint8_t>& bytes, MidiSong* song, std::string* error);

}  // namespace Qor::Platform
