/*
 * Loads one whole sound from a reader into a mixer buffer voice and puts playback and mixer
 * controls on it. Load sizes the voice from the reader's format and length, copies the decoded
 * bytes in, and only then marks the buffer loaded. While it is not loaded, every other method does
 * nothing or answers 0 or SOUND_NOT_OPEN. Volume, pan and frequency come two ways: in the
 * interface's units, converted by the Sound helpers, or in the mixer's own millibels and hertz,
 * passed straight through.
 */
#include "modules/sound/DSSoundBuffer.h"

#include <algorithm>

#include "modules/sound/QorDS.h"
#include "modules/sound/SoundUnits.h"
#include "modules/sound/WavRead.h"
#include "platform/audio/AudioMixer.h"

namespace Qor {

using Platform::BufferVoice;

CDSSoundBuffer::CDSSoundBuffer(CQorDS* root) : m_root(root) { m_root->AddRef(); }

CDSSoundBuffer::~CDSSoundBuffer() {
  m_voice.reset();
  m_root->Release();
}

bool CDSSoundBuffer::Load(IDataStream* data, ISoundReader* reader) {
  Unload();  // a failed re-load leaves the buffer not loaded
  Platform::AudioMixer* mixer = m_root->GetMixer();
  if (mixer == nullptr) return false;
  CWavRead* own = nullptr;
  // Without a caller's reader, a built-in WAV reader is made for this load only, and `release`
  // frees it on every exit path.
  if (reader == nullptr) {
    own = new (std::nothrow) CWavRead();
    if (own == nullptr) return false;
    reader = own;
  }
  auto release = [&] {
    if (own != nullptr) own->Release();
  };
  if (!reader->Open(data)) {
    release();
    return false;
  }
  // The reader is rewound so the copy below starts at the sound's beginning.
  reader->Rewind();
  WaveFormat format{};
  reader->GetFormat(&format);
  const uint32_t length = reader->GetLength();
  const Platform::PcmFormat pcm{format.samplesPerSec, format.channels, format.bitsPerSample};
  const uint32_t block = pcm.BlockAlign();
  // Bytes per second x length / 1000 in single precision, truncated, in whole sample frames.
  const float bytes = static_cast<float>(format.avgBytesPerSec) * static_cast<float>(length) / 1000.0f;
  // For example, 16-bit stereo at 44100 Hz gives 176400 bytes per second; a length of 1003 ms
  // gives 176929.2, truncated to 176929, then trimmed to 176928 for the 4-byte block. A negative
  // or oversized result becomes 0, which refuses the load.
  uint32_t size = bytes >= 0.0f && bytes < 4294967296.0f ? static_cast<uint32_t>(bytes) : 0;
  if (block != 0) size -= size % block;
  std::unique_ptr<BufferVoice> voice;
  // Only PCM data in a format the mixer can play, with a size above zero, gets a voice.
  if (format.formatTag == WAVE_FORMAT_PCM_TAG && pcm.IsPlayable() && size != 0) {
    voice = mixer->CreateBufferVoice(pcm, size);
  }
  if (!voice) {
    reader->Close();
    release();
    return false;
  }
  uint32_t got = 0;
  // Copying stops when the voice is full or a read fails or brings nothing; a read longer than the
  // space left counts only up to the space.
  while (got < size) {
    int32_t n = 0;
    if (!reader->Read(size - got, voice->Data() + got, &n) || n <= 0) break;
    got += std::min(static_cast<uint32_t>(n), size - got);
  }
  // The length is read again after the data. A length of 0 fails the load even though the voice
  // was filled, and the local voice is then destroyed on return.
  m_length = reader->GetLength();
  reader->Close();
  release();
  if (m_length == 0) return false;
  m_voice = std::move(voice);
  m_size = size;
  m_format = format;
  m_loaded = true;
  return true;
}

void CDSSoundBuffer::Unload() {
  m_voice.reset();
  m_loaded = false;
}

void CDSSoundBuffer::Play() { PlayLooping(false); }

void CDSSoundBuffer::PlayLooping(bool loop) {
  if (m_loaded) m_voice->Play(loop);
}

void CDSSoundBuffer::Pause() {
  // Pausing stops without moving the position, so Play carries on from there; Stop below also
  // rewinds to byte 0.
  if (m_loaded) m_voice->Stop();
}

void CDSSoundBuffer::Stop() {
  if (!m_loaded) return;
  m_voice->Stop();
  m_voice->SetPositionBytes(0);
}

uint32_t CDSSoundBuffer::GetLength() { return m_length; }

SoundStatus CDSSoundBuffer::GetStatus() {
  if (!m_loaded) return SOUND_NOT_OPEN;
  // An ended voice reports SOUND_ENDED before its playing state is checked.
  if (m_voice->HasEnded()) return SOUND_ENDED;
  return m_voice->IsPlaying() ? SOUND_PLAYING : SOUND_STOPPED;
}

int32_t CDSSoundBuffer::GetVolume() { return m_loaded ? Sound::VolumeFromAttenuation(m_voice->GetGainMb()) : 0; }

void CDSSoundBuffer::SetVolume(int32_t volume) {
  if (m_loaded) m_voice->SetGainMb(Sound::AttenuationFromVolume(volume));
}

int32_t CDSSoundBuffer::GetPan() { return m_loaded ? Sound::PanFromBalance(m_voice->GetPanMb()) : 0; }

void CDSSoundBuffer::SetPan(int32_t pan) {
  if (m_loaded) m_voice->SetPanMb(Sound::BalanceFromPan(pan));
}

int32_t CDSSoundBuffer::GetFrequency() {
  return m_loaded ? Sound::PercentFromFrequency(m_voice->GetEffectiveFrequency(), m_format.samplesPerSec) : 0;
}

void CDSSoundBuffer::SetFrequency(int32_t percent) {
  if (!m_loaded) return;
  const uint32_t hz = Sound::BufferFrequencyFromPercent(m_format.samplesPerSec, percent);
  // The percent is turned into hertz against the loaded format's rate; a rate the helpers do not
  // accept leaves the frequency as it was.
  if (Sound::IsAcceptedFrequency(hz)) m_voice->SetFrequency(hz);
}

bool CDSSoundBuffer::IsPlaying() { return m_loaded && m_voice->IsPlaying(); }

bool CDSSoundBuffer::HasEnded() { return m_loaded && m_voice->HasEnded(); }

uint32_t CDSSoundBuffer::GetPlayPosition() { return m_loaded ? m_voice->GetPositionBytes() : 0; }

void CDSSoundBuffer::SetPlayPosition(uint32_t bytes) {
  if (m_loaded) m_voice->SetPositionBytes(bytes);
}

int32_t CDSSoundBuffer::GetVolumeMb() { return m_loaded ? m_voice->GetGainMb() : 0; }

void CDSSoundBuffer::SetVolumeMb(int32_t mB) {
  if (m_loaded) m_voice->SetGainMb(mB);
}

int32_t CDSSoundBuffer::GetPanMb() { return m_loaded ? m_voice->GetPanMb() : 0; }

void CDSSoundBuffer::SetPanMb(int32_t mB) {
  if (m_loaded) m_voice->SetPanMb(mB);
}

uint32_t CDSSoundBuffer::GetFrequencyHz() { return m_loaded ? m_voice->GetEffectiveFrequency() : 0; }

void CDSSoundBuffer::SetFrequencyHz(uint32_t hz) {
  if (!m_loaded) return;
  // 0 is passed through unchanged; any other rate is held to 100 to 200000 Hz, so 50 becomes 100
  // and 250000 becomes 200000.
  m_voice->SetFrequency(hz == 0 ? 0 : std::clamp<uint32_t>(hz, 100, 200000));
}

void CDSSoundBuffer::GetFormat(WaveFormat* out) {
  // When nothing is loaded, the caller gets a zeroed format.
  if (out != nullptr) *out = m_loaded ? m_format : WaveFormat{};
}

uint32_t CDSSoundBuffer::GetSizeBytes() { return m_loaded ? m_size : 0; }

}  // namespace Qor
