// A stand-in sound module for program tests: buffers and a music stream that record what the
// program asks of them and report the status a test gives them. The buffers also journal the
// calls of their added controls (play once or looping, stop, play position, volume, pan and
// frequency in the mixer's units), and the module keeps every buffer it made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

namespace QorTest {

class FakeSoundBuffer : public Qor::CQorObject<Qor::IDSSoundBuffer> {
public:
  void Play() override;
  void Pause() override {}
  void Stop() override;
  void Unload() override { status = Qor::SOUND_NOT_OPEN; }
  uint32_t GetLength() override { return 0; }
  int32_t GetVolume() override { return volume; }
  int32_t GetPan() override { return pan; }
  int32_t GetFrequency() override { return frequency; }
  // Takes data that begins with "RIFF" (the stream is read once, while loading), or whatever a
  // plug-in's reader opens.
  bool Load(Qor::IDataStream* data, Qor::ISoundReader* reader) override;
  Qor::SoundStatus GetStatus() override { return status; }
  void SetVolume(int32_t v) override { volume = v; }
  void SetPan(int32_t p) override { pan = p; }
  void SetFrequency(int32_t f) override { frequency = f; }
  void PlayLooping(bool loop) override;
  bool IsPlaying() override { return status == Qor::SOUND_PLAYING; }
  bool HasEnded() override { return status == Qor::SOUND_ENDED; }
  uint32_t GetPlayPosition() override { return position; }
  void SetPlayPosition(uint32_t bytes) override;
  int32_t GetVolumeMb() override { return volumeMb; }
  void SetVolumeMb(int32_t mB) override;
  int32_t GetPanMb() override { return panMb; }
  void SetPanMb(int32_t mB) override;
  uint32_t GetFrequencyHz() override { return frequencyHz; }
  void SetFrequencyHz(uint32_t hz) override;
  void GetFormat(Qor::WaveFormat* out) override { *out = {}; }
  uint32_t GetSizeBytes() override { return 0; }

  Qor::SoundStatus status = Qor::SOUND_NOT_OPEN;
  int32_t volume = 100;
  int32_t pan = 0;
  int32_t frequency = 100;
  int plays = 0;
  bool gotReader = false;  // Load was given a plug-in's reader
  // The added controls: "play once", "play loop", "stop", "position N", "volume N", "pan N" and
  // "frequency N" in order, and what they set.
  std::vector<std::string> calls;
  bool looping = false;
  uint32_t position = 0;
  int32_t volumeMb = 0;
  int32_t panMb = 0;
  uint32_t frequencyHz = 22050;  // the sound's own rate until set
};

class FakeMusicStream : public Qor::CQorObject<Qor::IDSMediaStream> {
public:
  // Refuses the type "bad" and a null stream.
  bool Open(Qor::IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, Qor::ISoundReader*) override;
  void Play() override { Call("Play", Qor::SOUND_PLAYING); }
  void Pause() override { Call("Pause", Qor::SOUND_PAUSED); }
  void Stop() override { Call("Stop", Qor::SOUND_STOPPED); }
  void Close() override;
  uint32_t GetLength() override { return 0; }
  uint32_t GetPosition() override { return position; }
  void SetPosition(uint32_t ms) override { position = ms; }
  int32_t GetVolume() override { return volume; }
  void SetVolume(int32_t v) override { volumes.push_back(volume = v); }
  int32_t GetPan() override { return pan; }
  void SetPan(int32_t p) override { pans.push_back(pan = p); }
  int32_t GetFrequency() override { return speed; }
  void SetFrequency(int32_t f) override { speeds.push_back(speed = f); }
  bool IsLoop() override { return loop; }
  uint32_t GetLoopStart() override { return loopStart; }
  Qor::SoundStatus GetStatus() override { return status; }

  Qor::SoundStatus status = Qor::SOUND_NOT_OPEN;
  std::string type;
  bool loop = false;
  uint32_t loopStart = 0;
  uint32_t position = 0;
  int closes = 0;
  bool gotReader = false;  // Open was given a plug-in's reader
  int32_t volume = 100, pan = 0, speed = 100;
  std::vector<std::string> calls;  // Play, Pause and Stop in order
  std::vector<int32_t> volumes, pans, speeds;  // every value set

private:
  void Call(const char* name, Qor::SoundStatus next);
};

class FakeSoundModule : public Qor::CQorObject<Qor::IQorDS> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID* id) override;
  void* GetDirectSound() override { return nullptr; }
  bool Initialize(void*) override { return true; }
  void Uninitialize() override {}

  FakeMusicStream* lastMusic = nullptr;
  FakeSoundBuffer* lastBuffer = nullptr;
  std::vector<Qor::QorPtr<FakeSoundBuffer>> buffers;  // every buffer made, in order
};

}  // namespace QorTest
