// The ring-buffer music stream: a 3-second looping mixer buffer refilled half at a
// time, by a thread of its own, from a sound reader (the built-in WAV reader or a plug-in's).
//
// Mended: a failed Open leaves no thread behind; a loop that reads nothing
// (a loop start at the end) fills silence instead of spinning; GetPosition with the loop start
// at the length reports the length instead of looping for ever; Stop after a natural end reports
// stopped; the buffer and its halves are whole sample frames; refill requests raised before a
// reset are dropped by it; the position follows the voice's played frames (CPlayClock) instead of
// adding a truncated lap in milliseconds when the refill thread gets to it, so it neither jumps
// back for a moment at each lap nor drifts at rates whose half buffer is no whole millisecond,
// and reading it never waits for a refill.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "modules/sound/PlayClock.h"
#include "modules/sound/StreamControl.h"
#include "platform/audio/AudioMixer.h"

namespace Qor {

class CQorDS;

class CDSoundStream : public CQorObject<IStreamControl> {
public:
  // reader null: a new built-in WAV reader. threaded false: no refill thread; a test calls Pump.
  CDSoundStream(CQorDS* root, ISoundReader* reader, bool threaded = true);

  bool Open(IDataStream* data, bool loop, uint32_t loopStartMs) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  uint32_t GetLength() override { return m_length; }
  uint32_t GetPosition() override;
  void SetPosition(uint32_t ms) override;
  int32_t GetVolume() override;
  void SetVolume(int32_t volume) override;
  int32_t GetPan() override;
  void SetPan(int32_t pan) override;
  int32_t GetFrequency() override;
  void SetFrequency(int32_t percent) override;
  bool IsLoop() override { return m_loop; }
  uint32_t GetLoopStart() override { return m_loopStart; }
  SoundStatus GetStatus() override;

  ~CDSoundStream() override;

  // Unthreaded streams: does the refill work the mixer has asked for since the last call.
  void Pump();
  // Tests: refill work the mixer asked for that the thread has not done yet.
  bool HasPendingRefill() const { return (m_signal.Peek() & (kFirstHalf | kSecondHalf)) != 0; }
  Platform::BufferVoice* Voice() const { return m_voice.get(); }
  uint32_t BufferSize() const { return m_size; }

private:
  static constexpr uint32_t kFirstHalf = 1;
  static constexpr uint32_t kSecondHalf = 2;
  static constexpr uint32_t kQuit = 4;

  void ThreadMain();
  void Service(uint32_t bits);          // under m_lock
  void Fill(uint32_t offset, uint32_t bytes);  // under m_lock
  // Under m_lock, with the voice stopped: the music from `ms` on, written from the ring's start.
  void Rewrite(uint32_t ms);
  uint32_t ReadInto(uint8_t* out, uint32_t bytes);
  void ResetFill();
  void DropRequests();                  // under m_lock
  void Fail();

  CQorDS* m_root;
  ISoundReader* m_reader;
  IDataStream* m_data = nullptr;
  bool m_threaded;
  bool m_open = false;
  bool m_playing = false;
  bool m_paused = false;
  bool m_exhausted = false;
  uint32_t m_size = 0;
  uint32_t m_length = 0;
  uint32_t m_loopStart = 0;
  bool m_loop = false;
  // Frames written into the ring since the last rewrite, in playing order (under m_lock).
  uint64_t m_written = 0;
  // The voice's played frames at the last rewrite and the music's stretches since (under
  // m_clockLock, which the refill thread holds only to add a loop splice).
  uint64_t m_clockBase = 0;
  CPlayClock m_clock;
  std::mutex m_clockLock;
  WaveFormat m_format{};
  std::unique_ptr<Platform::BufferVoice> m_voice;
  Platform::AudioSignal m_signal;
  std::thread m_thread;
  std::mutex m_lock;
};

}  // namespace Qor
