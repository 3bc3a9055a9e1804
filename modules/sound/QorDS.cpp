/*
 * Holds the one mixer that every buffer and stream plays through, either opened on the audio
 * device or handed in by a caller, and records which of the two it is so that teardown closes only
 * a device it opened itself.
 */
#include "modules/sound/QorDS.h"

#include <new>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/DSSoundBuffer.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"

namespace Qor {

IQorInterface* CQorDS::CreateInstance(const QorGUID* id) {
  if (IsSameGUID(id, IID_IDSSoundBuffer)) return static_cast<IDSSoundBuffer*>(new (std::nothrow) CDSSoundBuffer(this));
  if (IsSameGUID(id, IID_IDSMediaStream)) return static_cast<IDSMediaStream*>(new (std::nothrow) CDSMediaStream(this));
  return nullptr;
}

void* CQorDS::GetDirectSound() { return m_mixer; }

bool CQorDS::Initialize(void* window) {
  if (window == nullptr || m_mixer != nullptr) return false;
  Platform::AudioMixer* mixer = Platform::AudioOutput::Open();
  if (mixer == nullptr) return false;
  m_mixer = mixer;
  m_ownsDevice = true;
  return true;
}

bool CQorDS::InitializeWithMixer(Platform::AudioMixer* mixer) {
  if (mixer == nullptr || m_mixer != nullptr) return false;
  m_mixer = mixer;
  m_ownsDevice = false;
  return true;
}

// Closes the device only when Initialize opened it; a mixer from InitializeWithMixer stays with
// its caller, and either way the root can be initialised again afterwards.
void CQorDS::Uninitialize() {
  if (m_mixer == nullptr) return;
  if (m_ownsDevice) Platform::AudioOutput::Close();
  m_mixer = nullptr;
  m_ownsDevice = false;
}

CQorDS::~CQorDS() { Uninitialize(); }

}  // namespace Qor
