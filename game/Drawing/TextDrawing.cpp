// The text's use of the sprite batch and the texture loader.
#include "game/Core/GDebug.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextLayout.h"
#include "game/Drawing/TextureLoader.h"
#include "platform/files/GameFiles.h"

namespace Qor {

boost::shared_ptr<CGDraw> MakeTextBatch(uint32_t capacity, const QorPtr<ID3DTexture>& texture) {
  boost::shared_ptr<CGDraw> batch(new CGDraw(capacity, texture));
  batch->SetBlendMode(COLOR_OP_MODULATE, true, BLEND_ALPHA);
  return batch;
}

boost::shared_ptr<CGDraw> MakeImageBatch(const QorPtr<ID3DTexture>& texture) {
  return boost::shared_ptr<CGDraw>(new CGDraw(1, texture));
}

void DrawTextQuad(CGDraw* batch, const SpriteQuad& quad) {
  if (batch) batch->DrawQuad(&quad);
}

void FlushTextBatch(CGDraw* batch) {
  if (batch) batch->Flush();
}

QorPtr<ID3DTexture> LoadMarkupImage(const std::string& name) {
  const std::string key = MarkupImageKey(name);
  if (!Platform::IsInsideGameRoot(key)) {
    DebugPrintf("text: image outside the game folder refused: %s\r\n", key.c_str());
    return {};
  }
  CTextureLoader* loader = CTextureLoader::GetSingleton();
  if (!loader) {
    DebugPrintf("text: no texture loader for image %s\r\n", key.c_str());
    return {};
  }
  // The loader gets the name as the markup wrote it (its messages name it so); its cache and
  // the file lookup ignore letter case.
  return loader->LoadTexture(name);
}

void CCommandOutText::Draw(CGDraw* batch, const POINT& position, uint8_t alpha) {
  if (!batch) return;
  ForEachQuad(position, alpha, [batch](const SpriteQuad& quad) { batch->DrawQuad(&quad); });
}

void CCommandOutImage::Draw(CGDraw* batch, const POINT& position, uint8_t alpha) {
  (void)batch;
  if (!m_batch) return;
  const SpriteQuad quad = MakeQuad(position, alpha);
  m_batch->DrawQuad(&quad);
  m_batch->Flush();
}

}  // namespace Qor
