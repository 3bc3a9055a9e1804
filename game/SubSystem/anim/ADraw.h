// CADraw: the image drawer of a script window, a sprite batch that remembers where it last drew
// (the anchor rectangle of the window's animation) and that can transform or hide the window's
// image for one frame. An animation's target track puts the drawer into collect mode and hands
// it the frame's TARGET records; the window's draw calls then go through those records (scale,
// turn, move, colour, or the colour as a flash overlay), or are dropped in hide mode. The flush
// forgets the records and returns to pass-through.
//
// Modes: 2 pass through (the base batch draws as it is), 1 collect, 0 hide.
#pragma once

#include <cstdint>
#include <vector>

#include "game/Drawing/GDraw.h"
#include "game/SubSystem/anim/AnimTarget.h"

class CADraw : public Qor::CGDraw {
public:
  enum Mode : uint8_t { MODE_HIDE = 0, MODE_COLLECT = 1, MODE_PASS = 2 };

  CADraw(uint32_t capacity, Qor::QorPtr<Qor::ID3DTexture> texture);
  ~CADraw() override;

  // The last request whose colour operation and blend type differ from (op, type) overrides
  // them: a colour operation 2 turns flash mode on and keeps (op, alphaBlend, type); any other
  // sets its own operation and blend type with alpha blending on.
  void SetBlendMode(int32_t op, bool alphaBlend, int32_t type) override;
  // Draws, then forgets the requests and returns to pass-through.
  void Flush() override;
  void DrawQuad(const Qor::SpriteQuad* q) override;
  // In collect mode a request with its hide flag set drops the draw.
  void Draw(const Qor::RECT* src, const Qor::RECT* dst, uint32_t z, uint32_t argb) override;
  void DrawQuadRotated(const Qor::SpriteQuad* q, float angle) override;
  void DrawRotated(const Qor::RECT* src, const Qor::RECT* dst, float angle, uint32_t z, uint32_t argb) override;
  // DrawEx with angles X and Y of 0 is a plain rectangle draw: in collect mode it takes the
  // requests as DrawRotated does (or is dropped by a hide flag), so that an animation transforms
  // a window's ordinary image. Every other call of these three draws only in pass-through mode.
  void DrawQuadEx(const Qor::SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth) override;
  void DrawEx(const Qor::RECT* src, const Qor::RECT* dst, float angleX, float angleY, float angleZ, uint32_t z,
              uint32_t depth, uint32_t argb) override;
  void DrawWave(const Qor::RECT* src, const Qor::RECT* dst, float amplitude, float step, float phase, uint32_t z,
                uint32_t argb) override;

  uint8_t GetMode() const { return m_mode; }
  void SetMode(uint8_t mode) { m_mode = mode; }
  void AddRequest(const TARGET& request) { m_requests.push_back(request); }
  // Called by an animation's target track before it sets the mode and adds the frame's request:
  // when no flush came since the last call (the window drew nothing), the old requests and mode
  // are forgotten.
  void BeginTargetFrame();
  const std::vector<TARGET>& GetRequests() const { return m_requests; }
  // The destination of the last draw call, or the bounding box of the last quad.
  const Qor::RECT& GetLastRect() const { return m_lastRect; }
  bool IsFlashMode() const { return m_flashMode; }

  // The requests applied to a quad (collect mode), queued through the base batch.
  void ApplyRequests(const Qor::SpriteQuad& quad);

private:
  static Qor::RECT BoundingBox(const Qor::SpriteQuad& q);

  Qor::RECT m_lastRect;
  uint8_t m_mode = MODE_PASS;
  std::vector<TARGET> m_requests;
  bool m_flashMode = false;
  uint32_t m_flashColor = 0;
  bool m_targetPending = false;  // a target frame began and no flush came since
};
