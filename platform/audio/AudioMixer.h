// The one mixer of the process and its voices (design section 4): every sound of the sound
// module and the sound of videos is a voice here, mixed to 44,100 Hz, signed 16-bit,
// interleaved stereo, either into the SDL audio device (AudioOutput.h) or, for tests and
// benchmarks, into a caller's buffer by Render.
//
// Threads. Voices are created, controlled and destroyed on any thread but the audio thread (one
// thread at a time per voice); Render runs on the audio thread. Render never blocks, never
// decodes and never allocates: controls reach it through atomics, and the audio thread answers
// through atomics and AudioSignal. Destroying a voice returns once the audio thread no longer
// reads it.
//
// Units: gain and pan in hundredths of a decibel (gain 10^(mB / 2000), -10000 and below silent;
// a positive pan attenuates the left channel by that much, a negative one the right channel);
// frequency in Hz (0: the voice's own sample rate); positions in bytes of the voice's data or in
// sample frames, as each call says.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Qor::Platform {

inline constexpr uint32_t kMixerRate = 44100;

// The layout of a voice's samples: 8-bit unsigned, or 16-, 24- or 32-bit signed little-endian
// integers; 1 to 8 interleaved channels (mono is heard on both sides; of more channels, the
// first two are heard).
struct PcmFormat {
  uint32_t sampleRate = kMixerRate;
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;

  uint32_t BlockAlign() const { return static_cast<uint32_t>(channels) * (bitsPerSample / 8u); }
  // A layout the mixer can play (rate 1..1,000,000 Hz).
  bool IsPlayable() const;
  // The byte value of silence (0x80 for 8-bit, 0 otherwise).
  uint8_t SilenceByte() const { return bitsPerSample == 8 ? 0x80 : 0; }
};

// Linear gain of an attenuation in hundredths of a decibel (0 at -10000 and below).
float GainFromMb(int32_t mB);

// A word of event bits that the audio thread raises and another thread waits for. Raising never
// blocks; waiting clears the bits it returns.
class AudioSignal {
public:
  void Raise(uint32_t bits);
  // The raised bits, cleared (0 when none).
  uint32_t Take();
  // Waits until any bit is raised or timeoutMs pass; returns the raised bits, cleared (0 after a
  // time-out).
  uint32_t Wait(uint32_t timeoutMs);
  // Waits like Wait but leaves the bits raised; returns them.
  uint32_t WaitAny(uint32_t timeoutMs);
  uint32_t Peek() const { return m_bits.load(std::memory_order_acquire); }

private:
  std::atomic<uint32_t> m_bits{0};
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

class AudioMixer;

// What every voice has: gain, pan, frequency and a play clock.
class AudioVoice {
public:
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;
  // Leaves the mixer; returns after the audio thread has let go of the voice.
  virtual ~AudioVoice();

  const PcmFormat& Format() const { return m_format; }
  AudioMixer& Mixer() const { return m_mixer; }

  void SetGainMb(int32_t mB);
  int32_t GetGainMb() const { return m_gainMb.load(std::memory_order_relaxed); }
  void SetPanMb(int32_t mB);
  int32_t GetPanMb() const { return m_panMb.load(std::memory_order_relaxed); }
  // Hz; 0 plays at the voice's own rate. Limited to 1..1,000,000.
  void SetFrequency(uint32_t hz);
  // The frequency as set (0: own rate).
  uint32_t GetFrequency() const { return m_frequency.load(std::memory_order_relaxed); }
  // The frequency heard, in Hz.
  uint32_t GetEffectiveFrequency() const;

  bool IsPlaying() const;

  // The play clock: sample frames of this voice that the mixer has consumed (mixed to the
  // output) since the voice was made, or since the clock was last set.
  uint64_t GetPlayedFrames() const;

protected:
  AudioVoice(AudioMixer& mixer, const PcmFormat& format);
  // Called by Render for every voice in the mixer, playing or not.
  virtual void MixInto(float* acc, size_t frames) = 0;
  // Sets the play clock to the value SetClock asked for, if any (the audio thread, from MixInto,
  // together with whatever else the request belongs to).
  void ApplyClockRequest();

  // State word: generation in the bits above 8, and these flags.
  static constexpr uint32_t kPlaying = 1;
  static constexpr uint32_t kEnded = 2;
  static constexpr uint32_t kLooping = 4;
  // Replaces the flags (and starts a new generation) from the controlling thread.
  void SetStateFlags(uint32_t flags);
  // From the audio thread: replaces the flags only when the state is still `seen`.
  bool EndFromAudio(uint32_t seen, uint32_t flags);
  uint32_t LoadState() const { return m_state.load(std::memory_order_acquire); }

