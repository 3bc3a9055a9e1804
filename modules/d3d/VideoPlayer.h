// The playback of one video: a decode thread that turns the decoder's frames into pictures at
// the times the video's clock reaches them, and the play, pause, stop, seek, loop and rate
// controls the game thread uses. The clock is the wall clock scaled by the rate (a video's
// sound, once it plays through the mixer, would drive it instead); frames late by more than one
// frame are dropped rather than queued.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "modules/d3d/VideoAudio.h"
#include "platform/media/VideoDecoder.h"

namespace Qor {

// A monotonic time source in microseconds (tests step their own).
class IVideoClock {
public:
  virtual ~IVideoClock() = default;
  virtual int64_t NowUs() = 0;
};

// The steady clock of the process.
std::shared_ptr<IVideoClock> MakeSteadyVideoClock();

class CVideoPlayer {
public:
  // Receives each picture to show (bottom-up RGB24 at the decoder's size), on the decode thread.
  using FrameSink = std::function<void(const std::vector<uint8_t>& pixels)>;

  // Starts the decode thread, stopped at position 0. The video ends (or loops) when its stream
  // does: at the last frame's time plus one frame, whatever its header claims. A looping video
  // whose loop start is at or past that end keeps playing at the end, holding its last frame.
  // With an audio track, the clock follows the sound while it plays.
  CVideoPlayer(std::unique_ptr<Platform::VideoDecoder> decoder, std::shared_ptr<IVideoClock> clock, FrameSink sink,
               bool loop, uint32_t loopStartMs, std::unique_ptr<IVideoAudioTrack> audio = nullptr);
  // Stops and joins the decode thread.
  ~CVideoPlayer();
  CVideoPlayer(const CVideoPlayer&) = delete;
  CVideoPlayer& operator=(const CVideoPlayer&) = delete;

  void Play();   // when neither playing nor ended
  void Pause();  // when playing: the position stays
  void Stop();   // when playing or paused: back to 0, the ended flag cleared
  void SetPosition(uint32_t ms);
  uint32_t GetPosition();
  // The header's figure until the stream has shown more or has ended, then the stream's own.
  uint32_t GetDuration() const { return m_duration.load(); }
  // Percent of normal speed; 0 or less is refused.
  bool SetRate(int32_t percent);
  int32_t GetRate();
  bool GetLoop() const { return m_loop; }
  // Cut to the duration.
  uint32_t GetLoopStart() const { return std::min(m_loopStart, m_duration.load()); }
  int32_t GetFrameRate() const;
  bool IsPlaying();
  bool IsPaused();
  bool IsEnded();

  // The sound (null without one).
  IVideoAudioTrack* GetAudio() const { return m_audio.get(); }

  // Pictures shown and dropped so far (benchmarks and tests).
  uint64_t GetFramesShown() const { return m_shown.load(); }
  uint64_t GetFramesDropped() const { return m_dropped.load(); }

private:
  void Run();
  // The position now; with sound to follow, the base moves with it.
  double MediaNowLocked(int64_t nowUs);
  void RebaseLocked(double positionMs, int64_t nowUs);
  // Decoder work without the lock: seek and decode up to the target; false when nothing came.
  bool SeekTo(uint32_t ms);
  // Decode-thread bookkeeping of each picture decoded and of the end of the stream: the length
  // grows to cover every picture, and becomes the stream's own once its end is reached.
  void NoteFrame(int64_t ptsMs);
  void NoteStreamEnd();
  bool AtEndLocked(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<Platform::VideoDecoder> m_decoder;
  std::unique_ptr<IVideoAudioTrack> m_audio;
  std::shared_ptr<IVideoClock> m_clock;
  FrameSink m_sink;
  const bool m_loop;
  const uint32_t m_loopStart;  // as asked
  std::atomic<uint32_t> m_duration;
  const double m_frameMs;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_quit = false;
  bool m_playing = false;
  bool m_paused = false;
  bool m_ended = false;
  // A looping video that keeps completing at its end: it plays on, showing its last frame.
  bool m_holding = false;
  // A loop's seek has been asked for and no picture has come since.
  bool m_loopEmpty = false;
  std::optional<uint32_t> m_pendingSeek;
  int32_t m_rate = 100;
  double m_basePositionMs = 0.0;
  int64_t m_baseClockUs = 0;

  // Decode-thread state.
  std::vector<uint8_t> m_next;
  int64_t m_nextPts = 0;
  bool m_haveNext = false;
  bool m_streamDone = false;
  bool m_streamFailed = false;
  int64_t m_lastPts = -1;  // the latest picture's time stamp
  int m_consecutiveDrops = 0;

  std::atomic<uint64_t> m_shown {0};
  std::atomic<uint64_t> m_dropped {0};
  std::thread m_thread;
};

}  // namespace Qor
