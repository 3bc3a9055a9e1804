#include "modules/std/StdGraphicsLoader.h"

#include <new>

#include "modules/std/BMPLoader.h"

namespace Qor {

CStdGraphicsLoader::~CStdGraphicsLoader() { Close(); }

bool CStdGraphicsLoader::Open(IDataStream* stream, IGraphicsPlugin* decoder) {
  if (m_open) return false;
  m_stream = stream;
  if (decoder != nullptr) {
    m_decoder = decoder;
  } else {
    m_decoder.Adopt(new (std::nothrow) CBMPLoader());
    if (!m_decoder) return false;
  }
  // A refused image keeps its stream and decoder until the next Open or the destruction.
  if (!m_decoder->Open(stream)) return false;
  m_open = true;
  return true;
}

uint32_t CStdGraphicsLoader::GetWidth() { return m_open ? m_decoder->GetWidth() : 0; }
int32_t CStdGraphicsLoader::GetHeight() { return m_open ? m_decoder->GetHeight() : 0; }
uint32_t CStdGraphicsLoader::GetBitCount() { return m_open ? m_decoder->GetBitCount() : 0; }

void CStdGraphicsLoader::Decode(void* destination, int32_t pitch, int32_t format) {
  if (m_open) m_decoder->Decode(destination, pitch, format);
}

// The stream stays referenced until the next Open or the destruction.
void CStdGraphicsLoader::Close() {
  if (!m_open) return;
  m_decoder->Close();
  m_decoder = nullptr;
  m_open = false;
}

}  // namespace Qor
