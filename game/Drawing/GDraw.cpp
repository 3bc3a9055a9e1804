/*
 * Every quad enters through AddSprite. When the count reaches the capacity, it grows the capacity
 * by kGrowStep, hands the quad to the renderer and keeps a copy in m_queued, so that SetCapacity
 * can rebuild the renderers without losing the frame's quads. While the flash is on and a flash
 * batch exists, each quad is split into a base quad in m_batch and a flash-coloured copy in
 * flashBatch, which share its alpha. Flush draws or resets both renderers and empties both queues,
 * inside the shader's Begin and End when one is set. m_count counts the quads since the last
 * flush, and m_capacity follows the renderer's reported capacity.
 */
#include "game/Drawing/GDraw.h"

#include <cmath>
#include <limits>

#include "game/Core/QorHelp.h"
#include "game/Drawing/Shader.h"
#include "interfaces/IQorStd.h"

namespace Qor {
namespace {

// Toward zero, with a defined result for values no int32 holds (NaN gives 0).
int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  // The value 2147483648 is 2^31, the first value past the int32 range; a float cannot hold
  // 2147483647, so the bound is tested with >=.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Two's-complement addition without the undefined overflow of signed arithmetic.
int32_t AddWrapped(int32_t a, int64_t b) {
  // The addition is done in uint32, which wraps modulo 2^32; for example, a = INT32_MAX and b = 1
  // give INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}

uint32_t ClampToUint32(int64_t value) {
  // Zero and negative sizes give 0; values past the uint32 range give its maximum.
  if (value <= 0) return 0;
  if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

void MakeRectQuad(const RECT* src, const RECT* dst, uint32_t z, uint32_t argb, SpriteQuad* out) {
  MakeCornerQuad(src, dst, out, z, z, z, z, argb, argb, argb, argb);
}

// For example, 0x80FF0000 with alpha 0x40 gives 0x40FF0000.
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

void MakeCornerQuad(const RECT* src, const RECT* dst, SpriteQuad* out, uint32_t z0, uint32_t z1, uint32_t z2,
                    uint32_t z3, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  // Any null pointer leaves *out as it was.
  if (src == nullptr || dst == nullptr || out == nullptr) return;
  *out = SpriteQuad {
      {src->left, src->right, src->left, src->right},
      {src->top, src->top, src->bottom, src->bottom},
      {dst->left, dst->right, dst->left, dst->right},
      {dst->top, dst->top, dst->bottom, dst->bottom},
      {z0, z1, z2, z3},
      {1.0f, 1.0f, 1.0f, 1.0f},
      {c0, c1, c2, c3},
  };
}

IQorD3D* CGDraw::GetD3D() {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  return holder != nullptr ? holder->GetD3D() : nullptr;
}

CGDraw::CGDraw(uint32_t capacity, QorPtr<ID3DTexture> texture) : m_texture(std::move(texture)), m_capacity(capacity) {
  if (IQorD3D* d3d = GetD3D()) {
    m_batch.Adopt(static_cast<ID3DRender*>(d3d->CreateInstance(&IID_ID3DRender)));
  }
  // Without the module or a renderer, m_batch stays empty, and the draws then only count quads.
  if (m_batch) {
    m_batch->Create(capacity);
    if (m_texture) m_batch->SetTexture(m_texture.Get());
  }
}

CGDraw::~CGDraw() {
  shader.reset();
  flashBatch.Reset();
  m_batch.Reset();
  toneTexture.Reset();
  m_texture.Reset();
}

void CGDraw::SetBlendMode(int32_t op, bool alphaBlend, int32_t type) {
  if (m_batch) m_batch->SetBlendMode(op, alphaBlend, type);
}

bool CGDraw::FlushToWindow(uint32_t clearArgb) {
  // Under a shader or the flash, this returns false and leaves the queue and the count as they
  // are.
  if (!CanFlushToWindow()) return false;
  m_count = 0;
  const bool shown = m_batch->FlushToWindow(clearArgb);
  // After a flush the capacity is read back from the renderer, so the growth checks compare
  // against its real size.
  m_capacity = m_batch->GetCapacity();
  m_queued.clear();
  return shown;
}

void CGDraw::Flush() {
  if (shader) shader->Begin();
  m_count = 0;
  // Under a full-strength flash the base quads are reset unflushed, so only the flash copies show.
  if (!(flashOn && flashStrength == 255)) {
    if (m_batch) {
      m_batch->Flush();
      m_capacity = m_batch->GetCapacity();
    }
  } else if (m_batch) {
    // Under a full flash only the flash copies show.
    m_batch->Reset();
  }
  // The base queue is emptied whether the renderer was flushed or reset, since either way it no
  // longer holds those quads.
  m_queued.clear();
  if (flashOn) {
    if (flashBatch) {
      // A zero-strength flash draws nothing, so its batch is only reset.
      if (flashStrength != 0) {
        flashBatch->Flush();
        m_capacity = flashBatch->GetCapacity();
      } else {
        flashBatch->Reset();
      }
    }
    m_flashQueued.clear();
  }
  if (shader) shader->End();
}

void CGDraw::DrawQuad(const SpriteQuad* q) { AddSprite(q, 0.0f, 0.0f, 0.0f, kFlatDepth); }

void CGDraw::Draw(const RECT* src, const RECT* dst, uint32_t z, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  SpriteQuad quad;
  MakeRectQuad(src, dst, z, argb, &quad);
  AddSprite(&quad, 0.0f, 0.0f, 0.0f, kFlatDepth);
}

void CGDraw::DrawQuadRotated(const SpriteQuad* q, float angle) { AddSprite(q, 0.0f, 0.0f, angle, kFlatDepth); }

void CGDraw::DrawRotated(const RECT* src, const RECT* dst, float angle, uint32_t z, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  SpriteQuad quad;
  MakeRectQuad(src, dst, z, argb, &quad);
  AddSprite(&quad, 0.0f, 0.0f, angle, kFlatDepth);
}

void CGDraw::DrawQuadEx(const SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth) {
  AddSprite(q, angleX, angleY, angleZ, depth);
}

void CGDraw::DrawEx(const RECT* src, const RECT* dst, float angleX, float angleY, float angleZ, uint32_t z,
                    uint32_t depth, uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  SpriteQuad quad;
  MakeRectQuad(src, dst, z, argb, &quad);
  AddSprite(&quad, angleX, angleY, angleZ, depth);
}

void CGDraw::DrawWave(const RECT* src, const RECT* dst, float amplitude, float step, float phase, uint32_t z,
                      uint32_t argb) {
  if (src == nullptr || dst == nullptr) return;
  const int64_t rows = static_cast<int64_t>(dst->bottom) - dst->top;
  // For example, capacity 100, a batch of 100 and 150 rows give a new size of 100 + 150 - 100 + 1
  // = 151.
  if (static_cast<int64_t>(m_capacity) <= rows) {
    const int64_t batchCapacity = m_batch ? m_batch->GetCapacity() : m_capacity;
    SetCapacity(ClampToUint32(batchCapacity + rows - m_capacity + 1));
  }
  const CQorHelp* holder = CQorHelp::GetSingleton();
  IQorStd* stdRoot = holder != nullptr ? holder->GetStd() : nullptr;
  // An empty or inverted destination (rows <= 0) draws nothing.
  for (int64_t i = 0; i < rows; ++i) {
    RECT sourceRow = *src;
    sourceRow.top = AddWrapped(src->top, i);
    sourceRow.bottom = AddWrapped(sourceRow.top, 1);
    RECT destinationRow = *dst;
    destinationRow.top = AddWrapped(dst->top, i);
    destinationRow.bottom = AddWrapped(destinationRow.top, 1);
    const float angle = static_cast<float>(i) * step + phase;
    // Without the std root, every row keeps an offset of 0.
    const int32_t offset = stdRoot != nullptr ? TruncToInt32(amplitude * stdRoot->Sin(angle)) : 0;
    destinationRow.left = AddWrapped(dst->left, offset);
    destinationRow.right = AddWrapped(dst->right, offset);
    Draw(&sourceRow, &destinationRow, z, argb);
  }
}

QorPtr<ID3DRender> CGDraw::Rebuild(ID3DRender* old, uint32_t quads, const std::vector<QueuedQuad>& queued) {
  IQorD3D* d3d = GetD3D();
  if (d3d == nullptr) return {};
  auto renderer = QorPtr<ID3DRender>::Adopting(static_cast<ID3DRender*>(d3d->CreateInstance(&IID_ID3DRender)));
  // A refused size gives an empty holder, and the caller keeps its old renderer.
  if (!renderer || !renderer->Create(quads)) return {};
  if (old != nullptr) {
    if (ID3DTexture* texture = old->GetTexture()) renderer->SetTexture(texture);
    int32_t op = 0;
    bool alphaBlend = false;
    int32_t type = 0;
    old->GetBlendMode(&op, &alphaBlend, &type);
    renderer->SetBlendMode(op, alphaBlend, type);
  }
  // The frame's queued quads are replayed, so a rebuild mid-frame loses none of them.
  for (const QueuedQuad& q : queued) renderer->AddSprite(&q.quad, q.angleX, q.angleY, q.angleZ, q.depth);
  return renderer;
}

bool CGDraw::SetCapacity(uint32_t quads) {
  // Both renderers are rebuilt aside and swapped in only when both could be made, so that a
  // refused size leaves the batch exactly as it was.
  QorPtr<ID3DRender> batch = Rebuild(m_batch.Get(), quads, m_queued);
  if (!batch) return false;
  // This runs before the flash rebuild, so a flash batch that a user replaced is not filled with
  // quads it never held.
  SyncFlashQueue();
  QorPtr<ID3DRender> flash;
  if (flashBatch) {
    flash = Rebuild(flashBatch.Get(), quads, m_flashQueued);
    // Nothing has been assigned yet, so a failure here leaves both renderers as they were.
    if (!flash) return false;
    flashBatch = flash;
    m_flashQueueOwner = flashBatch.Get();
  }
  m_batch = batch;
  m_capacity = quads;
  if (m_queued.size() > quads) m_queued.resize(quads);
  if (m_flashQueued.size() > quads) m_flashQueued.resize(quads);
  return true;
}

uint32_t CGDraw::GetCapacity() { return m_capacity; }

uint32_t CGDraw::GetCount() { return m_count; }

bool CGDraw::SetTexture(QorPtr<ID3DTexture> texture) {
  m_texture = std::move(texture);
  return m_batch && m_batch->SetTexture(m_texture.Get());
}

void CGDraw::SetFlashColor(uint32_t rgb) {
  // Quads queued before the flash are drawn without it.
  if (m_count > 0) Flush();
  toneTexture.Reset();
  if (!flashBatch) {
    if (IQorD3D* d3d = GetD3D()) flashBatch.Adopt(static_cast<ID3DRender*>(d3d->CreateInstance(&IID_ID3DRender)));
  }
  if (flashBatch) {
    flashBatch->SetBlendMode(COLOR_OP_DIFFUSE, true, BLEND_ALPHA);
    // The flash batch is made as large as the base batch, so both can take the same quads.
    flashBatch->Create(m_batch ? m_batch->GetCapacity() : m_capacity);
    flashBatch->SetTexture(m_texture.Get());
  }
  m_flashQueued.clear();
  m_flashQueueOwner = flashBatch.Get();
  // The alpha bits are dropped: AddSprite takes the flash's alpha from flashStrength.
  flashColor = rgb & 0x00FFFFFFu;
  flashOn = true;
}

void CGDraw::SyncFlashQueue() {
  // A flash batch that a user made or replaced holds none of the quads kept here.
  if (flashBatch.Get() != m_flashQueueOwner) {
    m_flashQueued.clear();
    m_flashQueueOwner = flashBatch.Get();
  }
}

uint32_t CGDraw::GetFlashColor() { return flashColor; }

void CGDraw::AddSprite(const SpriteQuad* q, float angleX, float angleY, float angleZ, uint32_t depth) {
  if (q == nullptr) return;
  // For example, a full capacity of 32768 grows to 32868. If the module refuses, the count still
  // rises.
  if (m_capacity <= m_count) {
    const uint64_t batchCapacity = m_batch ? m_batch->GetCapacity() : m_capacity;
    SetCapacity(ClampToUint32(static_cast<int64_t>(batchCapacity + kGrowStep)));
  }
  ++m_count;
  if (!m_batch) return;

  if (!flashOn || !flashBatch) {
    m_batch->AddSprite(q, angleX, angleY, angleZ, depth);
    m_queued.push_back(QueuedQuad {*q, angleX, angleY, angleZ, depth});
    return;
  }

  // The flash takes its share of the quad's alpha: an opaque quad stays opaque under a flash
  // of the full strength, a translucent one gives up the part the flash covers.
  const uint32_t alpha = q->color[0] >> 24;
  const uint32_t strength = flashStrength;
  uint32_t quadAlpha = 255;
  uint32_t flashAlpha = strength;
  if (alpha != 255) {
    flashAlpha = strength * alpha / 255;
    quadAlpha = alpha - flashAlpha;
  }
  // The two halves are kept in their queues and changed there (this runs for every quad of a
  // flashing frame).
  SyncFlashQueue();
  // Each vector gets one emplace here, so both references stay valid through the loop.
  QueuedQuad& base = m_queued.emplace_back(QueuedQuad {*q, angleX, angleY, angleZ, depth});
  QueuedQuad& flash = m_flashQueued.emplace_back(QueuedQuad {*q, angleX, angleY, angleZ, depth});
  for (int i = 0; i < 4; ++i) {
    base.quad.color[i] = WithAlpha(q->color[i], quadAlpha);
    // Every corner of the flash copy takes the flash colour with the flash alpha, whatever its own
    // colour.
    flash.quad.color[i] = (flashAlpha << 24) | flashColor;
  }
  m_batch->AddSprite(&base.quad, angleX, angleY, angleZ, depth);
  flashBatch->AddSprite(&flash.quad, angleX, angleY, angleZ, depth);
}

}  // namespace Qor
