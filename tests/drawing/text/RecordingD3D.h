// A small recording stand-in of the drawing module for the text tests: textures keep their
// pixels in their own format (so a 16-bit page can be read back as the module would hold it),
// and renderers log every flush that draws.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace TextTest {

// One logged batch: the texture and blend state at the time of Flush, and the quads added since
// the last Create, Reset or Flush.
struct RecordedDraw {
  const Qor::ID3DTexture* texture = nullptr;
  int32_t colorOp = 0;
  bool alphaBlend = false;
  int32_t blendType = 0;
  std::vector<Qor::SpriteQuad> quads;
  // Holds the depth passed with each quad, at the same index as that quad.
  std::vector<uint32_t> depths;
};

class RecordingTexture final : public Qor::CQorObject<Qor::ID3DTexture> {
public:
  uint32_t GetWidth() override { return m_width; }
  uint32_t GetHeight() override { return m_height; }
  bool Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) override {
    // A failed Create leaves the earlier size and pixels as they were.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    m_width = width;
    m_height = height;
    // Storage sides are rounded up to powers of two, e.g. a 128 x 12 page is kept as 128 x 16, so
    // 16-bit storage takes 128 * 16 * 2 = 4096 bytes.
    m_textureWidth = Pow2(width);
    m_textureHeight = Pow2(height);
    m_use16bit = use16bit;
    m_renderTarget = renderTarget;
    m_pixels.assign(static_cast<size_t>(m_textureWidth) * m_textureHeight * Bpp(), 0);
    return true;
  }
  // The 16-bit and render-target flags survive Destroy and hold until the next Create.
  void Destroy() override {
    m_pixels.clear();
    m_width = m_height = m_textureWidth = m_textureHeight = 0;
  }
  // A second Lock fails until Unlock, and Lock fails before Create; Pitch spans the full storage
  // row, not the asked width.
  bool Lock(Qor::LockedRect* out, bool) override {
    if (m_locked || m_pixels.empty()) return false;
    m_locked = true;
    out->Pitch = static_cast<int32_t>(m_textureWidth * Bpp());
    out->pBits = m_pixels.data();
    return true;
  }
  void Unlock() override { m_locked = false; }
  uint32_t GetTextureWidth() override { return m_textureWidth; }
  uint32_t GetTextureHeight() override { return m_textureHeight; }
  ~RecordingTexture() override = default;

  bool IsCreated() const { return !m_pixels.empty(); }
  bool Is16Bit() const { return m_use16bit; }
  bool IsRenderTarget() const { return m_renderTarget; }
  // The stored word at x, y (16 or 32 bits).
  uint32_t PixelAt(uint32_t x, uint32_t y) const {
    // Bounds are the storage size, so pixels in the padding past the asked width or height read
    // back as zero, not as an error.
    if (x >= m_textureWidth || y >= m_textureHeight || m_pixels.empty()) return 0;
    uint32_t value = 0;
    // Copies 2 or 4 stored bytes into a zeroed word, so a 16-bit pixel reads back with its upper
    // bytes clear.
    std::memcpy(&value, m_pixels.data() + (static_cast<size_t>(y) * m_textureWidth + x) * Bpp(), Bpp());
    return value;
  }

private:
  // Returns the smallest power of two not below v; 0 and 1 both give 1, and Create's 8192 cap
  // keeps the loop short.
  static uint32_t Pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
  }
  uint32_t Bpp() const { return m_use16bit ? 2 : 4; }

  uint32_t m_width = 0, m_height = 0, m_textureWidth = 0, m_textureHeight = 0;
  bool m_use16bit = false, m_renderTarget = false, m_locked = false;
  std::vector<uint8_t> m_pixels;
};

