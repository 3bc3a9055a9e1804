// Standard MIDI Files for fixtures: tracks of delta-timed events, then the whole file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace QorTest {

class MidiTrack {
public:
  MidiTrack& NoteOn(uint32_t delta, uint8_t channel, uint8_t key, uint8_t velocity) {
    return Event(delta, {static_cast<uint8_t>(0x90 | channel), key, velocity});
  }
  MidiTrack& NoteOff(uint32_t delta, uint8_t channel, uint8_t key) {
    return Event(delta, {static_cast<uint8_t>(0x80 | channel), key, 0});
  }
  MidiTrack& Program(uint32_t delta, uint8_t channel, uint8_t program) {
    return Event(delta, {static_cast<uint8_t>(0xC0 | channel), program});
  }
  // Microseconds per quarter note.
  MidiTrack& Tempo(uint32_t delta, uint32_t tempo) {
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                         static_cast<uint8_t>(tempo)});
  }
  MidiTrack& End(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }
  // Any event's bytes after its delta time (running status included).
  MidiTrack& Event(uint32_t delta, std::initializer_list<uint8_t> bytes);

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

// The whole file: header (format, track count, ticks per quarter note) and one chunk per track.
std::vector<uint8_t> MakeMidiFile(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks);

}  // namespace QorTest
