// The mixer rendered by hand: formats, gain, pan, frequency, one-shot and looping buffers,
// notifications, streamed voices, and voices leaving while the audio thread renders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"

namespace {

using namespace Qor::Platform;

// Every sample starts as 0x5555, so any frame the mixer leaves unwritten shows up as 21845 instead
// of matching the expected silence. The output is interleaved stereo, with two samples per frame.
std::vector<int16_t> Render(AudioMixer& mixer, size_t frames) {
  std::vector<int16_t> out(frames * 2, 0x5555);
  mixer.Render(out.data(), frames);
  return out;
}

PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) { return PcmFormat{rate, channels, bits}; }

// A voice of N 16-bit samples must report 2N bytes. A failed ASSERT only leaves this helper, so
// the calling test continues with an unfilled voice.
void Fill16(BufferVoice& voice, const std::vector<int16_t>& samples) {
  ASSERT_EQ(samples.size() * 2, voice.SizeBytes());
  std::memcpy(voice.Data(), samples.data(), voice.SizeBytes());
}

// With no voices the mixer still writes zeros and still advances its rendered-frame count.
TEST(AudioMixer, SilentWithoutVoices) {
  AudioMixer mixer;
  for (int16_t s : Render(mixer, 700)) EXPECT_EQ(s, 0);
  EXPECT_EQ(mixer.RenderedFrames(), 700u);
}

TEST(AudioMixer, StereoSixteenBitAtFullGainIsExact) {
  AudioMixer mixer;
  // Four stereo 16-bit frames of 4 bytes each. Rendering 6 frames copies all 4 unchanged and
  // leaves the last 2 silent. Once the voice has ended, its position returns to 0 and its played
  // count stays at 4.
  auto voice = mixer.CreateBufferVoice(Format(44100, 2, 16), 4 * 4);
  ASSERT_NE(voice, nullptr);
  Fill16(*voice, {1000, -1000, 32767, -32768, 5, 6, -7, 8});
  voice->Play(false);
  EXPECT_TRUE(voice->IsPlaying());
  auto out = Render(*&mixer, 6);
  EXPECT_EQ(out, (std::vector<int16_t>{1000, -1000, 32767, -32768, 5, 6, -7, 8, 0, 0, 0, 0}));
  EXPECT_FALSE(voice->IsPlaying());
  EXPECT_TRUE(voice->HasEnded());
  EXPECT_EQ(voice->GetPositionBytes(), 0u);
  EXPECT_EQ(voice->GetPlayedFrames(), 4u);
}

TEST(AudioMixer, EightBitMonoIsHeardOnBothSides) {
  AudioMixer mixer;
  // An 8-bit sample is unsigned with 0x80 as silence. It maps to (x - 128) * 256, so 192 gives
  // 16384, 96 gives -8192 and 255 gives 127 * 256 = 32512. The mono value goes to both channels.
  auto voice = mixer.CreateBufferVoice(Format(44100, 1, 8), 3);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->Data()[0], 0x80);  // silence when made
  voice->Data()[0] = 0x80 + 64;
  voice->Data()[1] = 0x80 - 32;
  voice->Data()[2] = 0xFF;
  voice->Play(false);
  auto out = Render(mixer, 3);
  EXPECT_EQ(out, (std::vector<int16_t>{16384, 16384, -8192, -8192, 32512, 32512}));
}

TEST(AudioMixer, TwentyFourAndThirtyTwoBit) {
  AudioMixer mixer;
  auto v24 = mixer.CreateBufferVoice(Format(44100, 1, 24), 3);
  auto v32 = mixer.CreateBufferVoice(Format(44100, 2, 32), 8);
  ASSERT_NE(v24, nullptr);
  ASSERT_NE(v32, nullptr);
  // The 24-bit sample is little-endian, 0x200000 is a quarter of full scale, or 8192. The 32-bit
  // left sample is minus a half (-16384) and the right is a quarter (8192). The mono voice adds
  // 8192 to both sides, giving -8192 and 16384.
  const uint8_t s24[3] = {0x00, 0x00, 0x20};  // 0x200000 = a quarter
  std::memcpy(v24->Data(), s24, 3);
  const int32_t s32[2] = {-0x40000000, 0x20000000};
  std::memcpy(v32->Data(), s32, 8);
  v24->Play(false);
  v32->Play(false);
  auto out = Render(mixer, 1);
  EXPECT_EQ(out[0], 8192 - 16384);
  EXPECT_EQ(out[1], 8192 + 8192);
}

