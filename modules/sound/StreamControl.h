// The engines behind a music stream: the ring-buffer stream (CDSoundStream) and the
// decoder stream that stands where the original has a DirectShow graph (CPcmStream).
#pragma once

#include <cstdint>

#include "interfaces/IQorDS.h"

namespace Qor {

class IStreamControl : public IQorInterface {
public:
  virtual bool Open(IDataStream* data, bool loop, uint32_t loopStartMs) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  virtual uint32_t GetLength() = 0;
  virtual uint32_t GetPosition() = 0;
  virtual void SetPosition(uint32_t ms) = 0;
  virtual int32_t GetVolume() = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetPan() = 0;
  virtual void SetPan(int32_t pan) = 0;
  virtual int32_t GetFrequency() = 0;
  virtual void SetFrequency(int32_t percent) = 0;
  virtual bool IsLoop() = 0;
  virtual uint32_t GetLoopStart() = 0;
  virtual SoundStatus GetStatus() = 0;

protected:
  ~IStreamControl() = default;
};

// Lower-cases ASCII letters, stepping over the second byte of Shift-JIS double-byte characters.
void LowerShiftJis(char* text);

}  // namespace Qor
