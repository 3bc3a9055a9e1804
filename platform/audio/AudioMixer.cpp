#include "platform/audio/AudioMixer.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

namespace Qor::Platform {
namespace {

constexpr uint64_t kUnitStep = uint64_t{1} << 32;
constexpr float kFracScale = 1.0f / 4294967296.0f;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// One sample as a float in -1..1.
template <int Bits>
inline float Sample(const uint8_t* p) {
  if constexpr (Bits == 8) {
    return (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
  } else if constexpr (Bits == 16) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) * (1.0f / 32768.0f);
  } else if constexpr (Bits == 24) {
    const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                           (static_cast<uint32_t>(p[2]) << 24)) >> 8;
    return static_cast<float>(v) * (1.0f / 8388608.0f);
  } else {
    int32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<float>(v) * (1.0f / 2147483648.0f);
  }
}

template <int Bits>
inline void Frame(const uint8_t* p, bool stereo, float& l, float& r) {
  l = Sample<Bits>(p);
  r = stereo ? Sample<Bits>(p + Bits / 8) : l;
}

// Mixes `count` output frames of a stretch of frames that does not wrap: the frame at
// cursor >> 32 and the ones after it, each below `limit`; `next(f)` gives the frame that
// follows f for interpolation. Returns the cursor after the last frame.
template <int Bits, class Next>
uint64_t MixStretch(const uint8_t* base, uint32_t block, bool stereo, uint64_t cursor, uint64_t step, float gl,
                    float gr, float* acc, size_t count, Next next) {
  if (step == kUnitStep && static_cast<uint32_t>(cursor) == 0) {
    const uint8_t* p = base + (cursor >> 32) * block;
    for (size_t i = 0; i < count; ++i, p += block) {
      float l, r;
      Frame<Bits>(p, stereo, l, r);
      acc[2 * i] += l * gl;
      acc[2 * i + 1] += r * gr;
    }
    return cursor + (static_cast<uint64_t>(count) << 32);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint64_t f = cursor >> 32;
    float l0, r0;
    Frame<Bits>(base + f * block, stereo, l0, r0);
    const uint32_t frac = static_cast<uint32_t>(cursor);
    if (frac != 0) {
      float l1, r1;
      Frame<Bits>(base + next(f) * block, stereo, l1, r1);
      const float t = static_cast<float>(frac) * kFracScale;
      l0 += (l1 - l0) * t;
      r0 += (r1 - r0) * t;
    }
    acc[2 * i] += l0 * gl;
    acc[2 * i + 1] += r0 * gr;
    cursor += step;
  }
  return cursor;
}

template <class Fn>
uint64_t ByBits(uint16_t bits, Fn&& fn) {
  switch (bits) {
    case 8:
      return fn(std::integral_constant<int, 8>{});
    case 24:
      return fn(std::integral_constant<int, 24>{});
    case 32:
      return fn(std::integral_constant<int, 32>{});
    default:
      return fn(std::integral_constant<int, 16>{});
  }
}

}  // namespace

bool PcmFormat::IsPlayable() const {
  const bool bitsOk = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
  return bitsOk && channels >= 1 && channels <= 8 && sampleRate >= 1 && sampleRate <= 1000000;
}

float GainFromMb(int32_t mB) {
  if (mB <= -10000) return 0.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(mB) / 2000.0));
}

// --- AudioSignal ---

void AudioSignal::Raise(uint32_t bits) {
  const uint32_t before = m_bits.fetch_or(bits, std::memory_order_acq_rel);
  if ((before & bits) != bits) Futex(&m_bits, FUTEX_WAKE_PRIVATE, 0x7FFFFFFF, nullptr);
}

uint32_t AudioSignal::Take() { return m_bits.exchange(0, std::memory_order_acq_rel); }

uint32_t AudioSignal::Wait(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (uint32_t bits = Take()) return bits;
    const auto now = Clock::now();
    if (now >= deadline) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    Futex(&m_bits, FUTEX_WAIT_PRIVATE, 0, &ts);
  }
}

uint32_t AudioSignal::WaitAny(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (uint32_t bits = Peek()) return bits;
    const auto now = Clock::now();
    if (now >= deadline) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    Futex(&m_bits, FUTEX_WAIT_PRIVATE, 0, &ts);
  }
}

// --- AudioVoice ---

AudioVoice::AudioVoice(AudioMixer& mixer, const PcmFormat& format) : m_mixer(mixer), m_format(format) {
  SetFrequency(0);
}

