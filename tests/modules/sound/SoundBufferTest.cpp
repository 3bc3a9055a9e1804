// Sound-effect buffers over a mixer the test renders: status sequences, units, the
// added controls the animation tasks drive, failed loads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/sound/DSSoundBuffer.h"
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/WavWriter.h"

namespace {

using namespace Qor;
using QorTest::SoundFixture;
using QorTest::WavWriter;

// Interleaves one left and one right sample per frame, so the vector holds 2 * frames values.
std::vector<int16_t> Constant(size_t frames, int16_t left, int16_t right) {
  std::vector<int16_t> v;
  for (size_t i = 0; i < frames; ++i) {
    v.push_back(left);
    v.push_back(right);
  }
  return v;
}

// The test's reference to the stream is released as soon as Load returns, so anything played later
// depends only on what Load kept.
bool LoadInto(IDSSoundBuffer* buffer, const std::vector<uint8_t>& bytes) {
  IDataStream* stream = QorTest::MemoryStream(bytes);
  const bool ok = buffer->Load(stream, nullptr);
  stream->Release();
  return ok;
}

TEST(SoundBuffer, StatusSequence) {
  SoundFixture f;
  IDSSoundBuffer* buffer = f.NewBuffer();
  ASSERT_NE(buffer, nullptr);
  // Creating a buffer adds a reference to the root; after the Release below, the count falls back
  // to 1.
  EXPECT_EQ(f.Root()->GetRefCount(), 2);
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  // 4410 frames at 44,100 Hz is 100 ms, which is the length checked next.
  ASSERT_TRUE(LoadInto(buffer, WavWriter(2, 44100, 16).Samples16(Constant(4410, 1000, -1000)).Bytes()));
  EXPECT_EQ(buffer->GetLength(), 100u);
  EXPECT_EQ(buffer->GetStatus(), SOUND_STOPPED);
  buffer->Play();
  EXPECT_EQ(buffer->GetStatus(), SOUND_PLAYING);
  // At full volume and centre pan, the first frame comes out unchanged as 1000 and -1000.
  auto out = f.Render(4000);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], -1000);
  EXPECT_EQ(buffer->GetStatus(), SOUND_PLAYING);
  // 4000 + 410 frames is exactly the sound's 4410 frames, so the status turns ENDED on its last
  // frame and not later.
  f.Render(410);
  EXPECT_EQ(buffer->GetStatus(), SOUND_ENDED);
  EXPECT_TRUE(buffer->HasEnded());
  out = f.Render(10);
  EXPECT_EQ(out[0], 0);  // it played once
  buffer->Play();  // the end is cleared; it plays again from the start
  EXPECT_EQ(buffer->GetStatus(), SOUND_PLAYING);
  f.Render(100);
  buffer->Stop();
  EXPECT_EQ(buffer->GetStatus(), SOUND_STOPPED);
  // Stop rewinds the buffer, unlike Pause in the next test.
  EXPECT_EQ(buffer->GetPlayPosition(), 0u);
  buffer->Play();
  // 5000 frames exceeds the 4410 in the sound, so this play ends too.
  f.Render(5000);
  EXPECT_EQ(buffer->GetStatus(), SOUND_ENDED);
  buffer->Stop();
  EXPECT_EQ(buffer->GetStatus(), SOUND_STOPPED);
  buffer->Unload();
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  // An unloaded buffer reports volume 0, not the 100 it had while loaded.
  EXPECT_EQ(buffer->GetVolume(), 0);
  buffer->Release();
  EXPECT_EQ(f.Root()->GetRefCount(), 1);
}

TEST(SoundBuffer, PauseKeepsThePosition) {
  SoundFixture f;
  IDSSoundBuffer* buffer = f.NewBuffer();
  std::vector<int16_t> ramp;
  for (int i = 0; i < 1000; ++i) ramp.insert(ramp.end(), {static_cast<int16_t>(i), static_cast<int16_t>(i)});
  ASSERT_TRUE(LoadInto(buffer, WavWriter(2, 44100, 16).Samples16(ramp).Bytes()));
  buffer->Play();
  f.Render(300);
  buffer->Pause();
  // A paused buffer reports STOPPED, whereas the music stream reports SOUND_PAUSED.
  EXPECT_EQ(buffer->GetStatus(), SOUND_STOPPED);
  // The play position is in bytes: 300 frames * 4 bytes per 16-bit stereo frame = 1200.
  EXPECT_EQ(buffer->GetPlayPosition(), 1200u);
  buffer->Play();
  auto out = f.Render(1);
  // On resume the next frame is ramp frame 300, whose sample value is 300.
  EXPECT_EQ(out[0], 300);
  buffer->Release();
}

