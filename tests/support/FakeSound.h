// A stand-in sound module for tests of the program's sound users: its sound-effect buffers
// journal the calls of the controls (play, stop, play position, volume, pan and frequency in the
// mixer's units) and keep their state; the module keeps every buffer it made. Attach it with
// Qor::CQorHelp::AttachRoot(Qor::MODULE_DS, root).
#pragma once

#include <string>
#include <vector>

#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

namespace QorTest {

class FakeSoundBuffer : public Qor::CQorObject<Qor::IDSSoundBuffer> {
public:
  void Play() override { PlayLooping(false); }
  void Pause() override { playing = false; }
  void Stop() override {
    playing = false;
    calls.push_back("stop");
  }
  void Unload() override {}
  uint32_t GetLength() override { return 0; }
  int32_t GetVolume() override { return 100; }
  int32_t GetPan() override { return 0; }
  int32_t GetFrequency() override { return 100; }
  bool Load(Qor::IDataStream* data, Qor::ISoundReader*) override { return data != nullptr; }
  Qor::SoundStatus GetStatus() override { return playing ? Qor::SOUND_PLAYING : Qor::SOUND_STOPPED; }
  void SetVolume(int32_t) override {}
  void SetPan(int32_t) override {}
  void SetFrequency(int32_t) override {}
  void PlayLooping(bool loop_) override {
    playing = true;
    loop = loop_;
    calls.push_back(loop_ ? "play loop" : "play once");
  }
  bool IsPlaying() override { return playing; }
  bool HasEnded() override { return false; }
  uint32_t GetPlayPosition() override { return position; }
  void SetPlayPosition(uint32_t bytes) override {
    position = bytes;
    calls.push_back("position " + std::to_string(bytes));
  }
  int32_t GetVolumeMb() override { return volumeMb; }
  void SetVolumeMb(int32_t mB) override {
    volumeMb = mB;
    calls.push_back("volume " + std::to_string(mB));
  }
  int32_t GetPanMb() override { return panMb; }
  void SetPanMb(int32_t mB) override {
    panMb = mB;
    calls.push_back("pan " + std::to_string(mB));
  }
  uint32_t GetFrequencyHz() override { return frequencyHz; }
  void SetFrequencyHz(uint32_t hz) override {
    frequencyHz = hz;
    calls.push_back("frequency " + std::to_string(hz));
  }
  void GetFormat(Qor::WaveFormat* out) override { *out = {}; }
  uint32_t GetSizeBytes() override { return 0; }
  ~FakeSoundBuffer() override = default;

  std::vector<std::string> calls;
  bool playing = false;
  bool loop = false;
  uint32_t position = 0;
  int32_t volumeMb = 0;
  int32_t panMb = 0;
  uint32_t frequencyHz = 22050;
};

// Keeps every buffer it made (with a reference) so that tests can read their journals after the
// animation let them go.
class FakeSoundModule : public Qor::CQorObject<Qor::IQorDS> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID* id) override {
    if (!Qor::IsSameGUID(id, Qor::IID_IDSSoundBuffer)) return nullptr;
    auto* buffer = new FakeSoundBuffer();
    buffers.push_back(Qor::QorPtr<FakeSoundBuffer>());
    buffers.back() = buffer;
    return buffer;
  }
  void* GetDirectSound() override { return nullptr; }
  bool Initialize(void*) override { return true; }
  void Uninitialize() override {}
  ~FakeSoundModule() override = default;

  std::vector<Qor::QorPtr<FakeSoundBuffer>> buffers;
};

}  // namespace QorTest
