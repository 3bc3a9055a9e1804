/*
 * Plays a video's decoded sound through a mixer stream voice, fed by a background thread. Create
 * makes the voice and starts Feed, which copies chunks from the source into the voice whenever it
 * has room. Seek and Feed share m_mutex, so a seek never overlaps a read. PositionMs adds the
 * frames played since the last flush to the position Seek set.
 */
#include "modules/d3d/VideoAudio.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace Qor {
namespace {

// A quarter of a second of sound queued ahead.
constexpr uint32_t kRingFrames = Platform::kMixerRate / 4;
// Frames per read; the buffer in Feed holds two int16 samples per frame.
constexpr size_t kChunkFrames = 2048;

}  // namespace

std::unique_ptr<CVideoAudio> CVideoAudio::Create(Platform::AudioMixer& mixer,
                                                 std::unique_ptr<Platform::IPcmSource> source) {
  if (!source) return nullptr;
  std::unique_ptr<Platform::StreamVoice> voice = mixer.CreateStreamVoice(Platform::PcmFormat {}, kRingFrames);
  if (!voice) return nullptr;
  return std::unique_ptr<CVideoAudio>(new CVideoAudio(std::move(voice), std::move(source)));
}

CVideoAudio::CVideoAudio(std::unique_ptr<Platform::StreamVoice> voice, std::unique_ptr<Platform::IPcmSource> source)
    : m_voice(std::move(voice)), m_source(std::move(source)) {
  m_thread = std::thread([this] { Feed(); });
}

CVideoAudio::~CVideoAudio() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  m_thread.join();
  // The voice goes only after the join, since Feed writes into it until the thread ends.
  m_voice.reset();
}

void CVideoAudio::Seek(uint32_t ms, bool play) {
  std::lock_guard lock(m_mutex);
  m_voice->Pause();
  m_voice->Flush(0);  // the play clock reads 0 from now on
  // A failed seek marks the source done, so Feed reads nothing until the next seek.
  m_sourceDone = !m_source->SeekMs(ms);
  m_baseMs = ms;
  if (play) m_voice->Play();
  m_wake.notify_all();
}

void CVideoAudio::Play() { m_voice->Play(); }

void CVideoAudio::Pause() { m_voice->Pause(); }

void CVideoAudio::SetRate(int32_t percent) {
  // Example: percent 50 gives half of kMixerRate; percent 0 or below counts as 1.
  const uint64_t hz = uint64_t {Platform::kMixerRate} * static_cast<uint64_t>(std::max(percent, 1)) / 100;
  m_voice->SetFrequency(static_cast<uint32_t>(std::clamp<uint64_t>(hz, 1, 1000000)));
}

void CVideoAudio::SetVolumeMb(int32_t attenuation) { m_voice->SetGainMb(attenuation); }

void CVideoAudio::SetBalanceMb(int32_t balance) { m_voice->SetPanMb(balance); }

std::optional<double> CVideoAudio::PositionMs() {
  if (m_voice->IsDrained()) return std::nullopt;
  return m_baseMs.load() + static_cast<double>(m_voice->GetPlayedFrames()) * 1000.0 / Platform::kMixerRate;
}

void CVideoAudio::Feed() {
  std::vector<int16_t> chunk(kChunkFrames * 2);
  std::unique_lock lock(m_mutex);
  while (!m_quit) {
    const size_t room = std::min(m_voice->FreeFrames(), kChunkFrames);
    if (m_sourceDone || room == 0) {
      // Woken by a seek or the quit; otherwise look again for room shortly.
      m_wake.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    const size_t got = m_source->Read(chunk.data(), room);
    if (got > 0) m_voice->Write(chunk.data(), got);
    // A short read means the source is exhausted: EndOfData lets the voice drain, after which
    // PositionMs returns none.
    if (got < room) {
      m_sourceDone = true;
      m_voice->EndOfData();
    }
  }
}

}  // namespace Qor