class RecordingRender final : public Qor::CQorObject<Qor::ID3DRender> {
public:
  // The log belongs to the object that made this renderer and must outlive it.
  explicit RecordingRender(std::vector<RecordedDraw>* log) : m_log(log) {}
  Qor::ID3DTexture* GetTexture() override { return m_texture.Get(); }
  bool SetTexture(Qor::ID3DTexture* texture) override {
    m_texture = texture;
    return true;
  }
  uint32_t GetCapacity() override { return m_capacity; }
  bool Create(uint32_t maxQuads) override {
    m_capacity = maxQuads;
    // Until Create is called the capacity is 0, so AddSprite drops every quad.
    m_current = RecordedDraw{};
    return true;
  }
  void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) override {
    if (colorOp) *colorOp = m_colorOp;
    if (alphaBlend) *alphaBlend = m_alphaBlend;
    if (blendType) *blendType = m_blendType;
  }
  void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) override {
    // A negative colorOp or blendType keeps the current value; alphaBlend is always replaced.
    if (colorOp >= 0) m_colorOp = colorOp;
    m_alphaBlend = alphaBlend;
    if (blendType >= 0) m_blendType = blendType;
  }
  void AddSprite(const Qor::SpriteQuad* quad, float, float, float, uint32_t depth) override {
    // Quads are dropped without any report when no texture is set or the batch already holds
    // capacity quads.
    if (!m_texture || m_current.quads.size() >= m_capacity) return;
    m_current.quads.push_back(*quad);
    m_current.depths.push_back(depth);
  }
  void RemoveLast() override {
    if (m_current.quads.empty()) return;
    m_current.quads.pop_back();
    m_current.depths.pop_back();
  }
  void Reset() override { m_current = RecordedDraw{}; }
  void Flush() override {
    if (!m_current.quads.empty()) {
      // Texture and blend state are taken at Flush, so a change made after AddSprite but before
      // Flush applies to the whole batch.
      m_current.texture = m_texture.Get();
      m_current.colorOp = m_colorOp;
      m_current.alphaBlend = m_alphaBlend;
      m_current.blendType = m_blendType;
      m_log->push_back(m_current);
    }
    // An empty Flush logs nothing, so the log lists only flushes that drew.
    m_current = RecordedDraw{};
  }
  ~RecordingRender() override = default;

private:
  std::vector<RecordedDraw>* m_log;
  Qor::QorPtr<Qor::ID3DTexture> m_texture;
  uint32_t m_capacity = 0;
  int32_t m_colorOp = 0;
  bool m_alphaBlend = false;
  int32_t m_blendType = 0;
  RecordedDraw m_current;
};

// Hands out recording textures and renderers for the two known interface ids and null for any
// other; device calls succeed without doing anything.
class RecordingD3D final : public Qor::CQorObject<Qor::IQorD3D> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID* id) override {
    if (Qor::IsSameGUID(id, Qor::IID_ID3DTexture)) return new RecordingTexture();
    if (Qor::IsSameGUID(id, Qor::IID_ID3DRender)) return new RecordingRender(&draws);
    return nullptr;
  }
  bool GetAdapterInfo(Qor::AdapterInfo*, uint32_t, uint32_t, bool) override { return false; }
  uint32_t GetFreeVideoMemory() override { return 512u << 20; }
  bool CreateDevice(void*, int32_t, uint32_t, uint32_t, bool, bool) override { return true; }
  bool ReleaseDevice() override { return true; }
  bool ChangeMode(uint32_t, uint32_t, bool, bool) override { return true; }
  Qor::ID3DTexture* GetRenderTarget() override { return nullptr; }
  // Render targets can't be switched and effects can't be made, so code needing them takes its
  // failure path.
  bool SetRenderTarget(Qor::ID3DTexture*) override { return false; }
  void Clear(uint32_t) override {}
  bool BeginScene() override { return true; }
  void EndScene() override {}
  bool Present() override { return true; }
  int32_t TestCooperativeLevel() override { return Qor::D3D_OK; }
  Qor::ID3DEffect* CreateEffect(const char*) override { return nullptr; }
  ~RecordingD3D() override = default;

  // One entry per non-empty Flush from any renderer made here, in the order the flushes happened.
  std::vector<RecordedDraw> draws;
};

}  // namespace TextTest