  // Per-render values for the audio thread.
  struct MixParams {
    float left = 1.0f;
    float right = 1.0f;
    uint64_t step = uint64_t{1} << 32;  // source frames per output frame, 32.32 fixed point
  };
  MixParams LoadParams() const;

  // Asks for the play clock to be set (the controlling thread); GetPlayedFrames reads the value
  // at once.
  void SetClock(uint64_t frames);
  // From the audio thread.
  void AdvanceClock(uint64_t frames) { m_played.fetch_add(frames, std::memory_order_release); }

  AudioMixer& m_mixer;
  const PcmFormat m_format;

private:
  friend class AudioMixer;
  void UpdateGains();

  std::atomic<int32_t> m_gainMb{0};
  std::atomic<int32_t> m_panMb{0};
  std::atomic<uint32_t> m_frequency{0};
  std::atomic<float> m_left{1.0f};
  std::atomic<float> m_right{1.0f};
  std::atomic<uint64_t> m_step{uint64_t{1} << 32};
  std::atomic<uint32_t> m_state{0};
  std::atomic<uint64_t> m_played{0};
  static constexpr uint64_t kNoRequest = ~uint64_t{0};
  std::atomic<uint64_t> m_clockRequest{kNoRequest};
};

// A voice over one whole buffer of samples that its owner writes (like a DirectSound static
// buffer): plays once or looping from a settable position, signals its end and positions that
// the play cursor passes.
class BufferVoice final : public AudioVoice {
public:
  ~BufferVoice() override;

  // The samples, silence when made. The owner may write any part that is not being played
  // (for a ring buffer: the half the play cursor is not in); what it writes while the voice plays
  // reaches the audio thread with PublishWrites.
  uint8_t* Data() { return m_data.data(); }
  // Makes what was written into Data() so far visible to the audio thread's next pass (writes
  // made while the voice is stopped are published by Play).
  void PublishWrites() { m_writes.fetch_add(1, std::memory_order_release); }
  uint32_t SizeBytes() const { return static_cast<uint32_t>(m_data.size()); }
  uint32_t SizeFrames() const { return m_frames; }

  // Plays from the current position, once or looping; clears the end flag.
  void Play(bool loop);
  // Stops; the position stays.
  void Stop();
  bool IsLooping() const { return (LoadState() & kLooping) != 0; }
  // True when a one-shot play reached the end (the position is then 0 again), until the next
  // Play.
  bool HasEnded() const { return (LoadState() & kEnded) != 0; }

  // The play cursor in bytes (a whole frame) or frames. Set: rounded down to a whole frame;
  // at or past the end: 0.
  uint32_t GetPositionBytes() const { return GetPositionFrames() * m_format.BlockAlign(); }
  void SetPositionBytes(uint32_t bytes);
  uint32_t GetPositionFrames() const;

  // Raises bits on signal whenever the play cursor plays the frame holding byte `offset`
  // (offsets past the end: the last frame). Set up before playing; at most 4.
  bool AddNotification(uint32_t offset, AudioSignal* signal, uint32_t bits);
  // Raises bits on signal when a one-shot play ends.
  void SetEndSignal(AudioSignal* signal, uint32_t bits);

private:
  friend class AudioMixer;
  BufferVoice(AudioMixer& mixer, const PcmFormat& format, uint32_t sizeBytes);
  void MixInto(float* acc, size_t frames) override;

  std::vector<uint8_t> m_data;
  uint32_t m_frames = 0;
  struct Notification {
    uint32_t frame = 0;
    AudioSignal* signal = nullptr;
    uint32_t bits = 0;
  };
  Notification m_notify[4];
  std::atomic<uint32_t> m_notifyCount{0};
  AudioSignal* m_endSignal = nullptr;
  uint32_t m_endBits = 0;
  // Audio thread: the cursor in 32.32 fixed-point frames; published frame for other threads.
  uint64_t m_cursor = 0;
  std::atomic<uint32_t> m_publishedFrame{0};
  std::atomic<uint32_t> m_writes{0};
  static constexpr uint64_t kNoSeek = ~uint64_t{0};
  std::atomic<uint64_t> m_seek{kNoSeek};
};

// A voice fed by a producer thread through a single-producer ring (music engines, the sound of
// videos). The producer writes whole frames; the audio thread consumes them; when the ring runs
// dry before the end of data the voice plays silence and its clock stands still.
class StreamVoice final : public AudioVoice {
public:
  ~StreamVoice() override;