AudioVoice::~AudioVoice() { m_mixer.Detach(this); }

void AudioVoice::SetGainMb(int32_t mB) {
  m_gainMb.store(Clamp(mB, -10000, 0), std::memory_order_relaxed);
  UpdateGains();
}

void AudioVoice::SetPanMb(int32_t mB) {
  m_panMb.store(Clamp(mB, -10000, 10000), std::memory_order_relaxed);
  UpdateGains();
}

void AudioVoice::UpdateGains() {
  const float gain = GainFromMb(m_gainMb.load(std::memory_order_relaxed));
  const int32_t pan = m_panMb.load(std::memory_order_relaxed);
  m_left.store(pan > 0 ? gain * GainFromMb(-pan) : gain, std::memory_order_relaxed);
  m_right.store(pan < 0 ? gain * GainFromMb(pan) : gain, std::memory_order_relaxed);
}

void AudioVoice::SetFrequency(uint32_t hz) {
  if (hz > 1000000) hz = 1000000;
  m_frequency.store(hz, std::memory_order_relaxed);
  const uint64_t heard = hz == 0 ? m_format.sampleRate : hz;
  m_step.store((heard << 32) / kMixerRate, std::memory_order_relaxed);
}

uint32_t AudioVoice::GetEffectiveFrequency() const {
  const uint32_t hz = GetFrequency();
  return hz == 0 ? m_format.sampleRate : hz;
}

bool AudioVoice::IsPlaying() const { return (LoadState() & kPlaying) != 0; }

uint64_t AudioVoice::GetPlayedFrames() const {
  const uint64_t request = m_clockRequest.load(std::memory_order_acquire);
  return request != kNoRequest ? request : m_played.load(std::memory_order_acquire);
}

void AudioVoice::SetClock(uint64_t frames) { m_clockRequest.store(frames, std::memory_order_release); }

void AudioVoice::ApplyClockRequest() {
  const uint64_t request = m_clockRequest.load(std::memory_order_acquire);
  if (request == kNoRequest) return;
  m_played.store(request, std::memory_order_release);
  uint64_t expected = request;
  m_clockRequest.compare_exchange_strong(expected, kNoRequest, std::memory_order_acq_rel);
}

void AudioVoice::SetStateFlags(uint32_t flags) {
  uint32_t old = m_state.load(std::memory_order_acquire);
  while (!m_state.compare_exchange_weak(old, (((old >> 8) + 1) << 8) | flags, std::memory_order_acq_rel)) {
  }
}

bool AudioVoice::EndFromAudio(uint32_t seen, uint32_t flags) {
  return m_state.compare_exchange_strong(seen, (seen & ~0xFFu) | flags, std::memory_order_acq_rel);
}

AudioVoice::MixParams AudioVoice::LoadParams() const {
  MixParams p;
  p.left = m_left.load(std::memory_order_relaxed);
  p.right = m_right.load(std::memory_order_relaxed);
  p.step = m_step.load(std::memory_order_relaxed);
  if (p.step == 0) p.step = 1;
  return p;
}

// --- BufferVoice ---

BufferVoice::BufferVoice(AudioMixer& mixer, const PcmFormat& format, uint32_t sizeBytes)
    : AudioVoice(mixer, format), m_data(sizeBytes, format.SilenceByte()), m_frames(sizeBytes / format.BlockAlign()) {}

BufferVoice::~BufferVoice() { m_mixer.Detach(this); }

void BufferVoice::Play(bool loop) { SetStateFlags(kPlaying | (loop ? kLooping : 0)); }

void BufferVoice::Stop() { SetStateFlags(LoadState() & kLooping); }

uint32_t BufferVoice::GetPositionFrames() const {
  const uint64_t seek = m_seek.load(std::memory_order_acquire);
  return seek != kNoSeek ? static_cast<uint32_t>(seek) : m_publishedFrame.load(std::memory_order_acquire);
}

void BufferVoice::SetPositionBytes(uint32_t bytes) {
  uint32_t frame = bytes / m_format.BlockAlign();
  if (frame >= m_frames) frame = 0;
  m_seek.store(frame, std::memory_order_release);
}

bool BufferVoice::AddNotification(uint32_t offset, AudioSignal* signal, uint32_t bits) {
  const uint32_t count = m_notifyCount.load(std::memory_order_relaxed);
  if (count >= 4 || signal == nullptr || m_frames == 0) return false;
  uint32_t frame = offset / m_format.BlockAlign();
  if (frame >= m_frames) frame = m_frames - 1;
  m_notify[count] = Notification{frame, signal, bits};
  m_notifyCount.store(count + 1, std::memory_order_release);
  return true;
}

