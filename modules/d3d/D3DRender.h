// The sprite renderer: batches of textured quads with one texture and one blend mode, drawn in
// one call per Flush.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "interfaces/IQorD3D.h"
#include "modules/d3d/BlendSettings.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

class CQorD3D;
class CD3DTexture;

class CD3DRender final : public CQorObject<ID3DRender>, public ILostable {
public:
  explicit CD3DRender(CQorD3D* root);

  ID3DTexture* GetTexture() override;
  bool SetTexture(ID3DTexture* texture) override;
  uint32_t GetCapacity() override;
  bool Create(uint32_t maxQuads) override;
  void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) override;
  void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) override;
  void AddSprite(const SpriteQuad* quad, float angleX, float angleY, float angleZ, uint32_t depth) override;
  void RemoveLast() override;
  void Reset() override;
  void Flush() override;
  bool FlushToWindow(uint32_t clearArgb) override;

  void OnLostDevice() override;
  bool OnResetDevice() override;
  LostableKind GetKind() override { return LOSTABLE_RENDERER; }
  ~CD3DRender() override;

private:
  CQorD3D* m_root;             // held
  CD3DTexture* m_texture = nullptr;  // held
  float m_textureScaleU = 0.0f;
  float m_textureScaleV = 0.0f;
  bool m_textureSet = false;
  bool m_created = false;
  bool m_resources = false;
  // The vertex buffer: four vertices per quad, the first m_cursor written. Left uninitialised, so
  // that only the pages a frame's sprites reach are ever backed by memory (a renderer made for
  // 32,768 quads that draws a few hundred costs kilobytes, not megabytes).
  std::unique_ptr<Platform::GLVertex[]> m_vertices;
  uint32_t m_cursor = 0;
  uint32_t m_count = 0;     // triangles queued, two per quad
  uint32_t m_capacity = 0;  // triangles
  BlendSettings m_blend;
  std::recursive_mutex m_lock;
};

}  // namespace Qor