TEST(AudioMixer, GainAndPanInHundredthsOfADecibel) {
  // Gains are in millibels, with amplitude 10^(mb/2000). So -600 gives 10^-0.3 ≈ 0.501187 and
  // -2000 gives 0.1. Anything at or below -10000 is exactly silent.
  EXPECT_EQ(GainFromMb(0), 1.0f);
  EXPECT_EQ(GainFromMb(-10000), 0.0f);
  EXPECT_EQ(GainFromMb(-20000), 0.0f);
  EXPECT_NEAR(GainFromMb(-600), 0.501187f, 1e-6);
  EXPECT_NEAR(GainFromMb(-2000), 0.1f, 1e-7);

  AudioMixer mixer;
  auto voice = mixer.CreateBufferVoice(Format(44100, 2, 16), 4);
  Fill16(*voice, {20000, 20000});
  voice->SetGainMb(-600);
  voice->SetPanMb(600);  // the left side loses another 6 dB
  EXPECT_EQ(voice->GetGainMb(), -600);
  EXPECT_EQ(voice->GetPanMb(), 600);
  voice->Play(true);
  // A positive pan attenuates only the left side. Left is 20000 * 0.501 * 0.501 ≈ 5024 and right
  // is 20000 * 0.501 ≈ 10024.
  auto out = Render(mixer, 1);
  EXPECT_NEAR(out[0], 20000 * 0.501187 * 0.501187, 1.0);
  EXPECT_NEAR(out[1], 20000 * 0.501187, 1.0);
  // Full negative pan silences the right side outright, while the left keeps only the gain.
  voice->SetPanMb(-10000);
  out = Render(mixer, 1);
  EXPECT_NEAR(out[0], 20000 * 0.501187, 1.0);
  EXPECT_EQ(out[1], 0);
  voice->SetGainMb(-30000);  // limited to -10000: silent
  EXPECT_EQ(voice->GetGainMb(), -10000);
  out = Render(mixer, 1);
  EXPECT_EQ(out[0], 0);
  // Pan is clamped to +10000, just as gain is clamped to -10000.
  voice->SetPanMb(20000);
  EXPECT_EQ(voice->GetPanMb(), 10000);
}

TEST(AudioMixer, FrequencyResamplesLinearly) {
  AudioMixer mixer;
  // The mixer output runs at 44100. A 22050 voice therefore moves half a source frame per output
  // frame, and the in-between outputs are midpoints such as 500 between 0 and 1000.
  auto voice = mixer.CreateBufferVoice(Format(22050, 1, 16), 4 * 2);
  Fill16(*voice, {0, 1000, 2000, 3000});
  EXPECT_EQ(voice->GetEffectiveFrequency(), 22050u);
  voice->Play(false);
  auto out = Render(mixer, 8);
  // Half a source frame per output frame; the last frame is held at the end of a one-shot.
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2500, 2500, 3000, 3000,
                                       3000, 3000}));
  EXPECT_TRUE(voice->HasEnded());

  voice->SetFrequency(44100);  // twice the own rate: one output frame per source frame
  EXPECT_EQ(voice->GetEffectiveFrequency(), 44100u);
  voice->Play(false);
  out = Render(mixer, 4);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 1000, 1000, 2000, 2000, 3000, 3000}));
  // At 88200 each output frame steps two source frames: frame 0, then frame 2, then past the end.
  // The third output is then silent rather than held.
  voice->SetFrequency(88200);
  voice->Play(false);
  out = Render(mixer, 3);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 2000, 2000, 0, 0}));
  // A frequency of 0 returns the voice to its own format rate.
  voice->SetFrequency(0);
  EXPECT_EQ(voice->GetEffectiveFrequency(), 22050u);
}

