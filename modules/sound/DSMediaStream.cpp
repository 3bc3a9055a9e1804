/*
 * Fronts a music stream that chooses its engine at Open. With no reader, MIDI and MP3 go to a
 * CPcmStream decoder; everything else goes to a CDSoundStream ring buffer fed by the reader. Every
 * control then forwards to the inner engine, answering 0, false or SOUND_NOT_OPEN while there is
 * none. The facade holds a reference on the root for its whole life, and one reference on the
 * inner engine, which is swapped each time Open builds a new one.
 */
#include "modules/sound/DSMediaStream.h"

#include <new>
#include <string>

#include "modules/sound/DSoundStream.h"
#include "modules/sound/PcmStream.h"
#include "modules/sound/QorDS.h"

namespace Qor {

// Lowers ASCII capitals in place while stepping over Shift JIS double-byte characters, whose
// second byte can fall in 'A' to 'Z' and must not change.
void LowerShiftJis(char* text) {
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
    if ((*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC)) {
      // A lead byte right before the terminator ends the scan instead of stepping past the NUL.
      if (p[1] == 0) break;
      ++p;  // the second byte of a double-byte character stays as it is
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<unsigned char>(*p - 'A' + 'a');
    }
  }
}

CDSMediaStream::CDSMediaStream(CQorDS* root) : m_root(root) {
  m_root->AddRef();
  // If this allocation fails, m_inner stays null and every control answers its empty default.
  m_inner = new (std::nothrow) CPcmStream(root, "wave");
}

CDSMediaStream::~CDSMediaStream() {
  if (m_inner != nullptr) m_inner->Release();
  m_root->Release();
}

bool CDSMediaStream::Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, ISoundReader* reader) {
  if (m_root->GetMixer() == nullptr || m_opened) return false;
  // A null type is taken as empty text, which matches none of the decoder types.
  std::string lower = type != nullptr ? type : "";
  // Only the copy is lowered, so the caller's text is left unchanged; "MP3" becomes "mp3".
  LowerShiftJis(lower.data());
  IStreamControl* inner;
  if (reader == nullptr && (lower == "mid" || lower == "midi" || lower == "mp3")) {
    inner = new (std::nothrow) CPcmStream(m_root, lower);
  } else {
    inner = new (std::nothrow) CDSoundStream(m_root, reader, m_root->ThreadedStreams());
  }
  if (inner == nullptr) return false;
  // The earlier engine, whether from the constructor or from an Open that failed, is released only
  // once the new one exists.
  if (m_inner != nullptr) m_inner->Release();
  m_inner = inner;
  // After a failed Open the new engine stays as m_inner but m_opened stays false, so Open can be
  // tried again.
  if (!m_inner->Open(data, loop, loopStartMs)) return false;
  m_opened = true;
  return true;
}

void CDSMediaStream::Play() {
  if (m_inner) m_inner->Play();
}
void CDSMediaStream::Pause() {
  if (m_inner) m_inner->Pause();
}
void CDSMediaStream::Stop() {
  if (m_inner) m_inner->Stop();
}
void CDSMediaStream::Close() {
  if (m_inner) m_inner->Close();
  // With m_opened cleared, the next Open builds a fresh engine; the closed one stays in place
  // until then.
  m_opened = false;
}
uint32_t CDSMediaStream::GetLength() { return m_inner ? m_inner->GetLength() : 0; }
uint32_t CDSMediaStream::GetPosition() { return m_inner ? m_inner->GetPosition() : 0; }
void CDSMediaStream::SetPosition(uint32_t ms) {
  if (m_inner) m_inner->SetPosition(ms);
}
int32_t CDSMediaStream::GetVolume() { return m_inner ? m_inner->GetVolume() : 0; }
void CDSMediaStream::SetVolume(int32_t volume) {
  if (m_inner) m_inner->SetVolume(volume);
}
int32_t CDSMediaStream::GetPan() { return m_inner ? m_inner->GetPan() : 0; }
void CDSMediaStream::SetPan(int32_t pan) {
  if (m_inner) m_inner->SetPan(pan);
}
int32_t CDSMediaStream::GetFrequency() { return m_inner ? m_inner->GetFrequency() : 0; }
void CDSMediaStream::SetFrequency(int32_t percent) {
  if (m_inner) m_inner->SetFrequency(percent);
}
bool CDSMediaStream::IsLoop() { return m_inner ? m_inner->IsLoop() : false; }
uint32_t CDSMediaStream::GetLoopStart() { return m_inner ? m_inner->GetLoopStart() : 0; }
SoundStatus CDSMediaStream::GetStatus() { return m_inner ? m_inner->GetStatus() : SOUND_NOT_OPEN; }

}  // namespace Qor
