// A stream voice flushed while a real audio thread renders it, as a seek or a stop does: what a
// reader sees on the flush's return must already be the new state, whatever the pass under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/audio/AudioMixer.h"

namespace {

using namespace Qor::Platform;

// Renders the mixer in small passes with a device's pauses between them, until destroyed.
class AudioThread {
public:
  explicit AudioThread(AudioMixer& mixer)
      : m_thread([this, &mixer] {
          std::vector<int16_t> out(2 * 16);
          while (!m_stop.load()) {
            mixer.Render(out.data(), 16);
            if (m_pause.load()) std::this_thread::sleep_for(std::chrono::microseconds(300));
          }
        }) {}
  ~AudioThread() {
    m_stop = true;
    m_thread.join();
  }
  // Without pauses a pass is under way at almost every moment.
  void SetPauses(bool on) { m_pause = on; }

private:
  std::atomic<bool> m_stop {false};
  std::atomic<bool> m_pause {true};
  std::thread m_thread;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Flushing in the middle of playing data, or after it drained: the clock reads the flush's value
// and the voice is not drained, at once and until new data plays (none is written after the
// flush, so nothing may move the clock).
TEST(StreamVoiceThreads, AFlushIsSeenWholeOnItsReturn) {
  AudioMixer mixer;
  auto voice = mixer.CreateStreamVoice(PcmFormat {44100, 2, 16}, 512);
  ASSERT_NE(voice, nullptr);
  std::vector<int16_t> data(2 * 512, 1000);
  voice->Play();
  AudioThread audio(mixer);
  int drainedFlushes = 0;
  for (int i = 0; i < 2000; ++i) {
    // A drained voice waits for the next pass to notice its flush; a playing one is flushed
    // while passes follow each other closely.
    const bool drain = i % 4 == 0;
    audio.SetPauses(drain);
    // Read before the write: on a busy machine the audio thread may play all of it before this
    // thread looks again.
    const uint64_t start = voice->GetPlayedFrames();
    ASSERT_EQ(voice->Write(data.data(), 96 + i % 256), 96u + i % 256);
    if (drain) {
      voice->EndOfData();
      ASSERT_TRUE(WaitFor([&] { return voice->IsDrained(); })) << i;
      ++drainedFlushes;
    } else {
      // Mid-play: wait for the audio thread to be consuming this data.
      ASSERT_TRUE(WaitFor([&] { return voice->GetPlayedFrames() != start; })) << i;
    }
    const uint64_t clock = 1000000u * static_cast<uint64_t>(i + 1);
    voice->Flush(clock);
    EXPECT_FALSE(voice->IsDrained()) << i;
    EXPECT_EQ(voice->GetPlayedFrames(), clock) << i;
    EXPECT_EQ(voice->QueuedFrames(), 0u) << i;
    // Once the audio thread has taken the flush, nothing it plays moves the clock.
    mixer.WaitForRender();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    mixer.WaitForRender();
    EXPECT_EQ(voice->GetPlayedFrames(), clock) << i;
    EXPECT_FALSE(voice->IsDrained()) << i;
    if (HasFailure()) break;
  }
  EXPECT_EQ(drainedFlushes, 500);
}

}  // namespace