TEST(AudioMixer, LoopingWrapsAndPositionsAreSettable) {
  AudioMixer mixer;
  // Three mono 16-bit frames of 2 bytes each. Byte 5 rounds down to byte 4, which is frame 2.
  auto voice = mixer.CreateBufferVoice(Format(44100, 1, 16), 3 * 2);
  Fill16(*voice, {1, 2, 3});
  voice->SetPositionBytes(5);  // rounded down to frame 2
  EXPECT_EQ(voice->GetPositionBytes(), 4u);
  voice->Play(true);
  // Looping from frame 2 gives 3,1,2,3,1,2,3. After 7 frames the position is (2 + 7) % 3 = 0, and
  // a looping voice never counts as ended.
  auto out = Render(mixer, 7);
  EXPECT_EQ(out, (std::vector<int16_t>{3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(voice->GetPositionFrames(), 0u);
  EXPECT_FALSE(voice->HasEnded());
  // Stop does not end the voice, and the mixer renders nothing for it afterwards.
  voice->Stop();
  EXPECT_FALSE(voice->IsPlaying());
  out = Render(mixer, 2);
  EXPECT_EQ(out[0], 0);
  voice->SetPositionBytes(6);  // past the end: the start
  EXPECT_EQ(voice->GetPositionBytes(), 0u);
}

TEST(AudioMixer, NotificationsAndEndSignal) {
  AudioMixer mixer;
  AudioSignal signal;
  auto voice = mixer.CreateBufferVoice(Format(44100, 2, 16), 100 * 4);
  // Notifications are keyed by byte offset. Byte 200 is frame 50, so it fires only when the 51st
  // frame is rendered, not after 50.
  EXPECT_TRUE(voice->AddNotification(50 * 4, &signal, 1));
  // Byte 399 is the last byte of frame 99, so it fires on the 100th frame.
  EXPECT_TRUE(voice->AddNotification(100 * 4 - 1, &signal, 2));
  voice->SetEndSignal(&signal, 4);
  voice->Play(true);
  Render(mixer, 50);
  // Take returns the raised values combined and clears them, which is why each later Take sees
  // only what is new.
  EXPECT_EQ(signal.Take(), 0u);
  Render(mixer, 1);
  EXPECT_EQ(signal.Take(), 1u);
  Render(mixer, 49);
  EXPECT_EQ(signal.Take(), 2u);
  Render(mixer, 120);
  // The 120 looped frames pass both marks again, giving 1 and 2 combined as 3. Wrapping does not
  // raise the end value 4.
  EXPECT_EQ(signal.Take(), 3u);
  voice->Stop();
  voice->SetPositionBytes(0);
  voice->Play(false);
  Render(mixer, 101);
  // The one-shot pass raises both marks and then the end value: 1, 2 and 4 give 7. Nothing stays
  // pending afterwards, so Wait returns 0.
  EXPECT_EQ(signal.Take(), 7u);
  EXPECT_EQ(signal.Wait(1), 0u);
}

TEST(AudioMixer, StreamVoiceQueuesPlaysAndDrains) {
  AudioMixer mixer;
  AudioSignal signal;
  // The ring holds 8 frames, and Write returns how many frames it accepted, here 8 of 12. With the
  // signal, value 1 appears once frames are consumed and value 2 once the voice has drained.
  auto voice = mixer.CreateStreamVoice(Format(44100, 2, 16), 8);
  ASSERT_NE(voice, nullptr);
  voice->SetSignal(&signal, 1, 2);
  EXPECT_EQ(voice->FreeFrames(), 8u);
  std::vector<int16_t> data;
  for (int i = 0; i < 12; ++i) {
    data.push_back(static_cast<int16_t>(100 + i));
    data.push_back(static_cast<int16_t>(-100 - i));
  }
  EXPECT_EQ(voice->Write(data.data(), 12), 8u);
  EXPECT_EQ(voice->FreeFrames(), 0u);
  auto out = Render(mixer, 3);  // not playing: nothing consumed
  EXPECT_EQ(out[0], 0);
  voice->Play();
  // out[9] is the right channel of frame 4, which holds -104.
  out = Render(mixer, 5);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[9], -104);
  EXPECT_EQ(voice->GetPlayedFrames(), 5u);
  EXPECT_EQ(signal.Take(), 1u);
  // Five frames were consumed, so 5 are free and 4 fit without waiting.
  EXPECT_TRUE(voice->WaitForSpace(4, 0));
  EXPECT_EQ(voice->Write(data.data() + 16, 4), 4u);  // wraps in the ring
  voice->EndOfData();
  // The ring now holds frames 5 through 11, which is 7 frames. The last 2 of the 9 rendered frames
  // are silent.
  out = Render(mixer, 9);
  EXPECT_EQ(out, (std::vector<int16_t>{105, -105, 106, -106, 107, -107, 108, -108, 109, -109, 110, -110, 111, -111,
                                       0, 0, 0, 0}));
  EXPECT_TRUE(voice->IsDrained());
  EXPECT_EQ(signal.Take(), 3u);
  EXPECT_EQ(voice->GetPlayedFrames(), 12u);

  // Flush: queued data is dropped, the clock set, the end cleared.
  EXPECT_EQ(voice->Write(data.data(), 3), 3u);
  // Flush drops the 3 frames just queued, sets the played clock to 1000 and clears end-of-data.
  voice->Flush(1000);
  EXPECT_EQ(voice->GetPlayedFrames(), 1000u);
  EXPECT_FALSE(voice->IsEndOfData());
  // data + 6 is frame 3, which is (103, -103).
  EXPECT_EQ(voice->Write(data.data() + 6, 1), 1u);
  out = Render(mixer, 2);
  EXPECT_EQ(out, (std::vector<int16_t>{103, -103, 0, 0}));
  EXPECT_FALSE(voice->IsDrained());  // an underrun is not an end
  EXPECT_EQ(voice->GetPlayedFrames(), 1001u);
}

TEST(AudioMixer, StreamVoiceResamples) {
  AudioMixer mixer;
  auto voice = mixer.CreateStreamVoice(Format(44100, 1, 16), 16);
  const int16_t data[6] = {0, 100, 200, 300, 400, 500};
  voice->Write(data, 6);
  voice->SetFrequency(22050);
  voice->Play();
  auto out = Render(mixer, 4);
  // At half rate, 4 output frames consume 2 source frames, interpolating 0, 50, 100, 150.
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 50, 50, 100, 100, 150, 150}));
  EXPECT_EQ(voice->GetPlayedFrames(), 2u);
}

