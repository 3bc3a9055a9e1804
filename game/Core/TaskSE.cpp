#include "game/Core/TaskSE.h"

#include "game/Core/QorHelp.h"
#include "game/Core/SoundLoader.h"

namespace Qor {

CTaskSE::CTaskSE(const std::string& name, int32_t volume, int32_t pan, int32_t frequency) : CTask(0), m_name(name) {
  CQorHelp* holder = CQorHelp::GetSingleton();
  std::string path = (holder != nullptr ? holder->GetProgramFolder() : std::string()) + name;
  m_buffer.Adopt(CSoundLoader::LoadSound(path));
  m_loaded = static_cast<bool>(m_buffer);
  if (m_loaded) {
    m_buffer->SetVolume(volume);
    m_buffer->SetPan(pan);
    m_buffer->SetFrequency(frequency);
  }
}

CTaskSE::~CTaskSE() { m_buffer.Reset(); }

void CTaskSE::Play() {
  if (m_loaded) m_buffer->Play();
}

// A sound that did not load (no file, or data the buffer refused) can never play to its end, so
// its task ends at once rather than hold a script that waits on it for ever.
void CTaskSE::Update() {
  if (!endWhenFinished) return;
  if (!m_loaded) {
    End();
    return;
  }
  const SoundStatus status = m_buffer->GetStatus();
  if (status == SOUND_ENDED || status == SOUND_NOT_OPEN) End();
}

}  // namespace Qor
