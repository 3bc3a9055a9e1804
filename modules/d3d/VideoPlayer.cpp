#include "modules/d3d/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Qor {
namespace {

// The longest the decode thread sleeps before it looks at the clock again (the clock may be
// changed under it: a seek, a rate change, a test's clock).
constexpr double kMaxSleepMs = 5.0;
// After this many dropped frames in a row one is shown anyway, so that a machine too slow for
// the video still sees its picture move.
constexpr int kMaxConsecutiveDrops = 8;
// A loop whose seek brings no frame this many times in a row ends the video.
constexpr int kMaxEmptyLoops = 2;

class SteadyVideoClock final : public IVideoClock {
public:
  int64_t NowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::shared_ptr<IVideoClock> MakeSteadyVideoClock() { return std::make_shared<SteadyVideoClock>(); }

CVideoPlayer::CVideoPlayer(std::unique_ptr<Platform::VideoDecoder> decoder, std::shared_ptr<IVideoClock> clock,
                           FrameSink sink, bool loop, uint32_t loopStartMs)
    : m_decoder(std::move(decoder)),
      m_clock(std::move(clock)),
      m_sink(std::move(sink)),
      m_loop(loop),
      m_loopStart(std::min(loopStartMs, m_decoder->GetDurationMs())),
      m_duration(m_decoder->GetDurationMs()),
      m_frameMs(m_decoder->GetFrameRate() > 0 ? 1000.0 / m_decoder->GetFrameRate() : 1000.0 / 30.0) {
  m_baseClockUs = m_clock->NowUs();
  m_pendingSeek = 0;  // the first picture is shown before the video plays
  m_thread = std::thread([this] { Run(); });
}

CVideoPlayer::~CVideoPlayer() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

double CVideoPlayer::MediaNowLocked(int64_t nowUs) const {
  if (!m_playing || m_ended) return m_basePositionMs;
  return m_basePositionMs + static_cast<double>(nowUs - m_baseClockUs) / 1000.0 * m_rate / 100.0;
}

void CVideoPlayer::RebaseLocked(double positionMs, int64_t nowUs) {
  m_basePositionMs = positionMs;
  m_baseClockUs = nowUs;
}

void CVideoPlayer::Play() {
  std::lock_guard lock(m_mutex);
  if (m_ended || m_playing) return;
  RebaseLocked(m_basePositionMs, m_clock->NowUs());
  m_playing = true;
  m_paused = false;
  m_wake.notify_all();
}

void CVideoPlayer::Pause() {
  std::lock_guard lock(m_mutex);
  if (!m_playing) return;
  const int64_t now = m_clock->NowUs();
  RebaseLocked(MediaNowLocked(now), now);
  m_playing = false;
  m_paused = true;
  m_wake.notify_all();
}

void CVideoPlayer::Stop() {
  std::lock_guard lock(m_mutex);
  if (!m_playing && !m_paused) return;
  m_playing = m_paused = m_ended = false;
  RebaseLocked(0.0, m_clock->NowUs());
  m_pendingSeek = 0;
  m_emptyLoops = 0;
  m_wake.notify_all();
}

void CVideoPlayer::SetPosition(uint32_t ms) {
  std::lock_guard lock(m_mutex);
  ms = std::min(ms, m_duration);
  RebaseLocked(ms, m_clock->NowUs());
  m_pendingSeek = ms;
  m_emptyLoops = 0;
  m_wake.notify_all();
}

uint32_t CVideoPlayer::GetPosition() {
  std::lock_guard lock(m_mutex);
  const double now = MediaNowLocked(m_clock->NowUs());
  return static_cast<uint32_t>(std::clamp(now, 0.0, static_cast<double>(m_duration)));
}

bool CVideoPlayer::SetRate(int32_t percent) {
  if (percent <= 0) return false;
  std::lock_guard lock(m_mutex);
  const int64_t now = m_clock->NowUs();
  RebaseLocked(MediaNowLocked(now), now);
  m_rate = percent;
  m_wake.notify_all();
  return true;
}

int32_t CVideoPlayer::GetRate() {
  std::lock_guard lock(m_mutex);
  return m_rate;
}

int32_t CVideoPlayer::GetFrameRate() const { return static_cast<int32_t>(m_decoder->GetFrameRate()); }

bool CVideoPlayer::IsPlaying() {
  std::lock_guard lock(m_mutex);
  return m_playing;
}

bool CVideoPlayer::IsPaused() {
  std::lock_guard lock(m_mutex);
  return m_paused;
}

bool CVideoPlayer::IsEnded() {
  std::lock_guard lock(m_mutex);
  return m_ended;
}

bool CVideoPlayer::SeekTo(uint32_t ms) {
  m_haveNext = false;
  m_streamDone = false;
  m_streamFailed = false;
  if (!m_decoder->Seek(ms)) {
    m_streamDone = m_streamFailed = true;
    return false;
  }
  // The first frame whose showing time reaches the target.
  while (true) {
    int64_t pts = 0;
    Platform::VideoDecoder::Result result = m_decoder->NextFrame(m_next, pts);
    if (result != Platform::VideoDecoder::Result::Frame) {
      m_streamDone = true;
      m_streamFailed = result == Platform::VideoDecoder::Result::Error;
      return false;
    }
    if (static_cast<double>(pts) + m_frameMs > ms) {
      m_nextPts = pts;
      m_haveNext = true;
      return true;
    }
  }
}

// The stream has nothing more to show: once the clock reaches the end (at once when the stream
// failed) the video loops or ends. False while the end is still ahead.
bool CVideoPlayer::AtEndLocked(std::unique_lock<std::mutex>& lock) {
  const int64_t now = m_clock->NowUs();
  const double media = MediaNowLocked(now);
  if (!m_streamFailed && media < m_duration) {
    const double waitMs = std::min(kMaxSleepMs, (m_duration - media) * 100.0 / m_rate);
    m_wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(waitMs * 1000.0) + 1));
    return false;
  }
  // A stream that fails ends the video, looping or not: its data cannot be read again.
  if (m_loop && !m_streamFailed && m_emptyLoops < kMaxEmptyLoops) {
    ++m_emptyLoops;
    // A loop start at the very end would bring nothing to show: the loop starts from the top.
    const uint32_t target = m_loopStart < m_duration ? m_loopStart : 0;
    RebaseLocked(target, now);
    m_pendingSeek = target;
  } else {
    RebaseLocked(std::min(media, static_cast<double>(m_duration)), now);
    m_ended = true;
  }
  return true;
}

