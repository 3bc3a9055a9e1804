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

void CTaskSE::Update() {
  if (endWhenFinished && m_loaded && m_buffer->GetStatus() == SOUND_ENDED) End();
}

}  // namespace Qor