  // Starts or resumes consuming; Pause keeps what is queued.
  void Play();
  void Pause();

  // --- producer side (one thread at a time) ---
  // Copies up to `frames` whole frames, as many as fit; returns how many.
  size_t Write(const void* data, size_t frames);
  size_t FreeFrames() const;
  size_t QueuedFrames() const;
  size_t CapacityFrames() const { return m_capacity; }
  // Waits until at least `frames` are free (true) or timeoutMs pass (false).
  bool WaitForSpace(size_t frames, uint32_t timeoutMs);
  // No more data follows (until Flush): when the ring has drained the voice reports IsDrained,
  // raises its end bits and stops consuming.
  void EndOfData();
  bool IsEndOfData() const { return m_endOfData.load(std::memory_order_acquire); }
  bool IsDrained() const { return m_drained.load(std::memory_order_acquire); }
  // Drops everything queued (the audio thread skips it from its next pass; FreeFrames grows at
  // once), clears the end of data and the drained state and sets the play clock to clockFrames,
  // all seen by readers on return. Waits for a render under way to finish: not to be called from
  // the audio thread.
  void Flush(uint64_t clockFrames = 0);
  // Raises spaceBits on signal whenever the audio thread consumed frames, and endBits when the
  // voice drained after EndOfData.
  void SetSignal(AudioSignal* signal, uint32_t spaceBits, uint32_t endBits);
  // Frames written since the voice was made (the producer's count).
  uint64_t WrittenFrames() const { return m_write.load(std::memory_order_acquire); }

private:
  friend class AudioMixer;
  StreamVoice(AudioMixer& mixer, const PcmFormat& format, uint32_t capacityFrames);
  void MixInto(float* acc, size_t frames) override;

  std::vector<uint8_t> m_ring;
  size_t m_capacity = 0;
  std::atomic<uint64_t> m_write{0};  // frames written (producer)
  std::atomic<uint64_t> m_read{0};   // frames consumed (audio thread)
  std::atomic<bool> m_endOfData{false};
  std::atomic<bool> m_drained{false};
  static constexpr uint64_t kNoFlush = ~uint64_t{0};
  std::atomic<uint64_t> m_flushTo{kNoFlush};
  // Held while a flush and its clock are published or taken (the audio thread only tries it).
  std::atomic<bool> m_flushLock{false};
  uint32_t m_frac = 0;  // audio thread: fraction of a frame, 0.32 fixed point
  AudioSignal m_spaceSignal;  // the producer's own wait
  std::atomic<AudioSignal*> m_signal{nullptr};
  uint32_t m_spaceBits = 0;
  uint32_t m_endBits = 0;
};

// The mixer. One shared instance serves the audio device (Shared()); tests and benchmarks make
// their own and call Render themselves.
class AudioMixer {
public:
  static constexpr size_t kMaxVoices = 256;
  // Frames mixed per inner pass of Render.
  static constexpr size_t kChunkFrames = 512;

  AudioMixer();
  // Every voice must be destroyed first.
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // The process's mixer, the one the audio device plays (made on first use, never destroyed).
  static AudioMixer& Shared();

  // A new voice (silent data, stopped, gain 0, pan 0, own rate), or null for a format the mixer
  // cannot play, a size of 0 or above 1 GiB, or when kMaxVoices voices exist.
  std::unique_ptr<BufferVoice> CreateBufferVoice(const PcmFormat& format, uint32_t sizeBytes);
  std::unique_ptr<StreamVoice> CreateStreamVoice(const PcmFormat& format, uint32_t capacityFrames);

  // Mixes `frames` interleaved stereo frames into out (the audio thread, or a test).
  void Render(int16_t* out, size_t frames);
  // Frames rendered so far.
  uint64_t RenderedFrames() const { return m_rendered.load(std::memory_order_acquire); }
  size_t VoiceCount() const;
  // Returns once a Render that is under way has finished (at once when none is): after a voice
  // was stopped, its owner may then rewrite any part of its data.
  void WaitForRender() const;

private:
  friend class AudioVoice;
  friend class BufferVoice;
  friend class StreamVoice;
  bool Attach(AudioVoice* voice);
  void Detach(AudioVoice* voice);

  std::atomic<AudioVoice*> m_slots[kMaxVoices] = {};
  mutable std::mutex m_control;  // attach and detach (never taken by Render)
  std::atomic<uint64_t> m_epoch{0};  // odd while Render runs
  std::atomic<uint64_t> m_rendered{0};
  float m_acc[kChunkFrames * 2] = {};
};

}  // namespace Qor::Platform