void BufferVoice::SetEndSignal(AudioSignal* signal, uint32_t bits) {
  m_endSignal = signal;
  m_endBits = bits;
}

void BufferVoice::MixInto(float* acc, size_t frames) {
  const uint64_t seek = m_seek.load(std::memory_order_acquire);
  if (seek != kNoSeek) {
    m_cursor = seek << 32;
    m_publishedFrame.store(static_cast<uint32_t>(seek), std::memory_order_release);
    uint64_t expected = seek;
    m_seek.compare_exchange_strong(expected, kNoSeek, std::memory_order_acq_rel);
  }
  ApplyClockRequest();
  const uint32_t state = LoadState();
  if ((state & kPlaying) == 0 || m_frames == 0) return;
  m_writes.load(std::memory_order_acquire);  // the owner's writes published so far
  const bool loop = (state & kLooping) != 0;
  const MixParams params = LoadParams();
  const uint32_t block = m_format.BlockAlign();
  const bool stereo = m_format.channels > 1;
  const uint8_t* base = m_data.data();
  const uint32_t total = m_frames;
  const uint64_t end = static_cast<uint64_t>(total) << 32;
  const uint32_t notifyCount = m_notifyCount.load(std::memory_order_acquire);

  size_t done = 0;
  uint64_t cursor = m_cursor;
  bool ended = false;
  // A one-shot play that reached its end: stopped, ended, back at the start.
  auto end_ = [&] {
    ended = true;
    cursor = 0;
    if (EndFromAudio(state, kEnded) && m_endSignal != nullptr) m_endSignal->Raise(m_endBits);
  };
  while (done < frames) {
    if (cursor >= end) {
      if (loop) {
        cursor %= end;
        continue;
      }
      end_();
      break;
    }
    const uint64_t stretch = (end - cursor + params.step - 1) / params.step;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(stretch, frames - done));
    const uint64_t first = cursor >> 32;
    auto next = [&](uint64_t f) -> uint64_t { return f + 1 < total ? f + 1 : (loop ? 0 : f); };
    cursor = ByBits(m_format.bitsPerSample, [&](auto bits) {
      return MixStretch<decltype(bits)::value>(base, block, stereo, cursor, params.step, params.left, params.right,
                                               acc + 2 * done, count, next);
    });
    // A notification fires when the cursor leaves its frame: once per pass, even when the
    // frame is played across two renders.
    const uint64_t left = std::min<uint64_t>(cursor >> 32, total);
    for (uint32_t n = 0; n < notifyCount; ++n) {
      if (m_notify[n].frame >= first && m_notify[n].frame < left) m_notify[n].signal->Raise(m_notify[n].bits);
    }
    AdvanceClock(left - first);
    done += count;
  }
  if (cursor >= end) {
    if (loop) {
      cursor %= end;
    } else if (!ended) {
      end_();
    }
  }
  m_cursor = cursor;
  m_publishedFrame.store(static_cast<uint32_t>(std::min<uint64_t>(cursor >> 32, total - 1)), std::memory_order_release);
}

// --- StreamVoice ---

StreamVoice::StreamVoice(AudioMixer& mixer, const PcmFormat& format, uint32_t capacityFrames)
    : AudioVoice(mixer, format),
      m_ring(static_cast<size_t>(capacityFrames) * format.BlockAlign(), format.SilenceByte()),
      m_capacity(capacityFrames) {}

StreamVoice::~StreamVoice() { m_mixer.Detach(this); }

void StreamVoice::Play() { SetStateFlags(kPlaying); }

void StreamVoice::Pause() { SetStateFlags(0); }

size_t StreamVoice::FreeFrames() const { return m_capacity - QueuedFrames(); }

size_t StreamVoice::QueuedFrames() const {
  const uint64_t write = m_write.load(std::memory_order_acquire);
  // Frames a published flush discards are no longer queued: Flush has waited out any pass that
  // could still read them, so the producer may overwrite them before the mixer applies it. The
  // flush is looked at first: once the audio thread has withdrawn it, its read position is set.
  const uint64_t flush = m_flushTo.load(std::memory_order_seq_cst);
  uint64_t read = m_read.load(std::memory_order_seq_cst);
  if (flush != kNoFlush) read = std::max(read, flush);
  return static_cast<size_t>(write - std::min(read, write));
}

