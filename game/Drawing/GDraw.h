// Qor::CGDraw: the program's sprite batch. Every image, chip, character, text page, window and
// effect is drawn by putting quads into one. It owns a sprite renderer of the drawing module
// over one texture, turns rectangles into quads, grows its capacity when a frame needs more
// quads, can overlay a flash colour on everything it draws, and can wrap its flush in a shader
// effect. Nothing is drawn before Flush. Game thread only.
//
// Every drawing operation ends in AddSprite through the virtual table, so a subclass sees every
// quad.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "game/Drawing/Geometry.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CShader;

// Fills a quad from a source rectangle (texels) and a destination rectangle (pixels) with
// per-corner depths and colours, corners top-left, top-right, bottom-left, bottom-right; w is
// 1.0 everywhere.
void MakeCornerQuad(const RECT* src, const RECT* dst, SpriteQuad* out, uint32_t z0, uint32_t z1, uint32_t z2,
                    uint32_t z3, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);

class CGDraw {
public:
  // The depth that the flat drawing operations give every quad.
  static constexpr uint32_t kFlatDepth = 0x1999;
  // Quads added to the capacity when a frame needs more.
  static constexpr uint32_t kGrowStep = 100;

  // Makes the renderer through the drawing module with room for capacity quads and gives it
  // the texture (when there is one).
  CGDraw(uint32_t capacity, QorPtr<ID3DTexture> texture);
  virtual ~CGDraw();
  CGDraw(const CGDraw&) = delete;
  CGDraw& operator=(const CGDraw&) = delete;

  // op a ColorOp, type a BlendType (the flash batch keeps its own mode).
  virtual void SetBlendMode(int32_t op, bool alphaBlend, int32_t type);
  virtual void Flush();
  // The frame's last flush, into the back buffer: shows the queued quads in the window over
  // clearArgb, as a Clear, Flush and Present would (ID3DRender::FlushToWindow). False only when
  // the device is lost. Only when CanFlushToWindow.
  bool FlushToWindow(uint32_t clearArgb);
  // Neither a shader nor the flash is on, and there is a renderer.
  bool CanFlushToWindow() const { return !shader && !flashOn && m_batch; }
  virtual void DrawQuad(const SpriteQuad* q);
  virtual void Draw(const RECT* src, const RECT* dst, uint32_t z, uint32_t argb);
  // Turned by angle degrees about the screen axis.
  virtual void DrawQuadRotated(const SpriteQuad* q, float angle);
  virtual void DrawRotated(const RECT* src, const RECT* dst, float angle, uint32_t z, uint32_t argb);
  virtual void DrawQuadEx(const SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth);
  virtual void DrawEx(const RECT* src, const RECT* dst, float angleX, float angleY, float angleZ, uint32_t z,
                      uint32_t depth, uint32_t argb);
  // One quad per destination row, each shifted sideways by amplitude x sin(row x step + phase)
  // (degrees), truncated.
  virtual void DrawWave(const RECT* src, const RECT* dst, float amplitude, float step, float phase, uint32_t z,
                        uint32_t argb);
  // Gives the renderers room for quads; the quads queued in this frame stay queued. False
  // (nothing changed) when the module refuses the size.
  virtual bool SetCapacity(uint32_t quads);
  virtual uint32_t GetCapacity();
  virtual uint32_t GetCount();
  virtual bool SetTexture(QorPtr<ID3DTexture> texture);
  // Turns the flash on with a colour (RGB); quads queued before are drawn without it first.
  virtual void SetFlashColor(uint32_t rgb);
  virtual uint32_t GetFlashColor();
  virtual void AddSprite(const SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth);

  const QorPtr<ID3DTexture>& GetTexture() const { return m_texture; }
  // The renderer that draws the quads.
  ID3DRender* GetBatch() const { return m_batch.Get(); }

  // The flash and tone state, shared with the effects that drive it (after-images, window
  // flashes, character colour effects). flashStrength is only ever set by users; users switch
  // the flash off by clearing flashOn.
  QorPtr<ID3DTexture> toneTexture;  // a tinted copy of the image that the flash batch draws
  QorPtr<ID3DRender> flashBatch;    // made on the first SetFlashColor
  uint32_t flashColor = 0;          // RGB
  bool flashOn = false;
  uint8_t flashStrength = 0;
  // Wraps Flush in the effect's technique when set.
  boost::shared_ptr<CShader> shader;

private:
  // A quad as it was handed to a renderer, kept until the renderer is flushed, so that growing
  // the capacity (which rebuilds the renderers) keeps the frame's quads.
  struct QueuedQuad {
    SpriteQuad quad;
    float angleX;
    float angleY;
    float angleZ;
    uint32_t depth;
  };

  static IQorD3D* GetD3D();
  // A renderer like old (texture, blend mode) with room for quads, holding the queued quads;
  // empty when the module refuses.
  static QorPtr<ID3DRender> Rebuild(ID3DRender* old, uint32_t quads, const std::vector<QueuedQuad>& queued);
  void SyncFlashQueue();

  QorPtr<ID3DTexture> m_texture;
  QorPtr<ID3DRender> m_batch;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  std::vector<QueuedQuad> m_queued;       // in the batch since its last flush
  std::vector<QueuedQuad> m_flashQueued;  // in the flash batch since its last flush
  const ID3DRender* m_flashQueueOwner = nullptr;  // the flash batch m_flashQueued belongs to
};

}  // namespace Qor
