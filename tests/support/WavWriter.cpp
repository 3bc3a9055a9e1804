/*
 * Builds a RIFF/WAVE byte image from settings that the chainable setters only record. Bytes() lays
 * out the chunks in a fixed order: those before "fmt ", "fmt ", those before "data", "data", then
 * those after it. Each chunk goes through Put, which may use an overridden size field. DataStart()
 * walks the same order with Stored to find the first PCM byte, so the two must change together.
 */
#include "tests/support/WavWriter.h"

#include "tests/support/ByteWriter.h"

namespace QorTest {

WavWriter::WavWriter(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample)
    : m_channels(channels), m_rate(sampleRate), m_bits(bitsPerSample) {}

WavWriter& WavWriter::Data(const std::vector<uint8_t>& bytes) {
  m_data = bytes;
  return *this;
}

WavWriter& WavWriter::Samples16(const std::vector<int16_t>& samples) {
  ByteWriter w;
  for (int16_t s : samples) w.I16(s);
  m_data = w.Data();
  return *this;
}

WavWriter& WavWriter::FormatTag(uint16_t tag) {
  m_tag = tag;
  return *this;
}

WavWriter& WavWriter::BytesPerSecond(uint32_t value) {
  m_bytesPerSecond = value;
  return *this;
}

WavWriter& WavWriter::BlockAlign(uint16_t value) {
  m_blockAlign = value;
  return *this;
}

WavWriter& WavWriter::FmtExtra(const std::vector<uint8_t>& bytes) {
  m_fmtExtra = bytes;
  return *this;
}

WavWriter& WavWriter::ChunkBeforeFmt(const std::string& id, const std::vector<uint8_t>& body) {
  m_beforeFmt.push_back({id, body});
  return *this;
}

WavWriter& WavWriter::ChunkBeforeData(const std::string& id, const std::vector<uint8_t>& body) {
  m_beforeData.push_back({id, body});
  return *this;
}

WavWriter& WavWriter::ChunkAfterData(const std::string& id, const std::vector<uint8_t>& body) {
  m_afterData.push_back({id, body});
  return *this;
}

WavWriter& WavWriter::DataSizeField(uint32_t value) {
  m_dataSize = value;
  return *this;
}

WavWriter& WavWriter::FmtSizeField(uint32_t value) {
  m_fmtSize = value;
  return *this;
}

WavWriter& WavWriter::WithoutPadBytes() {
  m_pad = false;
  return *this;
}

WavWriter& WavWriter::WithoutFmt() {
  m_fmt = false;
  return *this;
}

WavWriter& WavWriter::WithoutData() {
  m_hasData = false;
  return *this;
}

std::vector<uint8_t> WavWriter::FmtBody() const {
  // With no override, block align is channels × whole bytes per sample: stereo 16-bit gives 2 × 2
  // = 4. The default bytes per second at 44100 Hz is then 44100 × 4 = 176400.
  const uint16_t block = m_blockAlign.value_or(static_cast<uint16_t>(m_channels * (m_bits / 8)));
  ByteWriter w;
  w.U16(m_tag).U16(m_channels).U32(m_rate).U32(m_bytesPerSecond.value_or(m_rate * block)).U16(block).U16(m_bits);
  w.Bytes(m_fmtExtra);
  return w.Data();
}

void WavWriter::Put(std::vector<uint8_t>& out, const Chunk& chunk, std::optional<uint32_t> sizeField) const {
  ByteWriter w;
  // An overridden size field changes only the header; the body is written in full.
  w.Text(chunk.id.substr(0, 4)).U32(sizeField.value_or(static_cast<uint32_t>(chunk.body.size()))).Bytes(chunk.body);
  // The pad byte keeps the next chunk at an even offset and is not counted in the size field.
  if (m_pad && chunk.body.size() % 2 == 1) w.U8(0);
  out.insert(out.end(), w.Data().begin(), w.Data().end());
}

uint32_t WavWriter::Stored(const Chunk& chunk) const {
  // Uses the real body length and ignores size overrides, because Put always writes the whole
  // body.
  return static_cast<uint32_t>(8 + chunk.body.size() + (m_pad ? chunk.body.size() % 2 : 0));
}

std::vector<uint8_t> WavWriter::Bytes() const {
  std::vector<uint8_t> body;
  for (const Chunk& c : m_beforeFmt) Put(body, c);
  if (m_fmt) Put(body, Chunk{"fmt ", FmtBody()}, m_fmtSize);
  for (const Chunk& c : m_beforeData) Put(body, c);
  if (m_hasData) Put(body, Chunk{"data", m_data}, m_dataSize);
  for (const Chunk& c : m_afterData) Put(body, c);
  ByteWriter w;
  // The RIFF size counts "WAVE" (4 bytes) plus every chunk.
  w.Text("RIFF").U32(static_cast<uint32_t>(body.size() + 4)).Text("WAVE").Bytes(body);
  return w.Data();
}

uint32_t WavWriter::DataStart() const {
  // The RIFF header is 12 bytes. With a plain 16-byte "fmt " (24 stored) and no other chunks, the
  // result is 12 + 24 + 8 = 44.
  uint32_t at = 12;
  for (const Chunk& c : m_beforeFmt) at += Stored(c);
  if (m_fmt) at += Stored(Chunk{"fmt ", FmtBody()});
  for (const Chunk& c : m_beforeData) at += Stored(c);
  return at + 8;
}

}  // namespace QorTest
