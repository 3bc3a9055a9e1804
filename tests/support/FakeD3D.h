// A recording stand-in for the drawing module's root, for tests of the program's drawing code
// without a device: textures keep their pixels in memory, sprite renderers keep the quads they
// were given and record every flush that draws (its renderer, texture, blend mode and quads),
// effects and frame calls are journalled as events, and video textures record how they were
// opened. Attach it with Qor::CQorHelp::AttachRoot(Qor::MODULE_D3D, root).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"
#include "tests/support/NullD3D.h"

namespace QorTest {

class FakeD3D;

struct RecordedQuad {
  Qor::SpriteQuad quad;
  float angleX;
  float angleY;
  float angleZ;
  uint32_t depth;
};

// One flush of a renderer that held quads.
struct DrawCall {
  const Qor::ID3DRender* renderer = nullptr;
  const Qor::ID3DTexture* texture = nullptr;
  int32_t colorOp = 0;
  bool alphaBlend = false;
  int32_t blendType = 0;
  std::vector<RecordedQuad> quads;
};

class FakeTexture : public Qor::CQorObject<Qor::ID3DTexture> {
public:
  explicit FakeTexture(FakeD3D* root);
  uint32_t GetWidth() override { return m_width; }
  uint32_t GetHeight() override { return m_height; }
  bool Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) override;
  void Destroy() override;
  bool Lock(Qor::LockedRect* out, bool keepStaging) override;
  void Unlock() override;
  uint32_t GetTextureWidth() override { return m_textureWidth; }
  uint32_t GetTextureHeight() override { return m_textureHeight; }
  bool CreateTargetWithoutDepth(uint32_t width, uint32_t height, bool use16bit) override;

  // The stored pixel at (x, y): an A8R8G8B8 word, or the A4R4G4B4 value of a 16-bit texture.
  uint32_t PixelAt(uint32_t x, uint32_t y) const;
  bool IsCreated() const { return m_created; }
  bool IsLocked() const { return m_locked; }
  bool Is16Bit() const { return m_use16bit; }
  bool IsRenderTarget() const { return m_renderTarget; }
  uint32_t BytesPerPixel() const { return m_use16bit ? 2 : 4; }
  uint64_t Bytes() const { return m_created ? uint64_t {m_textureWidth} * m_textureHeight * BytesPerPixel() : 0; }
  ~FakeTexture() override;

private:
  FakeD3D* m_root;
  bool m_created = false;
  bool m_locked = false;
  bool m_use16bit = false;
  bool m_renderTarget = false;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_textureWidth = 0;
  uint32_t m_textureHeight = 0;
  std::vector<uint8_t> m_pixels;
};

class FakeRender : public Qor::CQorObject<Qor::ID3DRender> {
public:
  explicit FakeRender(FakeD3D* root);
  Qor::ID3DTexture* GetTexture() override { return m_texture.Get(); }
  bool SetTexture(Qor::ID3DTexture* texture) override;
  uint32_t GetCapacity() override { return m_capacity; }
  // Refused above the root's maxQuads.
  bool Create(uint32_t maxQuads) override;
  void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) override;
  void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) override;
  // Quads beyond the capacity are dropped.
  void AddSprite(const Qor::SpriteQuad* quad, float angleX, float angleY, float angleZ, uint32_t depth) override;
  void RemoveLast() override;
  void Reset() override;
  // Records a draw call (and the event "draw") when quads are queued.
  void Flush() override;
  // The root's Clear, this Flush and the root's Present.
  bool FlushToWindow(uint32_t clearArgb) override;

  const std::vector<RecordedQuad>& Queued() const { return m_queued; }
  uint32_t GetResetCount() const { return m_resets; }
  ~FakeRender() override;

private:
  FakeD3D* m_root;
  Qor::QorPtr<Qor::ID3DTexture> m_texture;
  bool m_created = false;
  uint32_t m_capacity = 0;
  int32_t m_colorOp = 0;
  bool m_alphaBlend = false;
  int32_t m_blendType = 0;
  uint32_t m_resets = 0;
  std::vector<RecordedQuad> m_queued;
};

// Techniques "Mozaic" and "Spiral" and the five float parameters of the game's effect; every
// call is journalled in the root's events ("SetTechnique Mozaic", "SetFloat g_fMozaicSize",
// "Begin", "BeginPass 0", "EndPass", "End").
class FakeEffect : public Qor::IEffect {
public:
  explicit FakeEffect(FakeD3D* root) : m_root(root) {}
  Qor::EffectHandle GetTechniqueByName(const char* name) override;
  Qor::EffectHandle GetParameterByName(Qor::EffectHandle parent, const char* name) override;
  bool SetTechnique(Qor::EffectHandle technique) override;
  Qor::EffectHandle GetCurrentTechnique() override { return m_technique; }
  bool SetFloat(Qor::EffectHandle parameter, float value) override;
  bool GetFloat(Qor::EffectHandle parameter, float* value) override;
  bool Begin(uint32_t* passes, uint32_t flags) override;
  bool BeginPass(uint32_t pass) override;
  bool EndPass() override;
  bool End() override;
  virtual ~FakeEffect() = default;

private:
  FakeD3D* m_root;
  Qor::EffectHandle m_technique = nullptr;
  float m_values[8] = {};
};

