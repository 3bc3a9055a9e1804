// A sound track of an animation: cues start and stop the track's sound buffer and set its volume,
// its pan (fixed, or from the window image's place or a cell's position) and its frequency.
#include <algorithm>
#include <cmath>

#include "game/SubSystem/anim/TaskAnimation.h"

namespace {

constexpr int32_t kSilent = -10000;
constexpr int32_t kPanLimit = 10000;

}  // namespace

int32_t CTaskSound::VolumeToMb(int32_t volume) {
  // ln(0) is -infinity: a volume of 0 (or below) is silence itself.
  if (volume <= 0) return kSilent;
  const double mB = 1000.0 * std::log(static_cast<double>(volume) / 100.0);
  return static_cast<int32_t>(std::clamp(mB, static_cast<double>(kSilent), 0.0));
}

int32_t CTaskSound::PanOfX(int64_t x) {
  const double pan = static_cast<double>(x - 320) * 9.375;
  return static_cast<int32_t>(std::clamp(pan, static_cast<double>(-kPanLimit), static_cast<double>(kPanLimit)));
}

CTaskSound::CTaskSound(boost::shared_ptr<const CAnimationFile> file, int track,
                       Qor::QorPtr<Qor::IDSSoundBuffer> buffer)
    : CTaskAnimTrack(0, std::move(file)),
      m_track(track),
      m_trackLoop(m_file->GetSoundLoop(track)),
      m_kinds(m_file->GetSoundKinds(track)),
      m_buffer(std::move(buffer)) {
  if (m_buffer) m_baseFrequency = m_buffer->GetFrequencyHz();
}

CTaskSound::~CTaskSound() {
  if (m_buffer) m_buffer->Stop();
}

void CTaskSound::ResetVolume() {
  m_volume = 100;
  if (m_buffer) m_buffer->SetVolumeMb(VolumeToMb(m_volume));
}

void CTaskSound::OnRewind() {
  if (m_buffer && !m_soundPlaying) m_buffer->SetPlayPosition(0);
}

void CTaskSound::Update() {
  if (!m_playing) return;
  Advance();
  if (!m_playing) return;
  const uint8_t kind = m_frame < static_cast<int>(m_kinds.size()) ? m_kinds[static_cast<size_t>(m_frame)] : 0;
  if (kind == 0) return;
  if (const CAnimationFile::SoundPtr& sound = m_file->GetSound(m_track, m_frame)) Cue(*sound, kind);
}

void CTaskSound::Cue(const SOUND& sound, uint8_t kind) {
  if (kind == CAnimationFile::kSoundStart) {
    if (m_buffer) m_buffer->PlayLooping(m_trackLoop);
    m_soundPlaying = true;
  } else if (kind == CAnimationFile::kSoundStop) {
    if (m_buffer) m_buffer->Stop();
    m_soundPlaying = false;
  }
  m_volume = sound.volume;
  if (!m_buffer) return;
  m_buffer->SetVolumeMb(VolumeToMb(m_volume));

  if (sound.pan <= kPanLimit) {
    m_buffer->SetPanMb(sound.pan);
  } else if (sound.pan == SOUND::kPanFromAnchor) {
    m_buffer->SetPanMb(PanOfX(m_anchor.GetPanX(*m_file, m_frame)));
  } else if (sound.pan > SOUND::kPanFromAnchor) {
    // From the stored position of a cell thread's cell (without its anchor offset).
    const int thread = sound.pan - SOUND::kPanFromAnchor;
    int64_t x = 0;
    if (thread < m_file->GetThreadCount()) {
      if (const CAnimationFile::CellPtr& cell = m_file->GetCell(thread, m_frame)) {
        x = (int64_t {cell->quad.x[0]} + cell->quad.x[1] + cell->quad.x[2] + cell->quad.x[3]) / 4;
      }
    }
    m_buffer->SetPanMb(PanOfX(x));
  }

  if (sound.frequency != SOUND::kFrequencyUnchanged) {
    m_buffer->SetFrequencyHz(
        static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(sound.frequency)) * m_baseFrequency / 100));
  }
}
