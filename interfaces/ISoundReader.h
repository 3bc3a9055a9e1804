// The reader of PCM sound from a data stream: the sound module's built-in WAV
// reader and the readers that sound plug-ins make through CreatePluginInstance. The program
// hands a plug-in's reader to the sound module together with the data (IDSSoundBuffer::Load,
// IDSMediaStream::Open); the module then reads the sound only through this interface.
#pragma once

#include <cstdint>

#include "interfaces/IDataStream.h"
#include "interfaces/QorModule.h"

namespace Qor {

// The platform's 18-byte wave format record, packed as on Windows.
#pragma pack(push, 1)
struct WaveFormat {
  uint16_t formatTag;       // 1: PCM
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;      // bytes of one sample frame (all channels)
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

inline constexpr uint16_t WAVE_FORMAT_PCM_TAG = 1;

class ISoundReader : public IQorInterface {
public:
  // Starts reading a sound from data (one reference is held until the reader is destroyed).
  virtual bool Open(IDataStream* data) = 0;
  // Copies up to maxBytes of the next PCM bytes into buffer; the count goes through bytesRead
  // (which may be null). False, with 0 bytes, when the data is exhausted or the reader is not
  // open.
  virtual bool Read(uint32_t maxBytes, void* buffer, int32_t* bytesRead) = 0;
  // Back to the first PCM byte.
  virtual void Rewind() = 0;
  // Copies the 18-byte format record.
  virtual void GetFormat(WaveFormat* out) = 0;
  // Milliseconds of PCM data.
  virtual uint32_t GetLength() = 0;
  // Milliseconds read so far.
  virtual uint32_t GetPosition() = 0;
  // Moves the read position to a time (on a whole sample frame; past the end: the end).
  virtual void SetPosition(uint32_t ms) = 0;
  virtual void Close() = 0;

protected:
  ~ISoundReader() = default;
};

}  // namespace Qor
