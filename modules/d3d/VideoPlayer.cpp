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
                           FrameSink sink, bool loop, uint32_t loopStartMs, std::unique_ptr<IVideoAudioTrack> audio)
    : m_decoder(std::move(decoder)),
      m_audio(std::move(audio)),
      m_clock(std::move(clock)),
      m_sink(std::move(sink)),
      m_loop(loop),
      m_loopStart(loopStartMs),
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

double CVideoPlayer::MediaNowLocked(int64_t nowUs) {
  if (!m_playing || m_ended || m_holding) return m_basePositionMs;
  if (m_audio) {
    if (std::optional<double> heard = m_audio->PositionMs()) {
      RebaseLocked(*heard, nowUs);
      return *heard;
    }
  }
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
  if (m_audio) m_audio->Play();
  m_wake.notify_all();
}

void CVideoPlayer::Pause() {
  std::lock_guard lock(m_mutex);
  if (!m_playing) return;
  const int64_t now = m_clock->NowUs();
  RebaseLocked(MediaNowLocked(now), now);
  m_playing = false;
  m_paused = true;
  if (m_audio) m_audio->Pause();
  m_wake.notify_all();
}

void CVideoPlayer::Stop() {
  std::lock_guard lock(m_mutex);
  if (!m_playing && !m_paused) return;
  m_playing = m_paused = m_ended = m_holding = m_loopEmpty = false;
  RebaseLocked(0.0, m_clock->NowUs());
  m_pendingSeek = 0;
  if (m_audio) m_audio->Seek(0, false);
  m_wake.notify_all();
}

void CVideoPlayer::SetPosition(uint32_t ms) {
  std::lock_guard lock(m_mutex);
  ms = std::min(ms, m_duration.load());
  RebaseLocked(ms, m_clock->NowUs());
  m_pendingSeek = ms;
  m_holding = m_loopEmpty = false;
  if (m_audio) m_audio->Seek(ms, m_playing && !m_ended);
  m_wake.notify_all();
}

uint32_t CVideoPlayer::GetPosition() {
  std::lock_guard lock(m_mutex);
  const double now = MediaNowLocked(m_clock->NowUs());
  return static_cast<uint32_t>(std::clamp(now, 0.0, static_cast<double>(m_duration.load())));
}

bool CVideoPlayer::SetRate(int32_t percent) {
  if (percent <= 0) return false;
  std::lock_guard lock(m_mutex);
  const int64_t now = m_clock->NowUs();
  RebaseLocked(MediaNowLocked(now), now);
  m_rate = percent;
  if (m_audio) m_audio->SetRate(percent);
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
      if (!m_streamFailed) NoteStreamEnd();
      return false;
    }
    NoteFrame(pts);
    if (static_cast<double>(pts) + m_frameMs > ms) {
      m_nextPts = pts;
      m_haveNext = true;
      return true;
    }
  }
}

void CVideoPlayer::NoteFrame(int64_t ptsMs) {
  m_lastPts = std::max(m_lastPts, ptsMs);
  // A header may claim less than the stream holds (an MPEG stream's figure covers only its
  // first packets): the length grows so that the position never stands still under pictures.
  const double end = std::round(static_cast<double>(ptsMs) + m_frameMs);
  if (end > m_duration.load()) m_duration = static_cast<uint32_t>(std::min(end, 4294967295.0));
}

void CVideoPlayer::NoteStreamEnd() {
  // The stream's own length: its last picture's time plus one frame. A header that claims more
  // (a frame count patched high, a file cut short) no longer keeps the video going.
  if (m_lastPts < 0) return;
  const double end = std::round(static_cast<double>(m_lastPts) + m_frameMs);
  m_duration = static_cast<uint32_t>(std::min(end, 4294967295.0));
}

// The stream has nothing more to show: once the clock reaches the end (at once when the stream
// failed) the video loops, holds or ends. False while the end is still ahead.
bool CVideoPlayer::AtEndLocked(std::unique_lock<std::mutex>& lock) {
  const int64_t now = m_clock->NowUs();
  const double media = MediaNowLocked(now);
  const double end = m_duration.load();
  if (!m_streamFailed && media < end) {
    const double waitMs = std::min(kMaxSleepMs, (end - media) * 100.0 / m_rate);
    m_wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(waitMs * 1000.0) + 1));
    return false;
  }
  // A stream that fails ends the video, looping or not: its data cannot be read again.
  if (m_loop && !m_streamFailed) {
    if (m_loopStart < end && !m_loopEmpty) {
      m_loopEmpty = true;  // until the seek brings a picture
      RebaseLocked(m_loopStart, now);
      m_pendingSeek = m_loopStart;
      if (m_audio) m_audio->Seek(m_loopStart, true);
    } else {
      // A loop start at or past the end (or a loop that brought nothing to show) keeps
      // completing at the end: the video plays on, holding its last frame, until it is
      // stopped, sought or closed.
      RebaseLocked(end, now);
      m_holding = true;
      if (m_audio) m_audio->Pause();
    }
  } else {
    RebaseLocked(std::min(media, end), now);
    m_ended = true;
    if (m_audio) m_audio->Pause();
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
      const bool found = SeekTo(target);
      if (found) {
        m_sink(m_next);
        m_haveNext = false;
        ++m_shown;
      }
      lock.lock();
      // A loop whose seek shows a picture is not empty, even when that picture is the stream's
      // last (a loop section of one frame loops for ever).
      if (found) m_loopEmpty = false;
      continue;
    }
    if (!m_playing || m_ended || m_holding) {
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
        m_loopEmpty = false;
        NoteFrame(pts);
      } else {
        m_streamDone = true;
        m_streamFailed = result == Platform::VideoDecoder::Result::Error;
        if (!m_streamFailed) NoteStreamEnd();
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
