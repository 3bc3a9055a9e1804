// A sound module root over a mixer the test renders, and memory streams of fixture bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "interfaces/IQorDS.h"
#include "modules/sound/QorDS.h"
#include "modules/std/StdFileStream.h"
#include "platform/audio/AudioMixer.h"

namespace QorTest {

// A standard-module memory stream that owns its bytes (count one; Release it).
Qor::IDataStream* MemoryStream(std::vector<uint8_t> bytes);

class SoundFixture {
public:
  explicit SoundFixture(bool threadedStreams = false);
  ~SoundFixture();

  Qor::CQorDS* Root() const { return m_root; }
  Qor::Platform::AudioMixer& Mixer() { return *m_mixer; }
  // Renders interleaved stereo frames.
  std::vector<int16_t> Render(size_t frames);
  // Renders `ms` milliseconds (whole frames) and drops them.
  void Advance(uint32_t ms);

  Qor::IDSSoundBuffer* NewBuffer();
  Qor::IDSMediaStream* NewStream();

private:
  std::unique_ptr<Qor::Platform::AudioMixer> m_mixer;
  Qor::CQorDS* m_root;
};

double Rms(const std::vector<int16_t>& stereo, int channel);

}  // namespace QorTest