size_t StreamVoice::Write(const void* data, size_t frames) {
  const size_t count = std::min(frames, FreeFrames());
  if (count == 0) return 0;
  const uint32_t block = m_format.BlockAlign();
  const uint64_t write = m_write.load(std::memory_order_relaxed);
  const size_t at = static_cast<size_t>(write % m_capacity);
  const size_t first = std::min(count, m_capacity - at);
  const auto* src = static_cast<const uint8_t*>(data);
  std::memcpy(m_ring.data() + at * block, src, first * block);
  if (count > first) std::memcpy(m_ring.data(), src + first * block, (count - first) * block);
  m_write.store(write + count, std::memory_order_release);
  return count;
}

bool StreamVoice::WaitForSpace(size_t frames, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  frames = std::min(frames, m_capacity);
  for (;;) {
    if (FreeFrames() >= frames) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    m_spaceSignal.Wait(static_cast<uint32_t>(std::min<long long>(left + 1, 50)));
  }
}

void StreamVoice::EndOfData() { m_endOfData.store(true, std::memory_order_release); }

void StreamVoice::Flush(uint64_t clockFrames) {
  m_endOfData.store(false, std::memory_order_release);
  // The clock and the flush point are published as one: a pass takes both or neither. A pass
  // that took the flush without the clock, or the clock without the flush, would count the frames
  // it mixes on the wrong clock, and the position would be a pass off until the next seek.
  while (m_flushLock.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  SetClock(clockFrames);
  m_flushTo.store(m_write.load(std::memory_order_acquire), std::memory_order_seq_cst);
  m_flushLock.store(false, std::memory_order_release);
  // A pass that began before the flush was published may still be mixing the old frames; once it
  // is over every later pass drops them first, and their room is the producer's at once. Without
  // that the producer of a full ring would wait for a render to free it, and what it decodes
  // after the seek would arrive a pass late.
  m_mixer.WaitForRender();
  // That pass may also have found the old data drained. Nothing after the flush has ended yet:
  // a reader must not see the old end until the next pass clears it.
  m_drained.store(false, std::memory_order_release);
}

void StreamVoice::SetSignal(AudioSignal* signal, uint32_t spaceBits, uint32_t endBits) {
  m_spaceBits = spaceBits;
  m_endBits = endBits;
  m_signal.store(signal, std::memory_order_release);
}

void StreamVoice::MixInto(float* acc, size_t frames) {
  uint64_t read = m_read.load(std::memory_order_relaxed);
  // Never waits: while the controlling thread publishes a flush, this pass goes on with the old
  // frames on the old clock and the next one takes the flush.
  if (!m_flushLock.exchange(true, std::memory_order_acquire)) {
    const uint64_t flush = m_flushTo.load(std::memory_order_seq_cst);
    if (flush != kNoFlush) {
      read = flush;
      m_frac = 0;
      m_read.store(read, std::memory_order_seq_cst);
      m_drained.store(false, std::memory_order_release);
      ApplyClockRequest();
      // Withdrawn last: a reader that finds no flush pending finds the read position it set.
      m_flushTo.store(kNoFlush, std::memory_order_seq_cst);
      m_spaceSignal.Raise(1);
    }
    m_flushLock.store(false, std::memory_order_release);
  }
  const uint32_t state = LoadState();
  if ((state & kPlaying) == 0 || m_capacity == 0) return;
  const MixParams params = LoadParams();
  const uint32_t block = m_format.BlockAlign();
  const bool stereo = m_format.channels > 1;
  const uint8_t* base = m_ring.data();
  const uint64_t startRead = read;

  size_t done = 0;
  while (done < frames) {
    const uint64_t write = m_write.load(std::memory_order_acquire);
    const uint64_t avail = write - read;
    if (avail == 0) {
      if (m_endOfData.load(std::memory_order_acquire) && m_write.load(std::memory_order_acquire) == read) {
        if (!m_drained.exchange(true, std::memory_order_acq_rel)) {
          if (AudioSignal* signal = m_signal.load(std::memory_order_acquire)) signal->Raise(m_endBits);
        }
      }
      break;  // underrun or end: the rest stays silent
    }
    // A stretch that neither wraps in the ring nor passes the last written frame.
    const size_t at = static_cast<size_t>(read % m_capacity);
    const uint64_t limit = std::min<uint64_t>(avail, m_capacity - at);
    const uint64_t cursor = static_cast<uint64_t>(m_frac);
    const uint64_t end = limit << 32;
    const uint64_t stretch = (end - cursor + params.step - 1) / params.step;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(stretch, frames - done));
    const uint8_t* stretchBase = base + at * block;
    // Interpolation takes the next frame of the stretch; the stretch's last frame is held.
    const uint64_t after = ByBits(m_format.bitsPerSample, [&](auto bits) {
      return MixStretch<decltype(bits)::value>(stretchBase, block, stereo, cursor, params.step, params.left,
                                               params.right, acc + 2 * done, count,
                                               [limit](uint64_t f) { return f + 1 < limit ? f + 1 : f; });
    });
    if ((after >> 32) >= limit) {
      read += limit;  // a fast step may overshoot the stretch: its remainder is dropped
      m_frac = (after >> 32) == limit ? static_cast<uint32_t>(after) : 0;
    } else {
      read += after >> 32;
      m_frac = static_cast<uint32_t>(after);
    }
    done += count;
  }
  if (read != startRead) {
    m_read.store(read, std::memory_order_release);
    AdvanceClock(read - startRead);
    m_spaceSignal.Raise(1);
    if (AudioSignal* signal = m_signal.load(std::memory_order_acquire)) signal->Raise(m_spaceBits);
  }
}

