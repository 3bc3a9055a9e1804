/*
 * Opens one video through the drawing module's video texture, reading the file through an archive
 * source object. The constructor makes the texture when the module holder and drawing module
 * exist. Open picks either a registered plug-in's format and filter or the file's own type. The
 * destructor closes only what Open marked open, then releases texture, filter and source in that
 * order.
 */
#include "game/Core/VideoLoader.h"

#include <new>

#include "game/Core/GDebug.h"
#include "game/Core/PluginRegistry.h"
#include "game/Core/QorHelp.h"

namespace Qor {

CVideoLoader::CVideoLoader() {
  if (CQorHelp* holder = CQorHelp::GetSingleton(); holder != nullptr && holder->GetD3D() != nullptr) {
    m_video.Adopt(static_cast<ID3DVideoTexture*>(holder->GetD3D()->CreateInstance(&IID_ID3DVideoTexture)));
  }
}

CVideoLoader::~CVideoLoader() {
  if (m_open && m_video) m_video->Close();
  m_open = false;
  m_video.Reset();
  m_filter.Reset();
  m_source.Reset();
}

bool CVideoLoader::Open(const std::string& name, bool loop, uint32_t loopStartMs) {
  // Without a texture, every Open fails, and a second Open is refused while one video is open.
  if (m_open || !m_video) return false;
  QorPtr<CPellArcPlugin> source = QorPtr<CPellArcPlugin>::Adopting(new (std::nothrow) CPellArcPlugin());
  if (!source || !source->Open(name)) return false;
  m_source = source;

  std::string type = CPluginRegistry::FileTypeOf(name);
  const CPluginRegistry& registry = CPluginRegistry::Get(PluginKind::Video);
  CQorHelp* holder = CQorHelp::GetSingleton();
  // 16-bit textures are used only when the holder exists and asks for them.
  bool use16bit = holder != nullptr && holder->Is16BitTexture();
  bool opened;
  if (registry.IsRegistered(type)) {
    m_filter.Adopt(static_cast<IFilterPlugin*>(registry.CreateInstance(type)));
    std::string format = registry.GetFormat(type);
    opened = m_video->Open(m_source.Get(), format.c_str(), loop, loopStartMs, use16bit, m_filter.Get());
  } else {
    opened = m_video->Open(m_source.Get(), type.c_str(), loop, loopStartMs, use16bit, nullptr);
  }
  // m_open stays false here, so the destructor never calls Close on a video that did not open.
  if (!opened) {
    DebugPrintf("Video [ %s ] could not be opened\r\n", name.c_str());
    return false;
  }
  m_open = true;
  return true;
}

}  // namespace Qor
