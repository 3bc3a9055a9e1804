/*
 * Implements the sound fakes. Buffers and streams record their calls and arguments, and move
 * between statuses only after a successful load or open. The module hands out a new buffer or
 * music stream for each request and remembers the latest of each. It also keeps every buffer in a
 * list.
 */
#include "tests/support/FakeSound.h"

namespace QorTest {

void FakeSoundBuffer::Play() {
  // Plays are counted even while not loaded, but the status changes only once the buffer is open;
  // Play is not journalled in calls.
  ++plays;
  if (status != Qor::SOUND_NOT_OPEN) status = Qor::SOUND_PLAYING;
}

void FakeSoundBuffer::Stop() {
  calls.push_back("stop");
  if (status != Qor::SOUND_NOT_OPEN) status = Qor::SOUND_STOPPED;
}

void FakeSoundBuffer::PlayLooping(bool loop) {
  calls.push_back(loop ? "play loop" : "play once");
  looping = loop;
  // Logs its own entry and then goes through Play, so plays also rises.
  Play();
}

void FakeSoundBuffer::SetPlayPosition(uint32_t bytes) {
  calls.push_back("position " + std::to_string(bytes));
  position = bytes;
}

void FakeSoundBuffer::SetVolumeMb(int32_t mB) {
  calls.push_back("volume " + std::to_string(mB));
  volumeMb = mB;
}

void FakeSoundBuffer::SetPanMb(int32_t mB) {
  calls.push_back("pan " + std::to_string(mB));
  panMb = mB;
}

void FakeSoundBuffer::SetFrequencyHz(uint32_t hz) {
  calls.push_back("frequency " + std::to_string(hz));
  frequencyHz = hz;
}

bool FakeSoundBuffer::Load(Qor::IDataStream* data, Qor::ISoundReader* reader) {
  gotReader = reader != nullptr;
  if (reader != nullptr) {
    // A plug-in's reader decodes the data itself.
    if (!reader->Open(data)) return false;
    reader->Close();
    status = Qor::SOUND_STOPPED;
    return true;
  }
  char tag[4] = {};
  // Without a reader, the first 4 bytes must be "RIFF"; on failure the status is left as it was.
  if (data == nullptr || data->Read(tag, 1, 4) != 4 || std::string(tag, 4) != "RIFF") return false;
  status = Qor::SOUND_STOPPED;
  return true;
}

bool FakeMusicStream::Open(Qor::IDataStream* data, const char* type_, bool loop_, uint32_t loopStart_,
                           Qor::ISoundReader* reader) {
  // The arguments are recorded before the checks, so a failed Open is still visible to the test.
  gotReader = reader != nullptr;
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
  // The call is logged even when the stream is not open, but then the status stays unchanged.
  calls.push_back(name);
  if (status != Qor::SOUND_NOT_OPEN) status = next;
}

Qor::IQorInterface* FakeSoundModule::CreateInstance(const Qor::QorGUID* id) {
  if (Qor::IsSameGUID(id, Qor::IID_IDSMediaStream)) return lastMusic = new FakeMusicStream();
  if (Qor::IsSameGUID(id, Qor::IID_IDSSoundBuffer)) {
    lastBuffer = new FakeSoundBuffer();
    // The buffer is also added to the module's list, while lastBuffer always names the newest one.
    buffers.emplace_back();
    buffers.back() = lastBuffer;
    return lastBuffer;
  }
  return nullptr;
}

}  // namespace QorTest
