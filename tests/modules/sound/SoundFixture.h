// A sound module root over a mixer the test renders, and memory streams of fixture bytes.
#pragma once

#include <cstdint>
#include <functional>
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
  // Renders blocks of 10 ms at the pace of the clock, as the audio device does, until `stop` is
  // true of a block or limitMs have been rendered; returns the frames rendered before that block.
  uint64_t RenderInTime(uint32_t limitMs, const std::function<bool(const std::vector<int16_t>&)>& stop);

  Qor::IDSSoundBuffer* NewBuffer();
  Qor::IDSMediaStream* NewStream();

private:
  std::unique_ptr<Qor::Platform::AudioMixer> m_mixer;
  Qor::CQorDS* m_root;
};

double Rms(const std::vector<int16_t>& stereo, int channel);
// Whether a block holds a sample louder than the quietest tail of a note.
bool Audible(const std::vector<int16_t>& stereo);

}  // namespace QorTest
