// Qor::CVideoLoader: plays one video file of the game into a texture through the drawing
// module's video texture. A file whose extension a video plug-in registered is played as the
// container named by the plug-in's format text, with the plug-in's frame filter converting
// every frame; any other file by its own type ("avi", "mpg", "mpeg", "mov").
#pragma once

#include <cstdint>
#include <string>

#include "game/Core/PellArcPlugin.h"
#include "interfaces/IFilterPlugin.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CVideoLoader {
public:
  // Makes the video texture through the drawing module (from the module holder).
  CVideoLoader();
  // Closes an open video, then lets the video texture, the filter and the data go.
  virtual ~CVideoLoader();
  CVideoLoader(const CVideoLoader&) = delete;
  CVideoLoader& operator=(const CVideoLoader&) = delete;

  // False when a video is open already, the file cannot be opened or the video texture
  // refuses it.
  bool Open(const std::string& name, bool loop, uint32_t loopStartMs);
  bool IsOpen() const { return m_open; }
  // Users play, stop and draw the video through the video texture directly.
  ID3DVideoTexture* GetVideoTexture() const { return m_video.Get(); }

private:
  bool m_open = false;
  QorPtr<ID3DVideoTexture> m_video;
  QorPtr<CPellArcPlugin> m_source;
  QorPtr<IFilterPlugin> m_filter;
};

}  // namespace Qor
