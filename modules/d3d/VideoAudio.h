// The sound of a video: its audio track decoded on a feeder thread into a stream voice of the
// process's mixer. Its play clock is the video's clock while it has sound to play.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/PcmSource.h"

namespace Qor {

// What the video's playback asks of its sound (tests give their own).
class IVideoAudioTrack {
public:
  virtual ~IVideoAudioTrack() = default;
  // Drops what is queued and goes on from ms, playing when `play`.
  virtual void Seek(uint32_t ms, bool play) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  // Percent of normal speed (above 0).
  virtual void SetRate(int32_t percent) = 0;
  // Hundredths of a decibel, as sound buffers take them.
  virtual void SetVolumeMb(int32_t attenuation) = 0;
  virtual void SetBalanceMb(int32_t balance) = 0;
  // The position of what has been played, in ms of the video; none once its data has run out.
  virtual std::optional<double> PositionMs() = 0;
};

class CVideoAudio final : public IVideoAudioTrack {
public:
  // Plays source through mixer, paused at 0; null when the mixer has no room for a voice.
  static std::unique_ptr<CVideoAudio> Create(Platform::AudioMixer& mixer, std::unique_ptr<Platform::IPcmSource> source);
  // Stops the feeder thread and leaves the mixer.
  ~CVideoAudio() override;

  void Seek(uint32_t ms, bool play) override;
  void Play() override;
  void Pause() override;
  void SetRate(int32_t percent) override;
  void SetVolumeMb(int32_t attenuation) override;
  void SetBalanceMb(int32_t balance) override;
  std::optional<double> PositionMs() override;

private:
  CVideoAudio(std::unique_ptr<Platform::StreamVoice> voice, std::unique_ptr<Platform::IPcmSource> source);
  void Feed();

  std::unique_ptr<Platform::StreamVoice> m_voice;
  std::unique_ptr<Platform::IPcmSource> m_source;
  std::mutex m_mutex;  // the source
  std::condition_variable m_wake;
  bool m_quit = false;
  bool m_sourceDone = false;
  std::atomic<uint32_t> m_baseMs {0};
  std::thread m_thread;
};

}  // namespace Qor