TEST(SoundBuffer, VolumePanFrequencyInModuleUnits) {
  SoundFixture f;
  IDSSoundBuffer* buffer = f.NewBuffer();
  ASSERT_TRUE(LoadInto(buffer, WavWriter(2, 22050, 16).Samples16(Constant(22050, 16000, 16000)).Bytes()));
  EXPECT_EQ(buffer->GetVolume(), 100);
  EXPECT_EQ(buffer->GetPan(), 0);
  EXPECT_EQ(buffer->GetFrequency(), 100);
  buffer->SetVolume(100);
  EXPECT_EQ(buffer->GetVolumeMb(), 0);
  buffer->SetVolume(0);
  EXPECT_EQ(buffer->GetVolumeMb(), -10000);
  buffer->SetVolume(-5);
  EXPECT_EQ(buffer->GetVolumeMb(), -10000);
  buffer->SetVolume(150);
  EXPECT_EQ(buffer->GetVolumeMb(), 0);
  buffer->SetPan(-50);
  // Pan -50 maps to -2499, one short of 2500, so it reads back as -49.
  EXPECT_EQ(buffer->GetPanMb(), -2499);
  EXPECT_EQ(buffer->GetPan(), -49);
  buffer->SetFrequency(200);
  // 200 percent of the file's 22,050 Hz gives 44,100 Hz.
  EXPECT_EQ(buffer->GetFrequencyHz(), 44100u);
  EXPECT_EQ(buffer->GetFrequency(), 200);
  buffer->SetFrequency(5000);  // 1,102,500 Hz: refused, unchanged
  EXPECT_EQ(buffer->GetFrequencyHz(), 44100u);

  // Heard: pan -50 keeps the left side and lowers the right by 24.99 dB.
  buffer->Play();
  auto out = f.Render(1000);
  EXPECT_NEAR(QorTest::Rms(out, 0), 16000, 2);
  // The right channel is cut by 2499 mB, and the amplitude factor is 10^(mB/2000), about 0.0563,
  // so its RMS is near 901 against 16000 on the left.
  EXPECT_NEAR(QorTest::Rms(out, 1), 16000 * std::pow(10.0, -2499 / 2000.0), 2);
  buffer->Release();
}

