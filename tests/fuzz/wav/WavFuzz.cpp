// Arbitrary bytes as a WAV file: open them with the module's WAV reader, read them in pieces,
// move around, and load them into a sound-effect buffer over a mixer that renders them. Nothing
// may read or write outside its buffers, hang, or allocate beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/sound/DSSoundBuffer.h"
#include "modules/sound/QorDS.h"
#include "modules/sound/WavRead.h"
#include "modules/std/StdFileStream.h"
#include "platform/audio/AudioMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 24)) return 0;
  auto* stream = new Qor::CStdFileStream();
  if (!stream->OpenMemory(data, static_cast<uint32_t>(size))) {
    stream->Release();
    return 0;
  }
  auto* reader = new Qor::CWavRead();
  if (reader->Open(stream)) {
    Qor::WaveFormat format{};
    reader->GetFormat(&format);
    std::vector<uint8_t> buffer(4099);
    int32_t got = 0;
    uint32_t reads = 0;
    while (reader->Read(static_cast<uint32_t>(buffer.size()), buffer.data(), &got) && ++reads < 10000) {
    }
    const uint32_t length = reader->GetLength();
    reader->SetPosition(length / 2);
    reader->GetPosition();
    reader->Read(17, buffer.data(), nullptr);
    reader->SetPosition(0xFFFFFFFFu);
    reader->Read(17, buffer.data(), &got);
    reader->Rewind();
    reader->Read(3, buffer.data(), &got);
    reader->Close();
  }
  reader->Release();

  Qor::Platform::AudioMixer mixer;
  auto* root = new Qor::CQorDS();
  root->InitializeWithMixer(&mixer);
  auto* sound = static_cast<Qor::IDSSoundBuffer*>(root->CreateInstance(&Qor::IID_IDSSoundBuffer));
  stream->Seek(0, Qor::SEEK_FROM_START);
  if (sound->Load(stream, nullptr)) {
    sound->SetFrequency(150);
    sound->PlayLooping(true);
    std::vector<int16_t> out(2 * 2048);
    mixer.Render(out.data(), 2048);
    sound->Stop();
  }
  sound->Release();
  root->Release();
  stream->Release();
  return 0;
}
