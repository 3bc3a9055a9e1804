/*
 * Parses a Standard MIDI File into a list of timed events. ParseMidiFile checks the header and
 * time division, then hands each track chunk to ReadTrack. ReadTrack turns delta times into
 * absolute ticks and collects channel messages, tempo changes and whole system-exclusive messages,
 * whose bytes go into the song's shared sysex buffer. The events are then sorted by tick, track
 * and order within the track. A walk through them applies the tempo map to give each event its
 * time in milliseconds.
 */
#include "platform/midi/MidiFile.h"

#include <algorithm>
#include <cstddef>

namespace Qor::Platform {
namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 beats a minute)

// An event while the tracks are read: its absolute tick, and where it came from so that events
// on one tick keep the files' order.
struct RawEvent {
  // Counts from the song's start, across format 2's chained tracks.
  uint64_t tick = 0;
  uint32_t track = 0;
  // Position within its track, for ordering events on one tick.
  uint32_t index = 0;
  // A tempo change is used for timing only and never reaches the song.
  bool tempo = false;
  uint32_t tempoValue = 0;
  MidiEvent event;
};

class Reader {
public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  // Never wraps: every step that moves m_pos checks the remaining bytes first.
  size_t Left() const { return m_size - m_pos; }
  size_t Position() const { return m_pos; }
  bool Byte(uint8_t* out) {
    if (m_pos >= m_size) return false;
    *out = m_data[m_pos++];
    return true;
  }
  bool Peek(uint8_t* out) const {
    if (m_pos >= m_size) return false;
    *out = m_data[m_pos];
    return true;
  }
  // Big-endian.
  bool Be32(uint32_t* out) {
    if (Left() < 4) return false;
    *out = (uint32_t{m_data[m_pos]} << 24) | (uint32_t{m_data[m_pos + 1]} << 16) | (uint32_t{m_data[m_pos + 2]} << 8) |
           m_data[m_pos + 3];
    m_pos += 4;
    return true;
  }
  bool Be16(uint16_t* out) {
    if (Left() < 2) return false;
    *out = static_cast<uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
    m_pos += 2;
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool Vlq(uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!Byte(&b)) return false;
      // Example: 81 00 gives 128 and 83 FF 7F gives 65,535; a fourth byte with its top bit set
      // fails.
      value = (value << 7) | (b & 0x7Fu);
      if ((b & 0x80u) == 0) {
        *out = value;
        return true;
      }
    }
    return false;
  }
  bool Skip(size_t n) {
    if (Left() < n) return false;
    m_pos += n;
    return true;
  }
  // Lets a body be read in place, before Skip moves past it.
  const uint8_t* Here() const { return m_data + m_pos; }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Data bytes after a channel status.
int DataBytes(uint8_t status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }

// Reads one track chunk's events from startTick on; *endTick is the track's last tick.
bool ReadTrack(Reader& track, uint32_t trackIndex, uint64_t startTick, std::vector<RawEvent>* out,
               std::vector<uint8_t>* sysex, uint64_t* endTick, std::string* error) {
  uint64_t tick = startTick;
  uint8_t running = 0;
  uint32_t index = 0;
  while (track.Left() > 0) {
    uint32_t delta = 0;
    if (!track.Vlq(&delta)) return Fail(error, "a track's event time runs past its chunk");
    tick += delta;
    uint8_t status = 0;
    if (!track.Peek(&status)) return Fail(error, "a track ends inside an event");
    // Example: 90 3C 40, then after a delta 3E 40, reads the second event as another note-on with
    // status 90, because a data byte reuses the running status.
    if (status & 0x80) {
      track.Byte(&status);
    } else if (running != 0) {
      status = running;
    } else {
      return Fail(error, "a data byte without a status in a track");
    }

    RawEvent raw;
    raw.tick = tick;
    raw.track = trackIndex;
    raw.index = index++;
    if (status < 0xF0) {
      // Only channel messages set the running status; meta and system-exclusive events leave it as
      // it was.
      running = status;
      uint8_t d1 = 0, d2 = 0;
      if (!track.Byte(&d1)) return Fail(error, "a track ends inside an event");
      if (DataBytes(status) == 2 && !track.Byte(&d2)) return Fail(error, "a track ends inside an event");
      raw.event.status = status;
      // Data is masked to 7 bits; one-byte messages such as program change and channel pressure
      // keep data2 at 0.
      raw.event.data1 = d1 & 0x7F;
      raw.event.data2 = d2 & 0x7F;
      out->push_back(raw);
    } else if (status == 0xFF) {
      uint8_t type = 0;
      uint32_t length = 0;
      if (!track.Byte(&type) || !track.Vlq(&length) || track.Left() < length)
        return Fail(error, "a meta event runs past its track");
      const uint8_t* body = track.Here();
      track.Skip(length);
      // The chunk's remaining bytes are ignored, and the end tick is this event's tick.
      if (type == 0x2F) break;  // end of track
      if (type == 0x51 && length >= 3) {
        raw.tempo = true;
        // Three bytes of microseconds per quarter note: 07 A1 20 is 500,000.
        raw.tempoValue = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
        out->push_back(raw);
      }
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!track.Vlq(&length) || track.Left() < length) return Fail(error, "a system-exclusive message runs past its track");
      const uint8_t* body = track.Here();
      track.Skip(length);
      // Only whole messages go to the synthesizer; continuation packets (F7) are dropped.
      if (status == 0xF0) {
        uint32_t n = length;
        // A closing F7 is left out of the stored bytes.
        if (n > 0 && body[n - 1] == 0xF7) --n;
        raw.event.status = 0xF0;
        raw.event.sysexOffset = static_cast<uint32_t>(sysex->size());
        raw.event.sysexLength = n;
        sysex->insert(sysex->end(), body, body + n);
        out->push_back(raw);
      }
    } else {
      // Any other status from F1 up, F7 and FF aside, is refused.
      return Fail(error, "a system message that a MIDI file cannot hold");
    }
  }
  *endTick = tick;
  return true;
}

}  // namespace