class FakeEffectHolder : public Qor::CQorObject<Qor::ID3DEffect> {
public:
  FakeEffectHolder(FakeD3D* root, bool withEffect);
  Qor::IEffect* GetEffect() override { return m_effect; }
  ~FakeEffectHolder() override;

private:
  Qor::IEffect* m_effect = nullptr;
};

class FakeVideoTexture : public Qor::CQorObject<Qor::ID3DVideoTexture> {
public:
  explicit FakeVideoTexture(FakeD3D* root);
  // The frame texture (width x height) while open.
  Qor::ID3DTexture* GetTexture() override { return open ? frame.Get() : nullptr; }
  bool Open(Qor::IDataStream* data, const char* type_, bool loop_, uint32_t loopStartMs, bool use16bit_,
            Qor::IFilterPlugin* filter_) override;
  // The state machine of the real texture; the test ends a playing video with `ended`.
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Close() override;
  uint32_t GetDuration() override { return open ? 1000 : 0; }
  uint32_t GetPosition() override { return open ? position : 0; }
  void SetPosition(uint32_t ms) override { position = ms; }
  int32_t GetVolume() override { return volume; }
  void SetVolume(int32_t v) override { volume = v; }
  int32_t GetBalance() override { return balance; }
  void SetBalance(int32_t b) override { balance = b; }
  int32_t GetRate() override { return rate; }
  void SetRate(int32_t r) override { rate = r; }
  bool GetLoop() override { return loop; }
  uint32_t GetLoopStart() override { return loopStart; }
  Qor::VideoState GetState() override;
  int32_t GetFrameRate() override { return 30; }
  ~FakeVideoTexture() override;

  // Open is refused when set; what the last Open was given.
  bool refuse = false;
  bool open = false;
  std::string type;
  bool loop = false;
  uint32_t loopStart = 0;
  bool use16bit = false;
  uint32_t dataSize = 0;
  Qor::QorPtr<Qor::IFilterPlugin> filter;
  uint32_t closes = 0;
  // Playback.
  uint32_t width = 40;
  uint32_t height = 30;
  Qor::QorPtr<Qor::ID3DTexture> frame;
  bool playing = false;
  bool paused = false;
  bool ended = false;
  uint32_t position = 0;
  int32_t volume = 100;
  int32_t balance = 0;
  int32_t rate = 100;

private:
  FakeD3D* m_root;
};

class FakeD3D : public NullD3D {
public:
  FakeD3D() = default;

  Qor::IQorInterface* CreateInstance(const Qor::QorGUID* id) override;
  bool GetAdapterInfo(Qor::AdapterInfo* out, uint32_t width, uint32_t height, bool use16bit) override;
  // The budget less the bytes of the live textures.
  uint32_t GetFreeVideoMemory() override;
  bool CreateDevice(void*, int32_t, uint32_t, uint32_t, bool, bool) override { return true; }
  bool ChangeMode(uint32_t, uint32_t, bool, bool) override { return true; }
  Qor::ID3DTexture* GetRenderTarget() override { return m_target.Get(); }
  bool SetRenderTarget(Qor::ID3DTexture* texture) override;
  void Clear(uint32_t argb) override;
  bool BeginScene() override;
  void EndScene() override;
  bool Present() override;
  // A non-empty source gives an effect with both techniques.
  Qor::ID3DEffect* CreateEffect(const char* source) override;
  ~FakeD3D() override = default;

  // Settings and journals for the test.
  uint32_t maxQuads = 1u << 20;       // renderers refuse to be made larger
  uint64_t videoMemory = 512u << 20;  // the budget GetFreeVideoMemory reports from
  uint32_t failTextureCreates = 0;    // the next so many texture creations fail
  std::vector<DrawCall> draws;
  std::vector<std::string> events;
  uint32_t renderersMade = 0;
  uint32_t texturesMade = 0;
  FakeVideoTexture* lastVideo = nullptr;
  bool refuseVideos = false;

  void AddTexture(FakeTexture* t) { m_textures.insert(t); }
  void RemoveTexture(FakeTexture* t) { m_textures.erase(t); }

private:
  std::set<FakeTexture*> m_textures;
  Qor::QorPtr<Qor::ID3DTexture> m_target;
};

}  // namespace QorTest
