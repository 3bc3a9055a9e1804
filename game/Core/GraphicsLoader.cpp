/*
 * Opens one image through the archive stream, then hands that stream and an optional decoder
 * plug-in to the standard module's graphics loader. The size, bit-count and decode calls forward
 * to that loader only after Open has succeeded, so each reads 0 or does nothing before then.
 */
#include "game/Core/GraphicsLoader.h"

#include <new>

#include "game/Core/PluginRegistry.h"
#include "game/Core/QorHelp.h"

namespace Qor {

// The loader exists only when the module holder and its standard module do, and the nothrow stream
// may be null; either gap makes every Open return false.
CGraphicsLoader::CGraphicsLoader() {
  if (CQorHelp* holder = CQorHelp::GetSingleton(); holder != nullptr && holder->GetStd() != nullptr) {
    m_loader.Adopt(static_cast<IStdGraphicsLoader*>(holder->GetStd()->CreateInstance(&IID_IStdGraphicsLoader)));
  }
  m_stream.Adopt(new (std::nothrow) CPellArcPlugin());
}

// Close runs only for an image that Open finished; the plug-in instance is let go before the
// loader and the stream it was opened with.
CGraphicsLoader::~CGraphicsLoader() {
  if (m_open && m_loader) m_loader->Close();
  m_plugin.Reset();
  m_loader.Reset();
  m_stream.Reset();
}

bool CGraphicsLoader::Open(const std::string& name) {
  if (m_open || !m_loader || !m_stream) return false;
  if (!m_stream->Open(name)) return false;

  std::string type = CPluginRegistry::FileTypeOf(name);
  const CPluginRegistry& registry = CPluginRegistry::Get(PluginKind::Graphics);
  IGraphicsPlugin* decoder = nullptr;
  // A type with no registered plug-in passes a null decoder, leaving the choice to the loader.
  if (registry.IsRegistered(type)) {
    m_plugin.Adopt(static_cast<IGraphicsPlugin*>(registry.CreateInstance(type)));
    decoder = m_plugin.Get();
  }
  if (!m_loader->Open(m_stream.Get(), decoder)) return false;
  m_open = true;
  return true;
}

uint32_t CGraphicsLoader::GetWidth() { return m_open ? m_loader->GetWidth() : 0; }

int32_t CGraphicsLoader::GetHeight() { return m_open ? m_loader->GetHeight() : 0; }

uint32_t CGraphicsLoader::GetBitCount() { return m_open ? m_loader->GetBitCount() : 0; }

void CGraphicsLoader::Decode(void* pixels, int32_t pitch, int32_t format) {
  if (m_open && pixels != nullptr) m_loader->Decode(pixels, pitch, format);
}

}  // namespace Qor
