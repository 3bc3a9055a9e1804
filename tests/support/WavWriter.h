// Writes RIFF/WAVE files for tests, the fuzz seed corpus and the demo game: a "fmt " chunk, a
// "data" chunk and any other chunks before or between them, with fields that can be made wrong
// on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QorTest {

class WavWriter {
public:
  // PCM (format tag 1) at a rate, channel count and sample size.
  WavWriter(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

  // The PCM bytes as stored.
  WavWriter& Data(const std::vector<uint8_t>& bytes);
  // 16-bit samples (interleaved), stored little-endian.
  WavWriter& Samples16(const std::vector<int16_t>& samples);
  // 8-bit samples (unsigned, 0x80 silent).
  WavWriter& Samples8(const std::vector<uint8_t>& samples) { return Data(samples); }

  WavWriter& FormatTag(uint16_t tag);
  // Replace the stored bytes-per-second and block-alignment fields (they are computed otherwise).
  WavWriter& BytesPerSecond(uint32_t value);
  WavWriter& BlockAlign(uint16_t value);
  // Bytes after the 16 standard bytes of the "fmt " chunk (an extension size and its bytes).
  WavWriter& FmtExtra(const std::vector<uint8_t>& bytes);
  // A chunk written before "fmt ", or between "fmt " and "data"; chunks of odd size get their
  // pad byte (unless WithoutPadBytes).
  WavWriter& ChunkBeforeFmt(const std::string& id, const std::vector<uint8_t>& body);
  WavWriter& ChunkBeforeData(const std::string& id, const std::vector<uint8_t>& body);
  // A chunk after "data".
  WavWriter& ChunkAfterData(const std::string& id, const std::vector<uint8_t>& body);
  // The size field of "data" (the real byte count otherwise); the bytes written stay as given.
  WavWriter& DataSizeField(uint32_t value);
  // The size field of "fmt " (the real byte count otherwise).
  WavWriter& FmtSizeField(uint32_t value);
  // Chunks of odd size without their pad byte, as some old writers made them.
  WavWriter& WithoutPadBytes();
  // Leaves out the "fmt " or the "data" chunk.
  WavWriter& WithoutFmt();
  WavWriter& WithoutData();

  std::vector<uint8_t> Bytes() const;

  // Offset of the first PCM byte in Bytes().
  uint32_t DataStart() const;

private:
  struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
  };
  void Put(std::vector<uint8_t>& out, const Chunk& chunk, std::optional<uint32_t> sizeField = {}) const;
  uint32_t Stored(const Chunk& chunk) const;
  std::vector<uint8_t> FmtBody() const;

  uint16_t m_channels;
  uint32_t m_rate;
  uint16_t m_bits;
  uint16_t m_tag = 1;
  std::optional<uint32_t> m_bytesPerSecond;
  std::optional<uint16_t> m_blockAlign;
  std::vector<uint8_t> m_fmtExtra;
  std::vector<Chunk> m_beforeFmt;
  std::vector<Chunk> m_beforeData;
  std::vector<Chunk> m_afterData;
  std::vector<uint8_t> m_data;
  std::optional<uint32_t> m_dataSize;
  std::optional<uint32_t> m_fmtSize;
  bool m_pad = true;
  bool m_fmt = true;
  bool m_hasData = true;
};

}  // namespace QorTest
