// Encodes PCM to an MP3 file in memory at test time (libavcodec's libmp3lame encoder and the
// mp3 muxer, which writes the Xing/LAME header so that decoders trim the encoder's delay).
#pragma once

#include <cstdint>
#include <vector>

namespace QorTest {

// interleaved: 16-bit samples, `channels` per frame. Empty on failure.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                               int bitRate = 128000);

// A sine tone of `ms` milliseconds at `hz`, amplitude `amplitude`, in `channels` channels.
std::vector<int16_t> SineTone(int sampleRate, int channels, uint32_t ms, double hz, int amplitude);

}  // namespace QorTest
