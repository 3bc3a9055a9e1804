// The sound module's root object: opens the process's audio device (the mixer of
// platform/audio over SDL2) and makes sound-effect buffers and music streams.
#pragma once

#include <cstdint>

#include "interfaces/IQorDS.h"

namespace Qor {

namespace Platform {
class AudioMixer;
}

class CQorDS : public CQorObject<IQorDS> {
public:
  CQorDS() = default;

  // IID_IDSSoundBuffer and IID_IDSMediaStream: a new object (count one) that holds a reference
  // on the root; null for other identifiers.
  IQorInterface* CreateInstance(const QorGUID* id) override;
  // The mixer the objects play through (opaque; null before Initialize).
  void* GetDirectSound() override;
  // Opens the audio device. False when the window is null, the root is initialised already, or
  // no audio device can be opened (headless machines, no sound hardware): every later load or
  // open then fails cleanly.
  bool Initialize(void* window) override;
  void Uninitialize() override;

  ~CQorDS() override;

  // Tests and benchmarks: plays through a mixer that the caller renders, without a device.
  // False when already initialised or mixer is null.
  bool InitializeWithMixer(Platform::AudioMixer* mixer);
  Platform::AudioMixer* GetMixer() const { return m_mixer; }
  // Ring-buffer streams made afterwards refill on their own thread (the default) or only when a
  // test pumps them (CDSoundStream::Pump).
  void SetThreadedStreams(bool threaded) { m_threadedStreams = threaded; }
  bool ThreadedStreams() const { return m_threadedStreams; }

private:
  Platform::AudioMixer* m_mixer = nullptr;
  bool m_ownsDevice = false;
  bool m_threadedStreams = true;
};

}  // namespace Qor
