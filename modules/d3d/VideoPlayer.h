// The playback of one video: a decode thread that turns the decoder's frames into pictures at
// the times the video's clock reaches them, and the play, pause, stop, seek, loop and rate
// controls the game thread uses. The clock is the wall clock scaled by the rate (a video's
// sound, once it plays through the mixer, would drive it instead); frames late by more than one
// frame are dropped rather than queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

  // Starts the decode thread, stopped at position 0. A loop start at or past the duration is
  // cut to the duration; the loop then starts again from the beginning.
  CVideoPlayer(std::unique_ptr<Platform::VideoDecoder> decoder, std::shared_ptr<IVideoClock> clock, FrameSink sink,
               bool loop, uint32_t loopStartMs);
  // Stops and joins the decode thread.
  ~CVideoPlayer();
  CVideoPlayer(const CVideoPlayer&) = delete;
  CVideoPlayer& operator=(const CVideoPlayer&) = delete;

  void Play();   // when neither playing nor ended
  void Pause();  // when playing: the position stays
  void Stop();   // when playing or paused: back to 0, the ended flag cleared
  void SetPosition(uint32_t ms);
  uint32_t GetPosition();
  uint32_t GetDuration() const { return m_duration; }
  // Percent of normal speed; 0 or less is refused.
  bool SetRate(int32_t percent);
  int32_t GetRate();
  bool GetLoop() const { return m_loop; }
  uint32_t GetLoopStart() const { return m_loopStart; }
  int32_t GetFrameRate() const;
  bool IsPlaying();
  bool IsPaused();
  bool IsEnded();

  // Pictures shown and dropped so far (benchmarks and tests).
  uint64_t GetFramesShown() const { return m_shown.load(); }
  uint64_t GetFramesDropped() const { return m_dropped.load(); }

private:
  void Run();
  double MediaNowLocked(int64_t nowUs) const;
  void RebaseLocked(double positionMs, int64_t nowUs);
  // Decoder work without the lock: seek and decode up to the target; false when nothing came.
  bool SeekTo(uint32_t ms);
  bool AtEndLocked(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<Platform::VideoDecoder> m_decoder;
  std::shared_ptr<IVideoClock> m_clock;
  FrameSink m_sink;
  const bool m_loop;
  uint32_t m_loopStart;
  const uint32_t m_duration;
  const double m_frameMs;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_quit = false;
  bool m_playing = false;
  bool m_paused = false;
  bool m_ended = false;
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
  int m_emptyLoops = 0;
  int m_consecutiveDrops = 0;

  std::atomic<uint64_t> m_shown {0};
  std::atomic<uint64_t> m_dropped {0};
  std::thread m_thread;
};

}  // namespace Qor
