#include "game/SubSystem/map/MapGraphics.h"

#include "game/Core/GDebug.h"
#include "game/Drawing/TextureLoader.h"
#include "interfaces/IQorD3D.h"
#include "platform/files/GameFiles.h"

namespace MapGraphics {

Qor::QorPtr<Qor::ID3DTexture> LoadTexture(const std::string& gamePath) {
  if (!Qor::Platform::IsInsideGameRoot(gamePath)) {
    // One message (the path comes from data: never a format), so that the log counts its
    // copies as one text.
    if (Qor::CGDebug* log = Qor::CGDebug::GetSingleton())
      log->Write("Map picture outside the game folder refused: " + gamePath + "\n");
    return {};
  }
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (loader == nullptr) return {};
  return loader->LoadTexture(gamePath);
}

void PurgeTextureCache() {
  if (Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton()) loader->PurgeCache();
}

uint32_t GetWidth(Qor::ID3DTexture* texture) { return texture != nullptr ? texture->GetWidth() : 0; }
uint32_t GetHeight(Qor::ID3DTexture* texture) { return texture != nullptr ? texture->GetHeight() : 0; }

}  // namespace MapGraphics