bool ParseMidiFile(const std::vector<uint8_t>& bytes, MidiSong* song, std::string* error) {
  Reader file(bytes.data(), bytes.size());
  uint32_t magic = 0, headerLength = 0;
  if (!file.Be32(&magic) || magic != 0x4D546864u) return Fail(error, "not a Standard MIDI File (no MThd header)");
  if (!file.Be32(&headerLength) || headerLength < 6 || file.Left() < headerLength)
    return Fail(error, "the MIDI header is cut short");
  uint16_t format = 0, trackCount = 0, division = 0;
  file.Be16(&format);
  file.Be16(&trackCount);
  file.Be16(&division);
  // A longer header's extra bytes are skipped; the three reads above cannot fail once headerLength
  // is at least 6.
  file.Skip(headerLength - 6);
  if (format > 2) return Fail(error, "an unknown MIDI file format");
  if (division == 0) return Fail(error, "a MIDI file with no time division");

  double msPerTickFixed = 0.0;  // SMPTE division: a fixed time per tick
  // Example: with 0xE728, the high byte -25 means 25 frames a second and the low byte 40 ticks a
  // frame, so each tick is 1 ms; -29 stands for 29.97.
  if (division & 0x8000) {
    const int fps = -static_cast<int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if (fps <= 0 || ticksPerFrame == 0) return Fail(error, "a MIDI file with a bad SMPTE division");
    const double rate = fps == 29 ? 29.97 : fps;
    msPerTickFixed = 1000.0 / (rate * ticksPerFrame);
  }

  std::vector<RawEvent> raw;
  MidiSong result;
  uint64_t songEnd = 0;
  uint32_t tracksRead = 0;
  // Stops at the declared track count or when no full chunk header is left; unknown chunks do not
  // count as tracks.
  while (file.Left() >= 8 && tracksRead < trackCount) {
    uint32_t id = 0, length = 0;
    file.Be32(&id);
    file.Be32(&length);
    if (file.Left() < length) return Fail(error, "a MIDI track chunk runs past the end of the file");
    Reader chunk(file.Here(), length);
    file.Skip(length);
    if (id != 0x4D54726Bu) continue;  // chunks other than tracks are skipped
    // In format 2 a track starts at the latest end of the tracks before it, so three 960-tick
    // tracks start at 0, 960 and 1920; in other formats every track starts at 0.
    const uint64_t start = format == 2 ? songEnd : 0;
    uint64_t end = 0;
    // The index counts only track chunks read and gives the sort its tie-break.
    if (!ReadTrack(chunk, tracksRead, start, &raw, &result.sysex, &end, error)) return false;
    songEnd = std::max(songEnd, end);
    ++tracksRead;
  }
  if (tracksRead == 0) return Fail(error, "a MIDI file without tracks");

  std::stable_sort(raw.begin(), raw.end(), [](const RawEvent& a, const RawEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.track != b.track ? a.track < b.track : a.index < b.index;
  });

  // The tempo map: each tempo change takes effect from its own tick.
  uint32_t tempo = kDefaultTempo;
  uint64_t lastTick = 0;
  double ms = 0.0;
  auto advance = [&](uint64_t tick) {
    const double ticks = static_cast<double>(tick - lastTick);
    // Tempo in microseconds per quarter over ticks per quarter: at 500,000 and division 480, 480
    // ticks add 500 ms.
    ms += msPerTickFixed > 0.0 ? ticks * msPerTickFixed : ticks * tempo / (1000.0 * division);
    lastTick = tick;
  };
  result.events.reserve(raw.size());
  for (const RawEvent& e : raw) {
    advance(e.tick);
    if (e.tempo) {
      // A zero tempo is ignored and the last one kept.
      if (e.tempoValue > 0) tempo = e.tempoValue;
      continue;
    }
    MidiEvent event = e.event;
    event.ms = ms;
    result.events.push_back(event);
  }
  // Carries the length on to the latest end of track, so trailing silence counts; max keeps tick -
  // lastTick from wrapping.
  advance(std::max(songEnd, lastTick));
  result.lengthMs = ms;
  *song = std::move(result);
  return true;
}

}  // namespace Qor::Platform
