/*
 * Plays MP3, WAV or MIDI music by decoding it on a thread of its own into stereo 16-bit chunks for
 * a mixer stream voice at the mixer's rate. Open builds the source and the voice and starts the
 * thread. The thread waits on m_wake until m_decoding is set and reads kChunkFrames at a time. At
 * the music's end it either seeks to the loop start and records a splice in m_clock, or marks the
 * end of the voice's data. Seeks and stops go through RestartAt, which flushes the voice, bumps
 * m_generation and hands the seek to the thread; the position comes from played frames through
 * m_clock.
 */
#include "modules/sound/PcmStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "modules/sound/QorDS.h"
#include "modules/sound/SoundUnits.h"
#include "platform/media/MediaLoader.h"
#if QOR_HAVE_MIDI
#include "platform/midi/MidiLoader.h"
#endif

namespace Qor {
namespace {

using Platform::IPcmSource;

Platform::MediaIo IoOver(IDataStream* data) {
  Platform::MediaIo io;
  io.read = [data](uint8_t* buffer, int size) {
    // The size is a count of single bytes; a request of 0 or less reads nothing.
    return size <= 0 ? 0 : static_cast<int>(data->Read(buffer, 1, static_cast<uint32_t>(size)));
  };
  io.seek = [data](int64_t at) -> int64_t {
    // A seek outside 0 to the stream's size answers -1 without moving; otherwise the stream's own
    // position after the seek is returned.
    if (at < 0 || at > static_cast<int64_t>(data->GetSize())) return -1;
    data->Seek(static_cast<int32_t>(at), SEEK_FROM_START);
    return data->GetPosition();
  };
  io.size = [data] { return static_cast<int64_t>(data->GetSize()); };
  return io;
}

std::vector<uint8_t> ReadWhole(IDataStream* data) {
  // An empty stream yields an empty vector without a read; otherwise the vector is cut to what
  // Read returned.
  std::vector<uint8_t> bytes(data->GetSize());
  data->Seek(0, SEEK_FROM_START);
  const uint32_t got = bytes.empty() ? 0 : data->Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
  bytes.resize(got);
  return bytes;
}

}  // namespace

// Like the original's DirectShow stream, it holds no reference on the root: the facade that owns it
// does.
CPcmStream::CPcmStream(CQorDS* root, std::string type) : m_root(root), m_type(std::move(type)) {}

// The source can still read the data stream through IoOver, so Close joins the thread and drops
// the source before the data is released.
CPcmStream::~CPcmStream() {
  Close();
  if (m_data != nullptr) m_data->Release();
}

std::unique_ptr<IPcmSource> CPcmStream::MakeSource(IDataStream* data) {
  std::string error;
  // MP3 and both WAV spellings go to the media decoder, which pulls the data through IoOver; MIDI
  // gets the whole file read into memory.
  if (m_type == "mp3" || m_type == "wav" || m_type == "wave") {
    auto source = Platform::OpenMediaAudio(IoOver(data), m_type == "mp3" ? "mp3" : "wav", &error);
    // A decoder that cannot open writes its reason to stderr and returns null, which Open turns
    // into a failure.
    if (!source) std::fprintf(stderr, "QorDS6: %s music cannot be decoded: %s\n", m_type.c_str(), error.c_str());
    return source;
  }
  if (m_type == "mid" || m_type == "midi") {
#if QOR_HAVE_MIDI
    auto source = Platform::OpenMidiMusic(ReadWhole(data), &error);
    if (!source) std::fprintf(stderr, "QorDS6: MIDI music cannot be opened: %s\n", error.c_str());
    return source;
#else
    (void)ReadWhole;
    std::fprintf(stderr,
                 "QorDS6: MIDI music cannot play: this build has no MIDI renderer "
                 "(Qor::Platform::OpenMidiSource of platform/midi is missing)\n");
    return nullptr;
#endif
  }
  return nullptr;
}

bool CPcmStream::Open(IDataStream* data, bool loop, uint32_t loopStartMs) {
  Platform::AudioMixer* mixer = m_root->GetMixer();
  if (m_open || mixer == nullptr || data == nullptr) return false;
  // Only these five types are accepted, and the type is fixed at construction, so a stream of any
  // other type never opens.
  if (m_type != "mp3" && m_type != "mid" && m_type != "midi" && m_type != "wav" && m_type != "wave") return false;
  if (m_data != data) {
    data->AddRef();
    if (m_data != nullptr) m_data->Release();
    m_data = data;
  }
  std::unique_ptr<IPcmSource> source = MakeSource(data);
  // A source of length 0 is refused like a missing one.
  if (!source || source->GetLengthMs() == 0) {
    m_length = 0;
    return false;
  }
  // Chunks are written as stereo 16-bit at the mixer's rate, matching m_chunk's two values per
  // frame; kQueueFrames bounds how far ahead the voice holds data.
  auto voice = mixer->CreateStreamVoice(Platform::PcmFormat{Platform::kMixerRate, 2, 16}, kQueueFrames);
  if (!voice) {
    m_length = 0;
    return false;
  }
  m_source = std::move(source);
  m_voice = std::move(voice);
  m_length = m_source->GetLengthMs();
  m_loop = loop;
  m_loopStart = std::min(loopStartMs, m_length);
  m_ended = m_playing = m_paused = false;
  m_rate = 1.0;
  // Two samples per frame for the stereo chunk buffer.
  m_chunk.assign(kChunkFrames * 2, 0);
  {
    std::lock_guard lock(m_lock);
    m_quit = false;
    m_seekPending = false;  // a new source starts at its beginning
    m_clock.Restart(0, 0);
    m_decoding = true;
  }
  // The thread starts with m_decoding set, so it fills the queue before Play.
  m_thread = std::thread([this] { ThreadMain(); });
  m_open = true;
  return true;
}

void CPcmStream::RestartAt(uint32_t ms) {
  // The voice is flushed at its written count, and the clock maps frames from that count on to ms.
  const uint64_t at = m_voice->WrittenFrames();
  m_voice->Flush(at);
  m_clock.Restart(at, ms);
  m_seekPending = true;
  m_seekMs = ms;
  // Bumping the generation makes the thread drop any chunk it decoded for the old place.
  ++m_generation;
  m_decoding = true;
  m_wake.notify_all();
}

void CPcmStream::ThreadMain() {
  int emptyLoops = 0;
  for (;;) {
    uint64_t generation = 0;
    bool seek = false;
    uint32_t seekMs = 0;
    {
      std::unique_lock lock(m_lock);
      // The thread sleeps while there is nothing to decode: after the end of the data until a
      // restart, or until Close sets m_quit.
      m_wake.wait(lock, [this] { return m_quit || m_decoding; });
      if (m_quit) return;
      generation = m_generation;
      // The seek request is taken and cleared under the lock; the seek itself runs outside it, as
      // decoding does.
      seek = std::exchange(m_seekPending, false);
      seekMs = m_seekMs;
    }
    if (seek) {
      m_source->SeekMs(seekMs);
      emptyLoops = 0;
    }
    // Short waits, so that a restart or a quit is seen soon.
    if (!m_source->WaitReady(20)) continue;
    // Decoding waits until a whole chunk fits, so Write never has to take less than a chunk.
    if (m_voice->FreeFrames() < kChunkFrames) {
      m_voice->WaitForSpace(kChunkFrames, 20);
      continue;
    }
    const size_t n = m_source->Read(m_chunk.data(), kChunkFrames);
    if (n > 0) emptyLoops = 0;
    // The end of the music: back to the loop start, or the end of the voice's data.
    const bool end = n < kChunkFrames;
    // A short read is the end. It loops only with a loop start before the length and a seek that
    // succeeds, and only if this pass read something or is the first empty one; a second empty
    // pass in a row ends the music instead of seeking for ever.
    const bool looped = end && m_loop && m_loopStart < m_length && (n > 0 || ++emptyLoops < 2) &&
                        m_source->SeekMs(m_loopStart);
    std::lock_guard lock(m_lock);
    if (generation != m_generation) continue;  // restarted meanwhile: the chunk is of the old place
    if (n > 0) m_voice->Write(m_chunk.data(), n);
    if (looped) {
      // From the frame after this chunk on, the clock counts from the loop start.
      m_clock.Splice(m_voice->WrittenFrames(), m_loopStart, m_voice->GetPlayedFrames());
    } else if (end) {
      m_voice->EndOfData();
      // With m_decoding false, the thread sleeps until RestartAt wakes it.
      m_decoding = false;
    }
  }
}

void CPcmStream::WaitQueued(size_t frames, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_voice && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(m_lock);
      // Returns once decoding has stopped or enough frames are queued. The target is capped at
      // kQueueFrames - kChunkFrames because the thread adds nothing while less than a chunk is
      // free, so a larger target could never be met.
      if (!m_decoding || m_voice->QueuedFrames() >= std::min<size_t>(frames, kQueueFrames - kChunkFrames)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CPcmStream::UpdateEnded() {
  // An end is noted only while playing and once the voice has played all its data; it then holds
  // until Stop.
  if (m_open && !m_ended && m_playing && m_voice->IsDrained()) m_ended = true;
}

void CPcmStream::Play() {
  UpdateEnded();
  // An ended stream needs Stop before Play works again.
  if (!m_open || m_ended || m_playing) return;
  m_voice->Play();
  m_paused = false;
  m_playing = true;
}

void CPcmStream::Pause() {
  if (!m_playing) return;
  m_voice->Pause();
  m_playing = false;
  m_paused = true;
}

void CPcmStream::Stop() {
  if (!m_playing && !m_paused) return;
  // The voice is paused before the restart so nothing of the old place is heard.
  m_voice->Pause();
  {
    std::lock_guard lock(m_lock);
    RestartAt(0);
  }
  // The stream is left stopped at 0 with decoding resumed, ready for Play.
  m_ended = m_playing = m_paused = false;
}

void CPcmStream::Close() {
  if (!m_open) return;
  Stop();
  {
    std::lock_guard lock(m_lock);
    m_quit = true;
    m_wake.notify_all();
  }
  // The thread is joined before the voice and source it uses are destroyed.
  if (m_thread.joinable()) m_thread.join();
  m_length = 0;
  m_voice.reset();
  m_source.reset();
  m_open = false;
}

void CPcmStream::SetPosition(uint32_t ms) {
  if (!m_open) return;
  std::lock_guard lock(m_lock);
  // A time past the length is clamped to it.
  RestartAt(std::min(ms, m_length));
}

uint32_t CPcmStream::GetPosition() {
  if (!m_open) return 0;
  UpdateEnded();
  // After the end, the position stays at the length.
  if (m_ended) return m_length;
  const uint64_t played = m_voice->GetPlayedFrames();
  std::lock_guard lock(m_lock);
  // The clock's time is capped at the length.
  return static_cast<uint32_t>(std::min<uint64_t>(m_clock.MsAt(played, Platform::kMixerRate), m_length));
}

SoundStatus CPcmStream::GetStatus() {
  if (!m_open) return SOUND_NOT_OPEN;
  UpdateEnded();
  if (m_ended) return SOUND_ENDED;
  if (m_paused) return SOUND_PAUSED;
  return m_playing ? SOUND_PLAYING : SOUND_STOPPED;
}

int32_t CPcmStream::GetVolume() { return m_open ? Sound::VolumeFromAttenuation(m_voice->GetGainMb()) : 0; }

void CPcmStream::SetVolume(int32_t volume) {
  if (m_open) m_voice->SetGainMb(Sound::AttenuationFromVolume(volume));
}

int32_t CPcmStream::GetPan() { return m_open ? Sound::PanFromBalance(m_voice->GetPanMb()) : 0; }

void CPcmStream::SetPan(int32_t pan) {
  if (m_open) m_voice->SetPanMb(Sound::BalanceFromPan(pan));
}

// Reports the stored rate, not the voice's; a rate of 1.5 gives 150.
int32_t CPcmStream::GetFrequency() { return m_open ? static_cast<int32_t>(m_rate * 100.0) : 0; }

void CPcmStream::SetFrequency(int32_t percent) {
  if (!m_open) return;
  const double rate = percent * 0.01;
  const double hz = rate * Platform::kMixerRate;
  // Percents of 0 or less, and rates outside 100 to 200000 Hz at the mixer's rate, are refused,
  // and m_rate keeps its old value.
  if (!(rate > 0.0) || hz > 200000.0 || hz < 100.0) return;  // refused, as the graph refuses it
  m_rate = rate;
  // 100 percent sets frequency 0 instead of the mixer's rate in hertz.
  m_voice->SetFrequency(percent == 100 ? 0 : static_cast<uint32_t>(hz));
}

}  // namespace Qor