TEST(SoundBuffer, AddedControlsForAnimationTracks) {
  SoundFixture f;
  IDSSoundBuffer* buffer = f.NewBuffer();
  EXPECT_EQ(buffer->GetFrequencyHz(), 0u);  // not loaded
  std::vector<int16_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(static_cast<int16_t>(i * 100));
  ASSERT_TRUE(LoadInto(buffer, WavWriter(1, 11025, 16).Samples16(samples).Bytes()));
  WaveFormat format{};
  buffer->GetFormat(&format);
  EXPECT_EQ(format.samplesPerSec, 11025u);
  EXPECT_EQ(buffer->GetFrequencyHz(), 11025u);
  // 100 frames last 9.07 ms, so the length is 9 ms. That gives 9 * 11025 / 1000 = 99.2, truncated
  // to 99 frames of 2 bytes each, or 198 bytes.
  EXPECT_EQ(buffer->GetSizeBytes(), 198u);  // 9 ms of 11,025 Hz: whole frames
  buffer->SetFrequencyHz(44100);
  // Byte 21 is rounded down to the 2-byte frame boundary, which is byte 20 and frame 10.
  buffer->SetPlayPosition(10 * 2 + 1);
  EXPECT_EQ(buffer->GetPlayPosition(), 20u);
  buffer->PlayLooping(true);
  EXPECT_TRUE(buffer->IsPlaying());
  auto out = f.Render(100);
  // At 44,100 Hz one source frame matches one output frame, so output frame 0 is source frame 10
  // with value 1000. Frames 10 to 98 fill output frames 0 to 88, because frame 99 lies outside the
  // 198 bytes, and output frame 89 is frame 0 again.
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2 * 89], 0);  // wrapped after frame 98
  EXPECT_EQ(buffer->GetStatus(), SOUND_PLAYING);
  buffer->SetVolumeMb(-20000);
  // Attenuation below -10000 mB is clamped to -10000.
  EXPECT_EQ(buffer->GetVolumeMb(), -10000);
  buffer->SetVolumeMb(0);
  buffer->SetPanMb(10000);
  out = f.Render(10);
  // Pan +10000 silences the left channel completely while the right still carries the signal.
  EXPECT_EQ(out[0], 0);
  EXPECT_NE(out[1], 0);
  buffer->SetFrequencyHz(0);
  // 0 Hz restores the file's own rate.
  EXPECT_EQ(buffer->GetFrequencyHz(), 11025u);
  buffer->SetFrequencyHz(5);
  // Rates below 100 Hz are raised to 100 Hz rather than refused.
  EXPECT_EQ(buffer->GetFrequencyHz(), 100u);
  buffer->Stop();
  EXPECT_FALSE(buffer->IsPlaying());
  buffer->PlayLooping(false);
  // At 100 Hz the 99 frames last 0.99 s, about 43,659 output frames, so 100,000 frames is enough
  // to reach the end.
  f.Render(100000);
  EXPECT_TRUE(buffer->HasEnded());
  buffer->Release();
}

TEST(SoundBuffer, FailedLoads) {
  SoundFixture f;
  IDSSoundBuffer* buffer = f.NewBuffer();
  // Bytes without a RIFF header are refused, and the buffer stays not open.
  EXPECT_FALSE(LoadInto(buffer, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', 0, 0, 0, 0}));
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  ASSERT_TRUE(LoadInto(buffer, WavWriter(1, 8000, 8).Samples8(std::vector<uint8_t>(800, 0x90)).Bytes()));
  EXPECT_EQ(buffer->GetStatus(), SOUND_STOPPED);
  // A failed re-load leaves the buffer not loaded (the old sound is gone).
  EXPECT_FALSE(LoadInto(buffer, WavWriter(1, 8000, 8).FormatTag(2).Data(std::vector<uint8_t>(800)).Bytes()));
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  buffer->Play();
  EXPECT_FALSE(buffer->IsPlaying());
  // A sound shorter than a millisecond has length 0: refused.
  EXPECT_FALSE(LoadInto(buffer, WavWriter(1, 8000, 8).Samples8(std::vector<uint8_t>(4, 0x90)).Bytes()));
  EXPECT_FALSE(buffer->Load(nullptr, nullptr));
  buffer->Release();
}

TEST(SoundBuffer, WithoutADeviceEverythingFailsCleanly) {
  // This root is never initialized with a mixer, so every load and open below has no device to
  // use.
  auto* root = new CQorDS();
  auto* buffer = static_cast<IDSSoundBuffer*>(root->CreateInstance(&IID_IDSSoundBuffer));
  ASSERT_NE(buffer, nullptr);
  IDataStream* stream = QorTest::MemoryStream(WavWriter(1, 8000, 8).Samples8(std::vector<uint8_t>(800, 0x90)).Bytes());
  EXPECT_FALSE(buffer->Load(stream, nullptr));
  EXPECT_EQ(buffer->GetStatus(), SOUND_NOT_OPEN);
  buffer->Play();
  buffer->SetVolume(50);
  // Without a loaded sound the volume setting is ignored and reads 0.
  EXPECT_EQ(buffer->GetVolume(), 0);
  auto* music = static_cast<IDSMediaStream*>(root->CreateInstance(&IID_IDSMediaStream));
  EXPECT_FALSE(music->Open(stream, "wav", true, 0, nullptr));
  EXPECT_EQ(music->GetStatus(), SOUND_NOT_OPEN);
  music->Play();
  EXPECT_EQ(music->GetPosition(), 0u);
  music->Close();
  music->Release();
  stream->Release();
  buffer->Release();
  root->Release();
}

}  // namespace
