/*
 * Builds the fade from the stream's current volume, pan and frequency, and steps them in Update.
 * With no stream the fade steps nothing and the task ends on its second update.
 */
#include "game/SubSystem/script/objects/TaskPlayMusic.h"

#include <cmath>

#include "game/Core/SoundLoader.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// The stepped value as the stream takes it: truncated toward zero (a fade stays within the
// int range, since it runs between two ints).
int32_t Truncate(float value) { return static_cast<int32_t>(std::trunc(value)); }

}  // namespace

CTaskPlayMusic::CTaskPlayMusic(int32_t volume, int32_t pan, int32_t speed, int32_t ms) : CTask(0) {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager != nullptr) m_stream = manager->GetSoundLoader().GetStream();
  if (!m_stream) return;

  // At 60 frames a second, 500 ms gives 30 frames. Anything under 17 ms truncates to 0 frames,
  // which is raised to one frame.
  const int64_t frames = static_cast<int64_t>(ms) * 60 / 1000;
  m_framesLeft = frames == 0 ? 1 : static_cast<int32_t>(frames);
  // The divisor is the frame count before truncation.
  const float divisor = static_cast<float>(static_cast<int64_t>(ms) * 60) * 0.001f;
  auto setUp = [divisor](Ramp& ramp, int32_t start, int32_t target) {
    ramp.start = start;
    ramp.now = static_cast<float>(start);
    // A target equal to the current value is marked kKeep, so Update never touches that property.
    // For example, a fade from 0 to 100 over 500 ms steps by 100 / 30, about 3.33 a frame.
    ramp.target = target == start ? kKeep : target;
    ramp.step = static_cast<float>(static_cast<int64_t>(ramp.target) - start) / divisor;
  };
  setUp(m_volume, m_stream->GetVolume(), volume);
  setUp(m_pan, m_stream->GetPan(), pan);
  setUp(m_speed, m_stream->GetFrequency(), speed);
}

CTaskPlayMusic::~CTaskPlayMusic() = default;

void CTaskPlayMusic::Update() {
  Qor::IDSMediaStream* stream = m_stream.Get();
  if (m_framesLeft > 0) {
    --m_framesLeft;
    if (stream == nullptr) return;
    if (m_volume.target != kKeep) stream->SetVolume(Truncate(m_volume.now += m_volume.step));
    if (m_pan.target != kKeep) stream->SetPan(Truncate(m_pan.now += m_pan.step));
    if (m_speed.target != kKeep) stream->SetFrequency(Truncate(m_speed.now += m_speed.step));
    return;
  }
  // After the last step the exact targets are set, so the truncated steps finish exactly on
  // target.
  if (stream != nullptr) {
    if (m_volume.target != kKeep) stream->SetVolume(m_volume.target);
    if (m_pan.target != kKeep) stream->SetPan(m_pan.target);
    if (m_speed.target != kKeep) stream->SetFrequency(m_speed.target);
  }
  End();
}
