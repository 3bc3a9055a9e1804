// A sound effect: one whole decoded sound in a mixer voice, played once, plus the
// controls the animation tasks drive (looping, play position, units of the mixer).
//
// Mended: a failed Load on a loaded buffer leaves it not loaded (the old sound
// is released first); the buffer size is whole sample frames; Stop after the end reports 0.
#pragma once

#include <cstdint>
#include <memory>

#include "interfaces/IQorDS.h"

namespace Qor {

namespace Platform {
class BufferVoice;
}
class CQorDS;

class CDSSoundBuffer : public CQorObject<IDSSoundBuffer> {
public:
  // Holds a reference on root for its whole life.
  explicit CDSSoundBuffer(CQorDS* root);

  void Play() override;
  void Pause() override;
  void Stop() override;
  void Unload() override;
  uint32_t GetLength() override;
  int32_t GetVolume() override;
  int32_t GetPan() override;
  int32_t GetFrequency() override;
  bool Load(IDataStream* data, ISoundReader* reader) override;
  SoundStatus GetStatus() override;
  void SetVolume(int32_t volume) override;
  void SetPan(int32_t pan) override;
  void SetFrequency(int32_t percent) override;

  void PlayLooping(bool loop) override;
  bool IsPlaying() override;
  bool HasEnded() override;
  uint32_t GetPlayPosition() override;
  void SetPlayPosition(uint32_t bytes) override;
  int32_t GetVolumeMb() override;
  void SetVolumeMb(int32_t mB) override;
  int32_t GetPanMb() override;
  void SetPanMb(int32_t mB) override;
  uint32_t GetFrequencyHz() override;
  void SetFrequencyHz(uint32_t hz) override;
  void GetFormat(WaveFormat* out) override;
  uint32_t GetSizeBytes() override;

  ~CDSSoundBuffer() override;

  // Tests: the voice (null when not loaded).
  Platform::BufferVoice* Voice() const { return m_voice.get(); }

private:
  CQorDS* m_root;
  bool m_loaded = false;
  uint32_t m_size = 0;
  uint32_t m_length = 0;
  WaveFormat m_format{};
  std::unique_ptr<Platform::BufferVoice> m_voice;
};

}  // namespace Qor
