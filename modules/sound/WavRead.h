// The module's built-in sound reader for RIFF/WAVE files with PCM data.
//
// Mended: Open walks the chunks (an identifier inside another chunk, such as a
// "data" inside a LIST chunk, is not taken for a chunk), checks every size against the stream
// (a "data" chunk that claims more than the file holds is cut to the whole sample frames that
// are there), and accepts only formats the mixer plays (PCM, 1 or 2 channels, 8, 16, 24 or 32
// bits, 100..200,000 Hz).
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

  WaveFormat m_format{};
  bool m_open = false;
  IDataStream* m_data = nullptr;  // one reference, from Open to destruction
  uint32_t m_dataStart = 0;
  uint32_t m_length = 0;
  uint32_t m_position = 0;
  uint32_t m_dataSize = 0;
};

}  // namespace Qor
