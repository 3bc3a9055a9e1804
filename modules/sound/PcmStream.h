// The music engine that stands where the original has its DirectShow stream: MP3 (FFmpeg, through
// platform/media) and MIDI (FluidSynth, through platform/midi) are decoded by a thread of the
// stream into a streamed mixer voice, with the DirectShow stream's state machine: Open, Play,
// Pause, Stop, Close, positions, rate, volume, pan, looping back to the loop start at the end
// and status 3 at the end of a stream that does not loop.
//
// The source is read and moved by the decoder thread alone, with no lock held: a Stop, a seek or
// a Close from the game thread never waits for a decode or for what a source prepares before its
// first read (a SoundFont). A restart drops the voice's queue at once and tells the thread where
// to go on; whatever the thread decoded meanwhile is of the old place and is dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/sound/PlayClock.h"
#include "modules/sound/StreamControl.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/PcmSource.h"

namespace Qor {

class CQorDS;

class CPcmStream : public CQorObject<IStreamControl> {
public:
  // type: "mp3", "mid", "midi", "wav" or "wave" (lower case); others fail to open.
  CPcmStream(CQorDS* root, std::string type);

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

  ~CPcmStream() override;

  // Tests: the voice; waits until the decoder has queued at least `frames` or has stopped;
  // whether the source has what it needs to decode (its SoundFont loaded).
  Platform::StreamVoice* Voice() const { return m_voice.get(); }
  void WaitQueued(size_t frames, uint32_t timeoutMs);
  bool IsSourceReady() const { return m_source && m_source->WaitReady(0); }

  // Frames of 44,100 Hz stereo decoded per step of the thread, and the voice's queue.
  static constexpr size_t kChunkFrames = 2048;
  static constexpr uint32_t kQueueFrames = 22050;

private:
  std::unique_ptr<Platform::IPcmSource> MakeSource(IDataStream* data);
  void ThreadMain();
  // Under m_lock: drops what the voice has queued and goes on from ms (the decoder thread seeks
  // before its next read).
  void RestartAt(uint32_t ms);
  void UpdateEnded();

  CQorDS* m_root;
  std::string m_type;
  IDataStream* m_data = nullptr;
  bool m_open = false;
  bool m_playing = false;
  bool m_paused = false;
  bool m_ended = false;
  bool m_loop = false;
  uint32_t m_length = 0;
  uint32_t m_loopStart = 0;
  double m_rate = 1.0;
  std::unique_ptr<Platform::IPcmSource> m_source;  // read and moved by the decoder thread alone
  std::unique_ptr<Platform::StreamVoice> m_voice;

  // The decoder thread and what it shares with the controlling thread, under m_lock (held for
  // no read or seek of the source, only to hand over a decoded chunk or a request).
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_quit = false;
  bool m_decoding = false;
  bool m_seekPending = false;
  uint32_t m_seekMs = 0;
  uint64_t m_generation = 0;  // one more at every restart: a chunk decoded across one is dropped
  CPlayClock m_clock;          // stretches in the voice's written frames
  std::vector<int16_t> m_chunk;  // the decoder thread's
};

}  // namespace Qor
