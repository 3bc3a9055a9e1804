#include "modules/d3d/D3DRender.h"

#include <new>
#include <utility>

#include "modules/d3d/D3DTexture.h"
#include "modules/d3d/QorD3D.h"
#include "modules/d3d/SpriteVertices.h"

namespace Qor {

CD3DRender::CD3DRender(CQorD3D* root) : m_root(root) {
  m_root->AddRef();
  m_root->Register(this);
}

CD3DRender::~CD3DRender() {
  m_root->Unregister(this);
  if (m_texture != nullptr) m_texture->Release();
  m_root->Release();
}

ID3DTexture* CD3DRender::GetTexture() { return m_texture; }

bool CD3DRender::SetTexture(ID3DTexture* texture) {
  CD3DTexture* previous = nullptr;
  {
    std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
    auto* ours = dynamic_cast<CD3DTexture*>(texture);
    if (ours == nullptr) return false;
    std::lock_guard<std::recursive_mutex> textureLock(ours->TextureLock());
    if (!ours->IsCreated()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_textureScaleU = 1.0f / static_cast<float>(ours->GetTextureWidth());
    m_textureScaleV = 1.0f / static_cast<float>(ours->GetTextureHeight());
    ours->AddRef();
    previous = std::exchange(m_texture, ours);
    m_textureSet = true;
  }
  if (previous != nullptr) previous->Release();
  return true;
}

uint32_t CD3DRender::GetCapacity() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_capacity / 2;
}

bool CD3DRender::Create(uint32_t maxQuads) {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const uint32_t limit = std::min(CQorD3D::kMaxPrimitiveCount / 2, CQorD3D::kMaxVertexIndex / 6);
  if (maxQuads == 0 || maxQuads > limit || m_root->GetDevice() == nullptr) return false;
  m_count = 0;
  m_cursor = 0;
  m_capacity = maxQuads * 2;
  try {
    m_vertices.reset(new Platform::GLVertex[static_cast<size_t>(maxQuads) * 4]);
  } catch (const std::bad_alloc&) {
    m_vertices.reset();
    m_capacity = 0;
    m_created = false;
    m_resources = false;
    return false;
  }
  m_created = true;
  m_resources = true;
  return true;
}

void CD3DRender::GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_blend.Report(colorOp, alphaBlend, blendType);
}

void CD3DRender::SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) {
  if (!BlendSettings::Accepts(colorOp, blendType)) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_blend = BlendSettings {colorOp, alphaBlend, blendType};
}

void CD3DRender::AddSprite(const SpriteQuad* quad, float angleX, float angleY, float angleZ, uint32_t depth) {
  if (quad == nullptr) return;
  // Only the renderer's own state is read and written (the sine table is made once and never
  // changes), so its own lock is enough: this runs once per quad, and the module's lock cost a
  // second lock and unlock for every one.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_textureSet || !m_created || !m_resources || m_count >= m_capacity) return;
  BuildSpriteVertices(*quad, angleX, angleY, angleZ, depth, m_textureScaleU, m_textureScaleV, &m_vertices[m_cursor]);
  m_cursor += 4;
  m_count += 2;
}

void CD3DRender::RemoveLast() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_count == 0) return;
  m_count -= 2;
  m_cursor -= 4;
}

void CD3DRender::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_count = 0;
  m_cursor = 0;
}

void CD3DRender::Flush() {
  if (!m_textureSet || m_texture == nullptr) return;
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  // A texture being written on another thread (a video frame) is never drawn half-written.
  const bool unlocked = m_texture->WaitUnlocked();
  Platform::GLDevice* device = m_root->GetDevice();
  if (!unlocked || device == nullptr) return;
  if (m_root->IsLost()) {
    // Drawing on a lost device shows nothing; the batch is spent all the same.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_count = 0;
    m_cursor = 0;
    return;
  }
  Platform::GLDevice::Use use = m_root->EnterForDrawing();
  Platform::GLTexture* target = nullptr;
  if (!use || !m_root->PrepareTarget(&target)) return;
  const Platform::GLEffect effect = m_root->GetActiveEffect();

  std::lock_guard<std::recursive_mutex> textureLock(m_texture->TextureLock());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created || !m_resources || m_count == 0 || !m_texture->HasResources()) return;
  Platform::GLTexture* texture = m_texture->PrepareForDraw(*device);
  if (texture == nullptr) return;
  const Platform::GLDrawState state = m_blend.DrawState(effect);
  if (device->DrawQuads(target, texture, state, m_vertices.get(), m_count / 2)) m_root->TargetDrawn();
  m_count = 0;
  m_cursor = 0;
}

bool CD3DRender::FlushToWindow(uint32_t clearArgb) {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  Platform::GLDevice* device = m_root->GetDevice();
  if (m_root->IsLost()) {
    Reset();
    return false;
  }
  const bool unlocked = m_textureSet && m_texture != nullptr && m_texture->WaitUnlocked();
  if (device == nullptr || m_root->GetRenderTarget() != nullptr || !unlocked) {
    // Not the window draw this is made for: the usual route (Flush would only wait for a lock
    // that did not come).
    m_root->Clear(clearArgb);
    if (unlocked) Flush();
    return m_root->Present();
  }
  Platform::GLDevice::Use use = m_root->EnterForDrawing();
  if (!use) return true;
  const Platform::GLEffect effect = m_root->GetActiveEffect();
  std::lock_guard<std::recursive_mutex> textureLock(m_texture->TextureLock());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Platform::GLTexture* texture = nullptr;
  if (m_created && m_resources && m_count > 0 && m_texture->HasResources()) {
    texture = m_texture->PrepareForDraw(*device);
  }
  const uint32_t quads = texture != nullptr ? m_count / 2 : 0;
  // The window's picture may be made into the back buffer later: its texture stays alive until then.
  m_root->KeepWindowImage(m_texture);
  device->PresentQuads(texture, m_blend.DrawState(effect), m_vertices.get(), quads, clearArgb);
  m_count = 0;
  m_cursor = 0;
  return true;
}

void CD3DRender::OnLostDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_created) m_resources = false;
}

// The queued vertices live in memory of the renderer's own, so they come through a reset whole.
bool CD3DRender::OnResetDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created) return false;
  m_resources = true;
  return true;
}

}  // namespace Qor
