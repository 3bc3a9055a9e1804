// The window test bed with a stand-in sound module whose buffers journal what the animation's
// sound tracks ask of them, and helpers that write animation files into the game folder.
#pragma once

#include <string>
#include <vector>

#include "game/SubSystem/map/TaskAnimation.h"
#include "interfaces/IQorDS.h"
#include "tests/script/windows/WindowTestBed.h"
#include "tests/support/AnimWriter.h"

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

class AnimTestBed : public WindowTestBed {
protected:
  void SetUp() override {
    WindowTestBed::SetUp();
    sound = new FakeSoundModule();
    help->AttachRoot(Qor::MODULE_DS, sound);
    sound->Release();
  }

  void WriteAnim(const std::string& name, const AnimWriter& anim) {
    folder.WriteFile("Data/Anim/" + name, anim.Bytes());
    Qor::CFileCache::Get().Reset();
  }
  // A loaded and started animation without a window (anchor mode 0).
  boost::shared_ptr<CTaskAnimation> Play(const AnimWriter& anim, bool loop = false,
                                         const boost::shared_ptr<CADraw>& drawer = {}) {
    WriteAnim("test.amb", anim);
    auto task = NewTask<CTaskAnimation>();
    EXPECT_TRUE(task->LoadFile("test.amb"));
    task->SetDrawer(drawer);
    task->Start(loop, loop);
    return task;
  }
  // A window with a 64 x 32 image at (100, 50).
  CTaskVelWindow& ImageWindow(int k = 0) {
    WritePicture("img/face.bmp", 64, 32);
    CTaskVelWindow& w = Window(k);
    w.LoadImage("img/face.bmp");
    w.Place(100, 50);
    w.SetVisible(true);
    return w;
  }

  FakeSoundModule* sound = nullptr;  // held by the module holder
};

}  // namespace QorTest
