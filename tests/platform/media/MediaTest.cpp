// FFmpeg behind our own input: MP3 files encoded at test time are decoded to 44,100 Hz stereo
// through read/seek/size callbacks; forced containers do not probe and open nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/MediaAudioSource.h"
#include "platform/media/MediaInput.h"
#include "tests/support/Mp3Writer.h"

namespace {

using namespace Qor::Platform;

// An in-memory stream behind MediaIo. Read copies at most what remains and returns 0 at the end,
// and reads counts its calls. Seek refuses positions outside 0..size but allows size itself. The
// lambdas capture this, so the MemorySource must outlive any source opened on its Io.
struct MemorySource {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  int reads = 0;

  MediaIo Io() {
    MediaIo io;
    io.read = [this](uint8_t* buffer, int size) {
      ++reads;
      // Position never passes bytes.size(): seek refuses larger values and read advances by at
      // most the remainder, so this subtraction cannot wrap.
      const size_t n = std::min(static_cast<size_t>(size), bytes.size() - position);
      std::memcpy(buffer, bytes.data() + position, n);
      position += n;
      return static_cast<int>(n);
    };
    io.seek = [this](int64_t at) -> int64_t {
      if (at < 0 || static_cast<size_t>(at) > bytes.size()) return -1;
      position = static_cast<size_t>(at);
      return at;
    };
    io.size = [this] { return static_cast<int64_t>(bytes.size()); };
    return io;
  }
};

// Reads 1000 stereo frames (2000 samples) at a time and stops at the first short read. A length
// that is an exact multiple of 1000 frames therefore ends with one extra read that returns 0.
std::vector<int16_t> ReadAll(IPcmSource& source) {
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(2 * 1000);
  for (;;) {
    const size_t n = source.Read(chunk.data(), 1000);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * n));
    if (n < 1000) break;
  }
  return all;
}

// Root mean square over samples [from, to). The end is clamped to the vector's size, and an empty
// range gives 0 rather than dividing by zero.
double Rms(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, samples.size());
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Upward zero crossings of the left channel.
int Crossings(const std::vector<int16_t>& stereo) {
  int count = 0;
  // Stepping by 2 visits only left-channel samples; each negative sample followed by a
  // non-negative one counts once.
  for (size_t i = 2; i < stereo.size(); i += 2) count += (stereo[i - 2] < 0 && stereo[i] >= 0) ? 1 : 0;
  return count;
}

TEST(MediaAudioSource, DecodesAnEncodedMp3ToStereo44k) {
  MemorySource memory;
  // 1500 ms of a 440 Hz stereo tone at 44100 Hz is 66150 frames with about 660 upward crossings
  // (440 × 1.5). A peak of 10000 gives an RMS near 7071 (10000/√2), measured with 4000 samples
  // left out at each end.
  memory.bytes = QorTest::EncodeMp3(QorTest::SineTone(44100, 2, 1500, 440.0, 10000), 2, 44100);
  ASSERT_GT(memory.bytes.size(), 1000u);
  std::string error;
  auto source = MediaAudioSource::Open(memory.Io(), "mp3", &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_NEAR(source->GetLengthMs(), 1500.0, 60.0);  // the container counts whole MP3 frames
  const auto pcm = ReadAll(*source);
  EXPECT_NEAR(pcm.size() / 2.0, 66150.0, 1200.0);
  EXPECT_NEAR(Rms(pcm, 4000, pcm.size() - 4000), 10000 / std::sqrt(2.0), 400.0);
  EXPECT_NEAR(Crossings(pcm), 660, 4);
  EXPECT_FALSE(source->HadError());
  int16_t more[4];
  // Once the end is reached, a further Read keeps returning 0 frames.
  EXPECT_EQ(source->Read(more, 2), 0u);  // stays at the end
}

TEST(MediaAudioSource, SeeksAndReadsAgain) {
  MemorySource memory;
  memory.bytes = QorTest::EncodeMp3(QorTest::SineTone(44100, 2, 2000, 1000.0, 8000), 2, 44100);
  auto source = MediaAudioSource::Open(memory.Io(), "mp3");
  ASSERT_NE(source, nullptr);
  const auto whole = ReadAll(*source);
  ASSERT_TRUE(source->SeekMs(1500));
  const auto tail = ReadAll(*source);
  // Seeking to 1500 ms of a 2000 ms tone leaves the whole length minus 66150 frames (1.5 s ×
  // 44100).
  EXPECT_NEAR(tail.size() / 2.0, whole.size() / 2.0 - 66150.0, 1200.0);
  ASSERT_TRUE(source->SeekMs(0));
  EXPECT_NEAR(ReadAll(*source).size() / 2.0, whole.size() / 2.0, 1200.0);
}

TEST(MediaAudioSource, MonoAt22kIsResampledToStereo44k) {
  MemorySource memory;
  // 1000 ms of a 300 Hz mono tone at 22050 Hz should come out as about 44100 stereo frames that
  // still cross zero about 300 times. Each left sample must equal its right one.
  memory.bytes = QorTest::EncodeMp3(QorTest::SineTone(22050, 1, 1000, 300.0, 12000), 1, 22050, 64000);
  auto source = MediaAudioSource::Open(memory.Io(), "mp3");
  ASSERT_NE(source, nullptr);
  const auto pcm = ReadAll(*source);
  EXPECT_NEAR(pcm.size() / 2.0, 44100.0, 1500.0);
  EXPECT_NEAR(Crossings(pcm), 300, 4);
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]);
}

TEST(MediaInput, ForcedContainersDoNotProbeOtherFormats) {
  MemorySource memory;
  memory.bytes = QorTest::EncodeMp3(QorTest::SineTone(44100, 2, 300, 440.0, 10000), 2, 44100);
  std::string error;
  // An unknown forced format fails with its name in the error. Position is reset before each later
  // open because the failed attempt may have read from the stream.
  EXPECT_EQ(MediaInput::Open(memory.Io(), "no-such-format", &error), nullptr);
  EXPECT_NE(error.find("no-such-format"), std::string::npos);
  memory.position = 0;
  EXPECT_EQ(MediaAudioSource::Open(memory.Io(), "wav", &error), nullptr);  // MP3 bytes are no WAV
  memory.position = 0;
  EXPECT_NE(MediaAudioSource::Open(memory.Io(), "mp3", &error), nullptr);
}

TEST(MediaInput, OpensNoOtherFiles) {
  // A concatenation script names another file: the nested open is refused.
  MemorySource memory;
  const std::string script = "ffconcat version 1.0\nfile 'other.mp3'\n";
  memory.bytes.assign(script.begin(), script.end());
  std::string error;
  auto source = MediaAudioSource::Open(memory.Io(), "concat", &error);
  EXPECT_EQ(source, nullptr);
  // Ten zero bytes hold no MP3 frame, so a forced MP3 open fails too.
  memory.bytes.assign(10, 0);
  memory.position = 0;
  EXPECT_EQ(MediaAudioSource::Open(memory.Io(), "mp3", &error), nullptr);
}

TEST(MediaInput, EmptyCallbacksFailCleanly) {
  // A default MediaIo has no callbacks set, and Open returns null instead of calling them.
  MediaIo io;
  EXPECT_EQ(MediaAudioSource::Open(io, "mp3"), nullptr);
}

}  // namespace