// --- AudioMixer ---

AudioMixer::AudioMixer() = default;

AudioMixer::~AudioMixer() = default;

AudioMixer& AudioMixer::Shared() {
  static AudioMixer* shared = new AudioMixer();  // lives until the process ends
  return *shared;
}

std::unique_ptr<BufferVoice> AudioMixer::CreateBufferVoice(const PcmFormat& format, uint32_t sizeBytes) {
  if (!format.IsPlayable() || sizeBytes < format.BlockAlign() || sizeBytes > (1u << 30)) return nullptr;
  std::unique_ptr<BufferVoice> voice(new (std::nothrow) BufferVoice(*this, format, sizeBytes));
  if (!voice || !Attach(voice.get())) return nullptr;
  return voice;
}

std::unique_ptr<StreamVoice> AudioMixer::CreateStreamVoice(const PcmFormat& format, uint32_t capacityFrames) {
  if (!format.IsPlayable() || capacityFrames < 2 || uint64_t{capacityFrames} * format.BlockAlign() > (1u << 30)) {
    return nullptr;
  }
  std::unique_ptr<StreamVoice> voice(new (std::nothrow) StreamVoice(*this, format, capacityFrames));
  if (!voice || !Attach(voice.get())) return nullptr;
  return voice;
}

bool AudioMixer::Attach(AudioVoice* voice) {
  std::lock_guard lock(m_control);
  for (auto& slot : m_slots) {
    if (slot.load(std::memory_order_relaxed) == nullptr) {
      slot.store(voice, std::memory_order_seq_cst);
      return true;
    }
  }
  return false;
}

void AudioMixer::Detach(AudioVoice* voice) {
  bool found = false;
  {
    std::lock_guard lock(m_control);
    for (auto& slot : m_slots) {
      if (slot.load(std::memory_order_relaxed) == voice) {
        slot.store(nullptr, std::memory_order_seq_cst);
        found = true;
        break;
      }
    }
  }
  // A Render that started before the slot was cleared may still read the voice: wait for it.
  if (found) WaitForRender();
}

void AudioMixer::WaitForRender() const {
  const uint64_t epoch = m_epoch.load(std::memory_order_seq_cst);
  if ((epoch & 1) == 0) return;
  while (m_epoch.load(std::memory_order_seq_cst) == epoch) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

size_t AudioMixer::VoiceCount() const {
  size_t count = 0;
  for (const auto& slot : m_slots) count += slot.load(std::memory_order_relaxed) != nullptr ? 1 : 0;
  return count;
}

void AudioMixer::Render(int16_t* out, size_t frames) {
  m_epoch.fetch_add(1, std::memory_order_seq_cst);
  size_t left = frames;
  while (left > 0) {
    const size_t n = std::min(left, kChunkFrames);
    std::fill(m_acc, m_acc + 2 * n, 0.0f);
    for (auto& slot : m_slots) {
      if (AudioVoice* voice = slot.load(std::memory_order_seq_cst)) voice->MixInto(m_acc, n);
    }
    for (size_t i = 0; i < 2 * n; ++i) {
      const float v = m_acc[i] * 32768.0f;
      out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : (v <= -32768.0f ? -32768 : std::lrintf(v)));
    }
    out += 2 * n;
    left -= n;
  }
  m_epoch.fetch_add(1, std::memory_order_seq_cst);
  m_rendered.fetch_add(frames, std::memory_order_release);
}

}  // namespace Qor::Platform
