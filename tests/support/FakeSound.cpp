#include "tests/support/FakeSound.h"

namespace QorTest {

void FakeSoundBuffer::Play() {
  ++plays;
  if (status != Qor::SOUND_NOT_OPEN) status = Qor::SOUND_PLAYING;
}

void FakeSoundBuffer::Stop() {
  if (status != Qor::SOUND_NOT_OPEN) status = Qor::SOUND_STOPPED;
}

bool FakeSoundBuffer::Load(Qor::IDataStream* data, Qor::ISoundReader*) {
  char tag[4] = {};
  if (data == nullptr || data->Read(tag, 1, 4) != 4 || std::string(tag, 4) != "RIFF") return false;
  status = Qor::SOUND_STOPPED;
  return true;
}

bool FakeMusicStream::Open(Qor::IDataStream* data, const char* type_, bool loop_, uint32_t loopStart_,
                           Qor::ISoundReader*) {
  type = type_;
  loop = loop_;
  loopStart = loopStart_;
  if (data == nullptr || type == "bad") return false;
  status = Qor::SOUND_STOPPED;
  return true;
}

void FakeMusicStream::Close() {
  ++closes;
  status = Qor::SOUND_NOT_OPEN;
}

void FakeMusicStream::Call(const char* name, Qor::SoundStatus next) {
  calls.push_back(name);
  if (status != Qor::SOUND_NOT_OPEN) status = next;
}

Qor::IQorInterface* FakeSoundModule::CreateInstance(const Qor::QorGUID* id) {
  if (Qor::IsSameGUID(id, Qor::IID_IDSMediaStream)) return lastMusic = new FakeMusicStream();
  if (Qor::IsSameGUID(id, Qor::IID_IDSSoundBuffer)) return lastBuffer = new FakeSoundBuffer();
  return nullptr;
}

}  // namespace QorTest
