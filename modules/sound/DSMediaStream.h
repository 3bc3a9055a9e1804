// The music stream facade: picks its engine at Open by the file type and the reader.
#pragma once

#include <cstdint>

#include "interfaces/IQorDS.h"
#include "modules/sound/StreamControl.h"

namespace Qor {

class CQorDS;

class CDSMediaStream : public CQorObject<IDSMediaStream> {
public:
  // Holds a reference on root; starts with an unopened decoder stream of type "wave".
  explicit CDSMediaStream(CQorDS* root);

  // Without a reader, "mid", "midi" and "mp3" (any case) play through the decoder stream;
  // everything else through the ring-buffer stream with the reader (null: the WAV reader).
  bool Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, ISoundReader* reader) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  uint32_t GetLength() override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t ms) override;
  int32_t GetVolume() override;
  void SetVolume(int32_t volume) override;
  int32_t GetPan() override;
  void SetPan(int32_t pan) override;
  int32_t GetFrequency() override;
  void SetFrequency(int32_t percent) override;
  bool IsLoop() override;
  uint32_t GetLoopStart() override;
  SoundStatus GetStatus() override;

  ~CDSMediaStream() override;

  // Tests: the engine behind the facade.
  IStreamControl* Inner() const { return m_inner; }

private:
  CQorDS* m_root;
  bool m_opened = false;
  IStreamControl* m_inner = nullptr;
};

}  // namespace Qor
