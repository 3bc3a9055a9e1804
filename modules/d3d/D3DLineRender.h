// The line renderer: a polyline drawn as a ribbon of constant width with one colour along each
// side, optionally textured.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "modules/d3d/BlendSettings.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

class CQorD3D;
class CD3DTexture;

// The ribbon's two vertices per point, for at most maxPoints points.
std::vector<Platform::GLVertex> BuildRibbonVertices(const std::deque<LinePoint>& points, float width,
                                                    uint32_t maxPoints);

class CD3DLineRender final : public CQorObject<ID3DLineRender>, public ILostable {
public:
  explicit CD3DLineRender(CQorD3D* root);

  ID3DTexture* GetTexture() override;
  bool SetTexture(ID3DTexture* texture) override;
  uint32_t GetCapacity() override;
  bool Create(uint32_t maxPoints) override;
  void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) override;
  void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) override;
  void Draw() override;
  void PushFront(const LinePoint* point) override;
  void PushBack(const LinePoint* point) override;
  void Insert(uint32_t index, const LinePoint* point) override;
  void PopFront() override;
  void PopBack() override;
  void RemoveAt(uint32_t index) override;
  const LinePoint* GetPoint(uint32_t index) override;
  uint32_t GetCount() override;
  void Reserved3(int32_t a, int32_t b, int32_t c) override;
  void Clear() override;
  void SetWidth(float width) override;
  float GetWidth() override;
  void Reserved5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;

  void OnLostDevice() override;
  bool OnResetDevice() override;
  LostableKind GetKind() override { return LOSTABLE_RENDERER; }
  ~CD3DLineRender() override;

private:
  CQorD3D* m_root;                   // held
  CD3DTexture* m_texture = nullptr;  // held
  bool m_resources = false;          // the vertex buffer exists
  uint32_t m_vertexCapacity = 0;     // two vertices per point
  BlendSettings m_blend;
  std::deque<LinePoint> m_points;
  float m_width = 0.0f;
  std::recursive_mutex m_lock;
};

}  // namespace Qor