TEST(AudioMixer, RefusesBadFormats) {
  AudioMixer mixer;
  // A 12-bit depth, a rate of 0 and 0 channels are each refused.
  EXPECT_EQ(mixer.CreateBufferVoice(Format(44100, 2, 12), 100), nullptr);
  EXPECT_EQ(mixer.CreateBufferVoice(Format(0, 2, 16), 100), nullptr);
  EXPECT_EQ(mixer.CreateBufferVoice(Format(44100, 0, 16), 100), nullptr);
  // Three bytes is not a whole 4-byte stereo frame. Likewise, a one-frame stream ring is refused.
  EXPECT_EQ(mixer.CreateBufferVoice(Format(44100, 2, 16), 3), nullptr);
  EXPECT_EQ(mixer.CreateStreamVoice(Format(44100, 2, 16), 1), nullptr);
}

TEST(AudioMixer, VoicesComeAndGoWhileTheAudioThreadRenders) {
  AudioMixer mixer;
  std::atomic<bool> stop{false};
  std::atomic<bool> heard{false};
  // The audio thread renders 256 frames at a time and records whether any sample was ever
  // non-zero.
  std::thread audio([&] {
    std::vector<int16_t> out(2 * 256);
    while (!stop.load()) {
      mixer.Render(out.data(), 256);
      for (int16_t s : out) {
        if (s != 0) heard = true;
      }
    }
  });
  // A failed assertion returns early: the thread ends before the mixer goes.
  struct Join {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Join() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } join{stop, audio};
  // Each pair of voices joins the mix the audio thread is rendering, is mixed (its play clock
  // moves) and leaves while the thread goes on rendering.
  for (int i = 0; i < 300; ++i) {
    // Both voices go out of scope at the end of each pass. The final VoiceCount of 0 shows that
    // this removes them from the mix.
    auto a = mixer.CreateBufferVoice(Format(22050, 1, 8), 1000);
    auto b = mixer.CreateStreamVoice(Format(44100, 2, 16), 512);
    ASSERT_TRUE(a && b);
    // 0x80 + 32 is a steady 8192, which makes the mix audible.
    std::memset(a->Data(), 0x80 + 32, a->SizeBytes());
    a->Play(true);
    b->Play();
    std::vector<int16_t> data(2 * 512, 1000);
    b->Write(data.data(), 512);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop waits up to 10 seconds until the audio thread has advanced both voices' play
    // clocks, so each voice is mixed at least once before it is destroyed.
    while ((a->GetPlayedFrames() == 0 || b->GetPlayedFrames() == 0) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_GT(a->GetPlayedFrames(), 0u) << i;
    ASSERT_GT(b->GetPlayedFrames(), 0u) << i;
  }
  // The thread is joined here so that heard and VoiceCount are read only after rendering has
  // stopped. The guard then finds nothing left to join.
  stop = true;
  audio.join();
  EXPECT_TRUE(heard.load());
  // Nothing of them stays in the mix.
  EXPECT_EQ(mixer.VoiceCount(), 0u);
  for (int16_t s : Render(mixer, 256)) ASSERT_EQ(s, 0);
}

TEST(AudioOutput, OpensTheDummyDeviceOnceAndCountsOpens) {
  // TestMain selects SDL's dummy driver.
  AudioMixer* mixer = AudioOutput::Open();
  ASSERT_NE(mixer, nullptr) << AudioOutput::LastError();
  EXPECT_EQ(mixer, &AudioMixer::Shared());
  EXPECT_EQ(AudioOutput::Open(), mixer);
  EXPECT_GT(AudioOutput::LatencyFrames(), 0u);
  // Opens are counted, so the first Close of two leaves the device open.
  AudioOutput::Close();
  EXPECT_TRUE(AudioOutput::IsOpen());
  // The device renders the shared mixer on its own thread.
  const uint64_t before = mixer->RenderedFrames();
  // The loop polls for up to 200 × 5 ms, or one second, for the device thread to render.
  for (int i = 0; i < 200 && mixer->RenderedFrames() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(mixer->RenderedFrames(), before);
  // The last Close shuts the device, and the latency then reads 0.
  AudioOutput::Close();
  EXPECT_FALSE(AudioOutput::IsOpen());
  EXPECT_EQ(AudioOutput::LatencyFrames(), 0u);
}

}  // namespace
