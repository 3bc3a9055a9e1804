/*
 * Builds Standard MIDI File bytes. Tracks collect delta-timed events, then MakeMidiFile wraps them
 * in a header chunk and one track chunk each, with big-endian lengths.
 */
#include "tests/support/MidiWriter.h"

namespace QorTest {
namespace {

void Be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

MidiTrack& MidiTrack::Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(delta & 0x7F);
    delta >>= 7;
  } while (delta != 0 && n < 4);
  // Writes the delta as a variable-length quantity: 7-bit groups, high first, with 0x80 set on all
  // but the last. 200 gives 0x81 0x48, 0 gives 0x00, and bits past 28 are dropped.
  for (int i = n - 1; i >= 0; --i) m_bytes.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> MakeMidiFile(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks) {
  std::vector<uint8_t> out {'M', 'T', 'h', 'd'};
  Be(out, 6, 4);
  Be(out, format, 2);
  Be(out, static_cast<uint32_t>(tracks.size()), 2);
  Be(out, division, 2);
  for (const MidiTrack& track : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Be(out, static_cast<uint32_t>(track.Bytes().size()), 4);
    out.insert(out.end(), track.Bytes().begin(), track.Bytes().end());
  }
  return out;
}

}  // namespace QorTest
