#include "modules/sound/WavRead.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Qor {
namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ReadExactly(IDataStream* data, uint32_t at, void* out, uint32_t size) {
  data->Seek(static_cast<int32_t>(at), SEEK_FROM_START);
  if (data->GetPosition() != at) return false;
  return data->Read(out, size, 1) == 1;
}

bool Playable(const WaveFormat& f) {
  const bool bits = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
  return f.formatTag == WAVE_FORMAT_PCM_TAG && bits && (f.channels == 1 || f.channels == 2) &&
         f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

// Four characters that can name a chunk.
bool IsChunkId(const uint8_t* p) {
  return std::all_of(p, p + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

bool CWavRead::Open(IDataStream* data) {
  if (m_open || data == nullptr) return false;
  if (m_data != data) {
    data->AddRef();
    if (m_data != nullptr) m_data->Release();
    m_data = data;
  }
  uint8_t header[12];
  if (!ReadExactly(data, 0, header, 12)) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  if (!Walk()) return false;
  m_length = static_cast<uint32_t>(static_cast<double>(m_dataSize) / m_format.avgBytesPerSec * 1000.0);
  m_position = 0;
  data->Seek(static_cast<int32_t>(m_dataStart), SEEK_FROM_START);
  m_open = true;
  return true;
}

bool CWavRead::ReadFormat(uint32_t at) {
  uint8_t body[16];
  if (!ReadExactly(m_data, at, body, 16)) return false;
  m_format.formatTag = U16(body);
  m_format.channels = U16(body + 2);
  m_format.samplesPerSec = U32(body + 4);
  m_format.bitsPerSample = U16(body + 14);
  // The file's own block alignment and bytes per second are not used.
  m_format.blockAlign = static_cast<uint16_t>(uint32_t{m_format.channels} * m_format.bitsPerSample / 8);
  m_format.avgBytesPerSec = m_format.blockAlign * m_format.samplesPerSec;
  m_format.extraSize = 18;
  return Playable(m_format);
}

bool CWavRead::Search(uint32_t from, const char* id, uint32_t* bodyAt, uint32_t* chunkSize) {
  const uint32_t size = m_data->GetSize();
  uint8_t block[4096];
  // Blocks overlap by 7 bytes, so that an identifier and its size are whole in one of them.
  for (uint32_t at = from; at <= size && size - at >= 8; at += sizeof(block) - 7) {
    const uint32_t n = std::min<uint32_t>(sizeof(block), size - at);
    if (!ReadExactly(m_data, at, block, n)) return false;
    for (uint32_t i = 0; i + 8 <= n; ++i) {
      if (std::memcmp(block + i, id, 4) == 0) {
        *bodyAt = at + i + 8;
        *chunkSize = U32(block + i + 4);
        return true;
      }
    }
  }
  return false;
}

// Walks the chunks after the RIFF header for "fmt " and "data", so that an identifier inside
// another chunk is not taken for a chunk. Each size is checked against the stream. A chunk of odd
// size is followed by a pad byte, which some old writers left out: a pad is a zero, and where a
// chunk identifier follows at once instead, the walk goes on from there. Where the walk loses the
// chunks (a size that runs past the file, or no chunk identifier where the next chunk should
// begin), what is still missing is searched for from there byte by byte, as the original reader
// searches the whole file.
bool CWavRead::Walk() {
  const uint32_t size = m_data->GetSize();
  uint32_t at = 12;
  bool haveFormat = false;
  bool haveData = false;
  uint32_t dataStart = 0;
  uint32_t dataSize = 0;
  std::optional<uint32_t> lostAt;
  while (!(haveFormat && haveData) && at <= size && size - at >= 8) {
    uint8_t head[8];
    if (!ReadExactly(m_data, at, head, 8)) return false;
    if (!IsChunkId(head)) {
      lostAt = at;
      break;
    }
    const uint32_t chunkSize = U32(head + 4);
    const uint32_t bodyAt = at + 8;
    const uint32_t left = size - bodyAt;
    if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
      if (chunkSize < 16 || left < 16 || !ReadFormat(bodyAt)) return false;
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      // A chunk of size 0 counts as not found; one that claims more than the file holds is cut.
      if (chunkSize == 0) return false;
      dataStart = bodyAt;
      dataSize = std::min(chunkSize, left);
      haveData = true;
    }
    if (chunkSize > left) {
      lostAt = bodyAt;
      break;
    }
    at = bodyAt + chunkSize;
    if ((chunkSize & 1) != 0 && size - at >= 4) {
      uint8_t next[4];
      if (!ReadExactly(m_data, at, next, 4)) return false;
      if (next[0] == 0 || !IsChunkId(next)) ++at;
    } else {
      at += chunkSize & 1;
    }
  }
  if (lostAt && !haveFormat) {
    uint32_t bodyAt = 0, chunkSize = 0;
    if (!Search(*lostAt, "fmt ", &bodyAt, &chunkSize) || chunkSize == 0 || size - bodyAt < 16 || !ReadFormat(bodyAt))
      return false;
    haveFormat = true;
  }
  if (lostAt && !haveData) {
    uint32_t bodyAt = 0, chunkSize = 0;
    if (!Search(*lostAt, "data", &bodyAt, &chunkSize) || chunkSize == 0) return false;
    dataStart = bodyAt;
    dataSize = std::min(chunkSize, size - bodyAt);
    haveData = true;
  }
  if (!haveFormat || !haveData) return false;
  dataSize -= dataSize % m_format.blockAlign;  // whole sample frames
  if (dataSize == 0) return false;
  m_dataStart = dataStart;
  m_dataSize = dataSize;
  return true;
}

bool CWavRead::Read(uint32_t maxBytes, void* buffer, int32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!m_open || m_position >= m_dataSize) return false;
  const uint32_t n = std::min(maxBytes, m_dataSize - m_position);
  if (n == 0) return true;
  if (buffer == nullptr) return false;
  m_data->Seek(static_cast<int32_t>(m_dataStart + m_position), SEEK_FROM_START);
  uint32_t got = m_data->Read(buffer, 1, n);
  if (got < n) {
    // The stream held less than it said: the rest is silence, and the data ends here.
    std::memset(static_cast<uint8_t*>(buffer) + got, m_format.bitsPerSample == 8 ? 0x80 : 0, n - got);
    got = n;
  }
  m_position += got;
  if (bytesRead != nullptr) *bytesRead = static_cast<int32_t>(got);
  return true;
}

void CWavRead::Rewind() {
  if (!m_open) return;
  m_data->Seek(static_cast<int32_t>(m_dataStart), SEEK_FROM_START);
  m_position = 0;
}

void CWavRead::GetFormat(WaveFormat* out) {
  if (out != nullptr) *out = m_format;
}

uint32_t CWavRead::GetLength() { return m_length; }

uint32_t CWavRead::GetPosition() {
  if (!m_open) return 0;
  return static_cast<uint32_t>(static_cast<double>(m_position) / m_format.avgBytesPerSec * 1000.0);
}

void CWavRead::SetPosition(uint32_t ms) {
  if (!m_open) return;
  const auto frames = static_cast<uint64_t>(static_cast<double>(m_format.samplesPerSec) * ms * 0.001);
  const uint64_t bytes = std::min<uint64_t>(frames * m_format.blockAlign, m_dataSize);
  m_data->Seek(static_cast<int32_t>(m_dataStart + bytes), SEEK_FROM_START);
  m_position = static_cast<uint32_t>(bytes);
}

void CWavRead::Close() {
  if (!m_open) return;
  m_length = 0;
  m_data->Seek(0, SEEK_FROM_START);
  m_open = false;
}

CWavRead::~CWavRead() {
  if (m_data != nullptr) m_data->Release();
}

}  // namespace Qor
