// The demo game's sounds, all made here from notes: each map's background music (a sampled
// loop or a MIDI song) and the chime heard when a character is talked to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Demo {

struct SoundFile {
  std::string file;  // relative to the game folder
  std::vector<uint8_t> bytes;
};

// The music of a map, looping from its start.
SoundFile MusicOf(int32_t map);
// The chime of a conversation.
SoundFile TalkChime();

}  // namespace Demo
