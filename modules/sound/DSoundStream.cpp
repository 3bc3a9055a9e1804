/*
 * Streams a sound reader through a 3-second looping mixer voice that is refilled half at a time.
 * The voice raises kFirstHalf or kSecondHalf on m_signal at the ring's middle and its last byte.
 * The refill thread, or Pump when unthreaded, takes those bits under m_lock and rewrites the half
 * just played. Rewrite restarts everything from a given millisecond: it stops the voice, rewinds
 * the reader, refills the whole ring and resets the clock. The position is derived from the
 * voice's played frames through m_clock, which Fill extends with a splice each time a loop jumps
 * back.
 */
#include "modules/sound/DSoundStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modules/sound/QorDS.h"
#include "modules/sound/SoundUnits.h"
#include "modules/sound/WavRead.h"

namespace Qor {

using Platform::BufferVoice;

CDSoundStream::CDSoundStream(CQorDS* root, ISoundReader* reader, bool threaded)
    : m_root(root), m_reader(reader), m_threaded(threaded) {
  m_root->AddRef();
  if (m_reader != nullptr) {
    m_reader->AddRef();
  } else {
    // If this allocation fails, m_reader stays null and Open refuses.
    m_reader = new (std::nothrow) CWavRead();
  }
}

CDSoundStream::~CDSoundStream() {
  Close();
  if (m_thread.joinable()) {
    m_signal.Raise(kQuit);
    m_thread.join();
  }
  m_voice.reset();
  if (m_reader != nullptr) m_reader->Release();
  if (m_data != nullptr) m_data->Release();
  m_root->Release();
}

// Undoes a partial Open. m_data keeps its reference, so reopening with the same stream takes no
// second one.
void CDSoundStream::Fail() {
  m_voice.reset();
  m_length = 0;
  m_loop = false;
  m_loopStart = 0;
  if (m_reader != nullptr) m_reader->Close();
}

bool CDSoundStream::Open(IDataStream* data, bool loop, uint32_t loopStartMs) {
  Platform::AudioMixer* mixer = m_root->GetMixer();
  if (m_open || mixer == nullptr || m_reader == nullptr || data == nullptr) return false;
  // Reopening with the same stream keeps the one reference already held.
  if (m_data != data) {
    data->AddRef();
    if (m_data != nullptr) m_data->Release();
    m_data = data;
  }
  if (!m_reader->Open(data)) {
    Fail();
    return false;
  }
  m_reader->GetFormat(&m_format);
  const Platform::PcmFormat pcm{m_format.samplesPerSec, m_format.channels, m_format.bitsPerSample};
  const uint32_t block = pcm.BlockAlign();
  if (m_format.formatTag != WAVE_FORMAT_PCM_TAG || !pcm.IsPlayable()) {
    Fail();
    return false;
  }
  // The header's block size and byte rate are replaced with values computed from rate, channels
  // and bits, which the size below and Fill rely on.
  m_format.blockAlign = static_cast<uint16_t>(block);
  m_format.avgBytesPerSec = block * m_format.samplesPerSec;
  // 3 seconds, in a whole number of frames per half.
  const auto bytes = static_cast<uint64_t>(static_cast<double>(m_format.avgBytesPerSec) * 3.0);
  // For example, 16-bit stereo at 44100 Hz gives 529200 bytes, already a multiple of 8, so halves
  // of 66150 frames. For 8-bit mono at 11025 Hz, 33075 is trimmed to 33074, giving halves of 16537
  // frames.
  m_size = static_cast<uint32_t>(bytes - bytes % (2 * block));
  m_voice = mixer->CreateBufferVoice(pcm, m_size);
  if (!m_voice) {
    Fail();
    return false;
  }
  // A notification at the middle and one at the last byte tell the refill side which half has just
  // finished playing.
  m_voice->AddNotification(m_size / 2, &m_signal, kFirstHalf);
  m_voice->AddNotification(m_size - 1, &m_signal, kSecondHalf);
  m_length = m_reader->GetLength();
  if (m_length == 0) {
    Fail();
    return false;
  }
  m_loop = loop;
  // The loop start is capped at the length; a loop start equal to the length makes GetPosition
  // report the end instead of looping.
  m_loopStart = std::min(loopStartMs, m_length);
  m_voice->SetGainMb(0);
  m_voice->SetPanMb(0);
  m_voice->SetFrequency(0);
  m_open = true;
  // The whole ring is filled before the thread starts, so the first refill request finds data
  // already in place.
  ResetFill();
  if (m_threaded && !m_thread.joinable()) m_thread = std::thread([this] { ThreadMain(); });
  return true;
}

void CDSoundStream::ThreadMain() {
  for (;;) {
    // The one-second timeout only bounds the wait; after an empty Take, Service fills no half but
    // still publishes.
    m_signal.WaitAny(1000);
    std::lock_guard lock(m_lock);
    const uint32_t bits = m_signal.Take();
    // A quit bit wins even when refill bits came with it.
    if (bits & kQuit) return;
    Service(bits);
  }
}

void CDSoundStream::Pump() {
  std::lock_guard lock(m_lock);
  // Pump masks out kQuit: it only refills and never ends the thread.
  Service(m_signal.Take() & ~kQuit);
}

void CDSoundStream::Service(uint32_t bits) {
  if (!m_open || !m_voice) return;
  const uint32_t half = m_size / 2;
  if (bits & kFirstHalf) Fill(0, half);
  if (bits & kSecondHalf) Fill(half, half);
  m_voice->PublishWrites();
}

uint32_t CDSoundStream::ReadInto(uint8_t* out, uint32_t bytes) {
  uint32_t got = 0;
  while (got < bytes) {
    int32_t n = 0;
    if (!m_reader->Read(bytes - got, out + got, &n) || n <= 0) break;
    got += std::min(static_cast<uint32_t>(n), bytes - got);
  }
  return got;
}

void CDSoundStream::Fill(uint32_t offset, uint32_t bytes) {
  uint8_t* out = m_voice->Data() + offset;
  // 8-bit PCM is unsigned and silent at 0x80; wider samples are signed and silent at 0.
  const uint8_t silence = m_format.bitsPerSample == 8 ? 0x80 : 0;
  const uint64_t first = m_written;
  // m_written counts frames in playing order, so `first` is the frame index of this part's first
  // byte, which a splice needs.
  m_written += bytes / m_format.blockAlign;
  // Once a non-looping read has run dry, every later half is silence and the reader is not asked
  // again.
  if (m_exhausted) {
    std::memset(out, silence, bytes);
    return;
  }
  uint32_t got = ReadInto(out, bytes);
  if (got < bytes && m_loop) {
    // The loop splice: back to the loop start until the part is full or a read brings nothing.
    while (got < bytes) {
      m_reader->Rewind();
      m_reader->SetPosition(m_loopStart);
      const uint32_t n = ReadInto(out + got, bytes - got);
      if (n == 0) break;
      std::lock_guard clock(m_clockLock);
      // From frame first + got on, the music restarts at the loop start. For example, with 16-bit
      // stereo, 100000 bytes read before the end put the splice at first + 25000.
      m_clock.Splice(first + got / m_format.blockAlign, m_loopStart, m_voice->GetPlayedFrames() - m_clockBase);
      got += n;
    }
  } else if (got < bytes) {
    m_exhausted = true;
  }
  if (got < bytes) std::memset(out + got, silence, bytes - got);
}

void CDSoundStream::DropRequests() {
  // Refill bits raised while the ring was being rewritten are thrown away, since the whole ring is
  // fresh; a quit bit is raised again so a pending shutdown is not lost.
  const uint32_t bits = m_signal.Take();
  if (bits & kQuit) m_signal.Raise(kQuit);
}

void CDSoundStream::Rewrite(uint32_t ms) {
  m_exhausted = false;
  m_voice->Stop();
  m_voice->Mixer().WaitForRender();  // the whole buffer is rewritten next
  m_voice->SetPositionBytes(0);
  m_reader->Rewind();
  if (ms > 0) m_reader->SetPosition(ms);
  {
    std::lock_guard clock(m_clockLock);
    m_clockBase = m_voice->GetPlayedFrames();  // stands still: the voice is stopped
    // From m_clockBase on, the voice's frames map to times counted from ms.
    m_clock.Restart(0, ms);
  }
  m_written = 0;
  Fill(0, m_size);
  DropRequests();
}

void CDSoundStream::ResetFill() {
  std::lock_guard lock(m_lock);
  m_playing = false;
  m_paused = false;
  Rewrite(0);
}

void CDSoundStream::Play() {
  // Play is refused at or past the end, so an ended stream needs Stop or SetPosition first.
  if (!m_open || m_playing || GetPosition() >= m_length) return;
  // The voice always loops over its ring; the music's own loop is done by Fill.
  m_voice->Play(true);
  m_playing = true;
  m_paused = false;
}

void CDSoundStream::Pause() {
  if (!m_playing) return;
  m_voice->Stop();
  m_paused = true;
  m_playing = false;
}

void CDSoundStream::Stop() {
  // Stopping rewrites the ring from 0; a stream that is already stopped is left as it is.
  if (m_playing || m_paused) ResetFill();
}

void CDSoundStream::Close() {
  if (!m_open) return;
  Stop();
  if (m_thread.joinable()) {
    m_signal.Raise(kQuit);
    m_thread.join();
  }
  // Bits raised before the thread ended are cleared so they do not reach the next Open.
  m_signal.Take();
  m_length = 0;
  m_reader->Close();
  m_voice.reset();
  m_open = false;
}

void CDSoundStream::SetPosition(uint32_t ms) {
  // Only a time under the length is accepted; any other request is ignored.
  if (!m_open || ms >= m_length) return;
  std::lock_guard lock(m_lock);
  Rewrite(ms);
  // Rewrite left the voice stopped, so a playing stream is started again at the new place.
  if (m_playing) m_voice->Play(true);
}

uint32_t CDSoundStream::GetPosition() {
  if (!m_open) return 0;
  uint64_t p;
  {
    std::lock_guard clock(m_clockLock);
    p = m_clock.MsAt(m_voice->GetPlayedFrames() - m_clockBase, m_format.samplesPerSec);
  }
  if (p < m_length) return static_cast<uint32_t>(p);
  if (!m_loop || m_loopStart >= m_length) return m_length;
  // The splice comes after the data's last frame, which can lie a fraction of a millisecond past
  // the length: such a time counts as the next pass, from the loop start to the length.
  const uint64_t lap = m_length - m_loopStart;
  // For example, with length 10000 and loop start 4000, the lap is 6000: p = 17000 gives (7000 /
  // 6000 + 1) * 6000 = 12000, so the position is 5000.
  p -= ((p - m_length) / lap + 1) * lap;
  return static_cast<uint32_t>(p);
}

SoundStatus CDSoundStream::GetStatus() {
  if (!m_open) return SOUND_NOT_OPEN;
  // The end is found from the position, so a looping stream never reports SOUND_ENDED while its
  // position wraps.
  if (GetPosition() >= m_length) return SOUND_ENDED;
  if (m_paused) return SOUND_PAUSED;
  return m_playing ? SOUND_PLAYING : SOUND_STOPPED;
}

int32_t CDSoundStream::GetVolume() { return m_open ? Sound::VolumeFromAttenuation(m_voice->GetGainMb()) : 0; }

void CDSoundStream::SetVolume(int32_t volume) {
  if (m_open) m_voice->SetGainMb(Sound::AttenuationFromVolume(volume));
}

int32_t CDSoundStream::GetPan() { return m_open ? Sound::PanFromBalance(m_voice->GetPanMb()) : 0; }

void CDSoundStream::SetPan(int32_t pan) {
  if (m_open) m_voice->SetPanMb(Sound::BalanceFromPan(pan));
}

int32_t CDSoundStream::GetFrequency() {
  return m_open ? Sound::PercentFromFrequency(m_voice->GetEffectiveFrequency(), m_format.samplesPerSec) : 0;
}

void CDSoundStream::SetFrequency(int32_t percent) {
  if (!m_open) return;
  // A rate the helpers refuse leaves the voice's frequency unchanged.
  const uint32_t hz = Sound::StreamFrequencyFromPercent(m_format.samplesPerSec, percent);
  if (Sound::IsAcceptedFrequency(hz)) m_voice->SetFrequency(hz);
}

}  // namespace Qor
