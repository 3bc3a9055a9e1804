/*
 * Binds a sound-module root to a mixer the test owns and drives by rendering, and supplies memory
 * streams that own their bytes plus helpers that measure output. Render produces 44,100 Hz
 * interleaved stereo, and the millisecond helpers convert at 441 frames per 10 ms. The mixer
 * member is built before the root, and the root is initialized with it. The root is released in
 * the destructor body, before the mixer member is destroyed, so the root never outlives its mixer.
 */
#include "tests/modules/sound/SoundFixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace QorTest {
namespace {

// The pointer handed to OpenMemory points into m_bytes, which is never resized afterwards, so it
// stays valid for the stream's whole life.
class OwningStream : public Qor::CStdFileStream {
public:
  explicit OwningStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.empty()) m_bytes.push_back(0);  // OpenMemory refuses empty blocks
    OpenMemory(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
  }
  // Close runs in the destructor body, before m_bytes is destroyed, so the stream lets go of the
  // block while its bytes still exist.
  ~OwningStream() override { Close(); }

private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace

Qor::IDataStream* MemoryStream(std::vector<uint8_t> bytes) { return new OwningStream(std::move(bytes)); }

SoundFixture::SoundFixture(bool threadedStreams)
    : m_mixer(std::make_unique<Qor::Platform::AudioMixer>()), m_root(new Qor::CQorDS()) {
  m_root->InitializeWithMixer(m_mixer.get());
  m_root->SetThreadedStreams(threadedStreams);
}

SoundFixture::~SoundFixture() { m_root->Release(); }

std::vector<int16_t> SoundFixture::Render(size_t frames) {
  std::vector<int16_t> out(frames * 2);
  m_mixer->Render(out.data(), frames);
  return out;
}

// The product is truncated to whole frames, e.g. 15 ms gives 15 * 441 / 10 = 661 frames.
void SoundFixture::Advance(uint32_t ms) { Render(static_cast<size_t>(ms) * 441 / 10); }

// Each block waits until the wall-clock end of that block, (rendered + 441) microseconds-scaled,
// so the first block is released at 10,000 µs. The loop only checks the limit before a block, so
// it can overshoot by up to one block: 15 ms sets a limit of 661 frames but renders until 882.
uint64_t SoundFixture::RenderInTime(uint32_t limitMs, const std::function<bool(const std::vector<int16_t>&)>& stop) {
  constexpr size_t kBlock = 441;
  const auto start = std::chrono::steady_clock::now();
  const uint64_t limit = uint64_t{limitMs} * 441 / 10;
  uint64_t rendered = 0;
  while (rendered < limit) {
    std::this_thread::sleep_until(start + std::chrono::microseconds((rendered + kBlock) * 1000000 / 44100));
    if (stop(Render(kBlock))) return rendered;
    rendered += kBlock;
  }
  return rendered;
}

Qor::IDSSoundBuffer* SoundFixture::NewBuffer() {
  return static_cast<Qor::IDSSoundBuffer*>(m_root->CreateInstance(&Qor::IID_IDSSoundBuffer));
}

Qor::IDSMediaStream* SoundFixture::NewStream() {
  return static_cast<Qor::IDSMediaStream*>(m_root->CreateInstance(&Qor::IID_IDSMediaStream));
}

// The loop steps by two from the chosen channel, so 0 measures the left channel and 1 the right;
// an empty vector returns 0 rather than dividing by zero.
double Rms(const std::vector<int16_t>& stereo, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

bool Audible(const std::vector<int16_t>& stereo) {
  for (int16_t s : stereo) {
    // Only magnitudes strictly above 200 count, so a sample of exactly ±200 is not audible.
    if (s > 200 || s < -200) return true;
  }
  return false;
}

}  // namespace QorTest
