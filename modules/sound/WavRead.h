// The module's built-in sound reader for RIFF/WAVE files with PCM data.
//
// Mended: Open walks the chunks (an identifier inside another chunk, such as a "data" inside a
// LIST chunk, is not taken for a chunk) and still opens what old writers made (odd chunks without
// their pad byte, a "fmt " size that runs past the file); it checks every size against the stream
// (a "data" chunk that claims more than the file holds is cut to the whole sample frames that are
// there) and accepts only formats the mixer plays (PCM, 1 or 2 channels, 8, 16, 24 or 32 bits,
// 100..200,000 Hz); Read of 0 bytes before the end succeeds with 0 bytes.
#pragma once

#include <cstdint>

#include "interfaces/ISoundReader.h"

namespace Qor {

class CWavRead : public CQorObject<ISoundReader> {
public:
  CWavRead() = default;

  bool Open(IDataStream* data) override;
  bool Read(uint32_t maxBytes, void* buffer, int32_t* bytesRead) override;
  void Rewind() override;
  void GetFormat(WaveFormat* out) override;
  uint32_t GetLength() override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t ms) override;
  void Close() override;

  ~CWavRead() override;

  // The bytes of PCM data (0 when not open).
  uint32_t GetDataSize() const { return m_open ? m_dataSize : 0; }

private:
  bool Walk();
  // Reads the 16 bytes of a "fmt " chunk's body at `at`; false when the format cannot be played.
  bool ReadFormat(uint32_t at);
  // The first place from `from` on where the four characters of id occur (whether or not a chunk
  // begins there), and the size that follows them.
  bool Search(uint32_t from, const char* id, uint32_t* bodyAt, uint32_t* chunkSize);

  WaveFormat m_format{};
  bool m_open = false;
  IDataStream* m_data = nullptr;  // one reference, from Open to destruction
  uint32_t m_dataStart = 0;
  uint32_t m_length = 0;
  uint32_t m_position = 0;
  uint32_t m_dataSize = 0;
};

}  // namespace Qor
