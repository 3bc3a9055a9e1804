// Qor::CGraphicsLoader: opens one image file of the game (archives first, then the disk) and
// decodes it through the standard module's graphics loader, with the graphics plug-in
// registered for the file's extension or else the built-in BMP decoder. It lives for one
// decode; the image is closed when the object goes.
#pragma once

#include <cstdint>
#include <string>

#include "game/Core/PellArcPlugin.h"
#include "interfaces/IGraphicsPlugin.h"
#include "interfaces/IQorStd.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CGraphicsLoader {
public:
  // Makes the standard module's loader (from the module holder) and the archive stream.
  CGraphicsLoader();
  // Closes an open image, lets the plug-in instance go, then everything else.
  virtual ~CGraphicsLoader();
  CGraphicsLoader(const CGraphicsLoader&) = delete;
  CGraphicsLoader& operator=(const CGraphicsLoader&) = delete;

  // False when an image is open already, the file cannot be opened or the decoder refuses it.
  bool Open(const std::string& name);
  bool IsOpen() const { return m_open; }

  // The open image's size and bits per pixel (0 when none is open).
  uint32_t GetWidth();
  int32_t GetHeight();
  uint32_t GetBitCount();
  // The whole image, top row first, rows pitch bytes apart, in an ImageFormat.
  void Decode(void* pixels, int32_t pitch, int32_t format);

private:
  bool m_open = false;
  QorPtr<IStdGraphicsLoader> m_loader;
  QorPtr<CPellArcPlugin> m_stream;
  QorPtr<IGraphicsPlugin> m_plugin;
};

}  // namespace Qor