void CVideoPlayer::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_quit) {
    if (m_pendingSeek) {
      const uint32_t target = *m_pendingSeek;
      m_pendingSeek.reset();
      lock.unlock();
      if (SeekTo(target)) {
        m_sink(m_next);
        m_haveNext = false;
        ++m_shown;
      }
      lock.lock();
      continue;
    }
    if (!m_playing || m_ended) {
      m_wake.wait(lock);
      continue;
    }
    if (!m_haveNext && !m_streamDone) {
      lock.unlock();
      int64_t pts = 0;
      Platform::VideoDecoder::Result result = m_decoder->NextFrame(m_next, pts);
      lock.lock();
      if (result == Platform::VideoDecoder::Result::Frame) {
        m_haveNext = true;
        m_nextPts = pts;
        m_emptyLoops = 0;
      } else {
        m_streamDone = true;
        m_streamFailed = result == Platform::VideoDecoder::Result::Error;
      }
      continue;
    }
    if (!m_haveNext) {
      AtEndLocked(lock);
      continue;
    }
    const double media = MediaNowLocked(m_clock->NowUs());
    if (static_cast<double>(m_nextPts) <= media) {
      if (media - static_cast<double>(m_nextPts) > m_frameMs && m_consecutiveDrops < kMaxConsecutiveDrops) {
        ++m_consecutiveDrops;
        ++m_dropped;
        m_haveNext = false;
        continue;
      }
      m_consecutiveDrops = 0;
      lock.unlock();
      m_sink(m_next);
      lock.lock();
      m_haveNext = false;
      ++m_shown;
      continue;
    }
    const double waitMs = std::min(kMaxSleepMs, (static_cast<double>(m_nextPts) - media) * 100.0 / m_rate);
    m_wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(waitMs * 1000.0) + 1));
  }
}

}  // namespace Qor
