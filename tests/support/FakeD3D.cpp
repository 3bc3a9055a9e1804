/*
 * Implements the recording fakes: textures padded to powers of two that hold their pixels, sprite
 * renderers that queue quads and hand them to the root as draw calls on flush, effects whose
 * handles point into a fixed name table, video textures with a small playback state machine, and
 * the root that creates them. Each object keeps a pointer to its FakeD3D root and appends to the
 * root's shared events journal or draws list. A created texture is registered in the root's set,
 * and GetFreeVideoMemory sums that set. Where a method checks for a null root, it skips that
 * bookkeeping.
 */
#include "tests/support/FakeD3D.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QorTest {
namespace {

// Smallest power of two not below n, capped at 2^31: 640 gives 1024, 300 gives 512, and 0 gives 1.
uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < (1u << 31)) p <<= 1;
  return p;
}

}  // namespace

// --- textures ----------------------------------------------------------------------------------

FakeTexture::FakeTexture(FakeD3D* root) : m_root(root) {}

FakeTexture::~FakeTexture() {
  if (m_root) m_root->RemoveTexture(this);
}

bool FakeTexture::Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) {
  // The failure countdown is spent before the size checks, so a create with bad sizes still uses
  // up one forced failure.
  if (m_root && m_root->failTextureCreates > 0) {
    --m_root->failTextureCreates;
    return false;
  }
  // Sizes run from 1 to 8192, matching the maxima GetAdapterInfo reports, so the power-of-two cap
  // is never reached here.
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
  m_width = width;
  m_height = height;
  m_use16bit = use16bit;
  m_renderTarget = renderTarget;
  m_textureWidth = PowerOfTwoAtLeast(width);
  m_textureHeight = PowerOfTwoAtLeast(height);
  // Storage covers the padded size: 100x60 at 32 bits is 128*64*4 = 32768 bytes, all zero.
  m_pixels.assign(static_cast<size_t>(m_textureWidth) * m_textureHeight * BytesPerPixel(), 0);
  m_created = true;
  m_locked = false;
  // The root keeps a set, so calling Create again on a live texture registers it only once.
  if (m_root) m_root->AddTexture(this);
  return true;
}

// The fake draws no pixels: a target without depth is any other target.
bool FakeTexture::CreateTargetWithoutDepth(uint32_t width, uint32_t height, bool use16bit) {
  return Create(width, height, use16bit, true);
}

void FakeTexture::Destroy() {
  m_created = false;
  m_locked = false;
  m_pixels.clear();
  // Unregistering drops the texture's bytes from the root's free-memory count; the destructor does
  // the same, and erasing an absent entry has no effect.
  if (m_root) m_root->RemoveTexture(this);
}

bool FakeTexture::Lock(Qor::LockedRect* out, bool) {
  // A second Lock without Unlock fails, as does locking a texture that is not created.
  if (!m_created || m_locked || out == nullptr) return false;
  // The pitch is the padded row: a 100-wide 16-bit texture has a 128*2 = 256 byte pitch.
  out->Pitch = static_cast<int32_t>(m_textureWidth * BytesPerPixel());
  out->pBits = m_pixels.data();
  m_locked = true;
  return true;
}

void FakeTexture::Unlock() { m_locked = false; }

uint32_t FakeTexture::PixelAt(uint32_t x, uint32_t y) const {
  // Coordinates are checked against the padded size, so padding pixels can be read; anything
  // outside reads as 0.
  if (!m_created || x >= m_textureWidth || y >= m_textureHeight) return 0;
  const size_t offset = (static_cast<size_t>(y) * m_textureWidth + x) * BytesPerPixel();
  uint32_t value = 0;
  // Copies 2 or 4 bytes into a zeroed word, so a 16-bit texel fills only part of the result.
  std::memcpy(&value, m_pixels.data() + offset, BytesPerPixel());
  return value;
}

// --- sprite renderers ------------------------------------------------------------------------

FakeRender::FakeRender(FakeD3D* root) : m_root(root) {}

FakeRender::~FakeRender() = default;

bool FakeRender::SetTexture(Qor::ID3DTexture* texture) {
  m_texture = texture;
  return true;
}

bool FakeRender::Create(uint32_t maxQuads) {
  // A renderer with no root has no limit. Creating again empties the queue.
  if (m_root && maxQuads > m_root->maxQuads) return false;
  m_created = true;
  m_capacity = maxQuads;
  m_queued.clear();
  return true;
}

void FakeRender::GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) {
  if (colorOp) *colorOp = m_colorOp;
  if (alphaBlend) *alphaBlend = m_alphaBlend;
  if (blendType) *blendType = m_blendType;
}

void FakeRender::SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) {
  // An out-of-range value rejects the whole call, alphaBlend included. A negative value keeps the
  // current setting, so (-1, true, 2) keeps colorOp, enables blending and sets blendType 2.
  if (colorOp >= 3 || blendType >= 8) return;
  if (colorOp >= 0) m_colorOp = colorOp;
  m_alphaBlend = alphaBlend;
  if (blendType >= 0) m_blendType = blendType;
}

void FakeRender::AddSprite(const Qor::SpriteQuad* quad, float angleX, float angleY, float angleZ, uint32_t depth) {
  // Quads are dropped before Create, because the capacity is still 0, and once the queue holds
  // capacity quads.
  if (quad == nullptr || !m_created || m_queued.size() >= m_capacity) return;
  m_queued.push_back(RecordedQuad {*quad, angleX, angleY, angleZ, depth});
}

void FakeRender::RemoveLast() {
  if (!m_queued.empty()) m_queued.pop_back();
}

void FakeRender::Reset() {
  m_queued.clear();
  ++m_resets;
}

bool FakeRender::FlushToWindow(uint32_t clearArgb) {
  // With no root, nothing is cleared, flushed or presented, and the queue is kept.
  if (m_root == nullptr) return true;
  m_root->Clear(clearArgb);
  Flush();
  return m_root->Present();
}

void FakeRender::Flush() {
  // An empty queue records nothing, so the draws list holds only flushes that drew quads.
  if (m_queued.empty()) return;
  DrawCall call;
  call.renderer = this;
  call.texture = m_texture.Get();
  call.colorOp = m_colorOp;
  call.alphaBlend = m_alphaBlend;
  call.blendType = m_blendType;
  call.quads = std::move(m_queued);
  // A moved-from vector is valid but unspecified, so it is cleared to leave the renderer empty.
  m_queued.clear();
  if (m_root) {
    // Without a root the quads are discarded.
    m_root->draws.push_back(std::move(call));
    m_root->events.push_back("draw");
  }
}

// --- effects -----------------------------------------------------------------------------------

namespace {

// Techniques first, then the parameters; a handle is the address of its name's entry.
const char* const kNames[8] = {
    "Mozaic", "Spiral", "g_fMozaicTexAspect", "g_fMozaicSize", "g_fSpiralCenterU", "g_fSpiralCenterV",
    "g_fSpiralScale", nullptr,
};
// Indices 0 and 1 are techniques; indices 2 to 6 are parameters, and they also index m_values.
constexpr int kFirstParameter = 2;
constexpr int kLastName = 6;

// Handles are compared by address. Null, or any pointer not into kNames, gives -1; the null entry
// at index 7 is never matched.
int IndexOf(Qor::EffectHandle handle) {
  for (int i = 0; i <= kLastName; ++i) {
    if (handle == &kNames[i]) return i;
  }
  return -1;
}

}  // namespace

Qor::EffectHandle FakeEffect::GetTechniqueByName(const char* name) {
  for (int i = 0; i < kFirstParameter; ++i) {
    if (name != nullptr && std::strcmp(name, kNames[i]) == 0) return &kNames[i];
  }
  return nullptr;
}

// The parent handle is ignored, and only parameter names are searched.
Qor::EffectHandle FakeEffect::GetParameterByName(Qor::EffectHandle, const char* name) {
  for (int i = kFirstParameter; i <= kLastName; ++i) {
    if (name != nullptr && std::strcmp(name, kNames[i]) == 0) return &kNames[i];
  }
  return nullptr;
}

bool FakeEffect::SetTechnique(Qor::EffectHandle technique) {
  const int i = IndexOf(technique);
  // The event is logged even when the call fails, naming the technique as "null", so tests see
  // refused calls too.
  m_root->events.push_back(std::string("SetTechnique ") + (i >= 0 && i < kFirstParameter ? kNames[i] : "null"));
  if (i < 0 || i >= kFirstParameter) return false;
  m_technique = technique;
  return true;
}

bool FakeEffect::SetFloat(Qor::EffectHandle parameter, float value) {
  const int i = IndexOf(parameter);
  // Rejects technique handles as well as unknown ones, since both give an index below 2; only
  // successful sets are logged.
  if (i < kFirstParameter) return false;
  m_root->events.push_back(std::string("SetFloat ") + kNames[i]);
  m_values[i] = value;
  return true;
}

bool FakeEffect::GetFloat(Qor::EffectHandle parameter, float* value) {
  const int i = IndexOf(parameter);
  if (i < kFirstParameter || value == nullptr) return false;
  *value = m_values[i];
  return true;
}

bool FakeEffect::Begin(uint32_t* passes, uint32_t) {
  m_root->events.push_back("Begin");
  // Always reports one pass; BeginPass logs any pass but succeeds only for pass 0.
  if (passes) *passes = 1;
  return true;
}

bool FakeEffect::BeginPass(uint32_t pass) {
  m_root->events.push_back("BeginPass " + std::to_string(pass));
  return pass == 0;
}

bool FakeEffect::EndPass() {
  m_root->events.push_back("EndPass");
  return true;
}

bool FakeEffect::End() {
  m_root->events.push_back("End");
  return true;
}

FakeEffectHolder::FakeEffectHolder(FakeD3D* root, bool withEffect) {
  // With no effect, GetEffect returns null; the destructor deletes the effect this holder made.
  if (withEffect) m_effect = new FakeEffect(root);
}

FakeEffectHolder::~FakeEffectHolder() { delete static_cast<FakeEffect*>(m_effect); }

// --- video textures ----------------------------------------------------------------------------

FakeVideoTexture::FakeVideoTexture(FakeD3D* root) : m_root(root) {}

FakeVideoTexture::~FakeVideoTexture() {
  // Clearing the root's pointer only when it names this video keeps lastVideo from dangling.
  if (m_root && m_root->lastVideo == this) m_root->lastVideo = nullptr;
}

bool FakeVideoTexture::Open(Qor::IDataStream* data, const char* type_, bool loop_, uint32_t loopStartMs,
                            bool use16bit_, Qor::IFilterPlugin* filter_) {
  // A video that is already open refuses a second Open until Close.
  if (refuse || open) return false;
  open = true;
  type = type_ != nullptr ? type_ : "";
  loop = loop_;
  loopStart = loopStartMs;
  use16bit = use16bit_;
  dataSize = data != nullptr ? data->GetSize() : 0;
  filter = filter_;
  frame.Adopt(new FakeTexture(m_root));
  // The frame uses the width and height fields as they are at Open, so a test sets them first. The
  // frame is made with this root, so it counts against video memory.
  frame->Create(width, height, use16bit, false);
  return true;
}

void FakeVideoTexture::Play() {
  // Play needs an open video that has neither ended nor is already playing, and resumes a paused
  // one.
  if (!open || ended || playing) return;
  playing = true;
  paused = false;
}

void FakeVideoTexture::Pause() {
  if (!playing) return;
  playing = false;
  paused = true;
}

void FakeVideoTexture::Stop() {
  if (!playing && !paused) return;
  // Stop also clears ended and rewinds, so a video the test ended can be played again.
  playing = paused = ended = false;
  position = 0;
}

Qor::VideoState FakeVideoTexture::GetState() {
  // Checks run in priority order: not open, ended, paused, playing, then stopped.
  if (!open) return Qor::VIDEO_NOT_OPEN;
  if (ended) return Qor::VIDEO_ENDED;
  if (paused) return Qor::VIDEO_PAUSED;
  if (playing) return Qor::VIDEO_PLAYING;
  return Qor::VIDEO_STOPPED;
}

void FakeVideoTexture::Close() {
  open = false;
  playing = paused = ended = false;
  filter.Reset();
  frame.Reset();
  // Close is counted even when the video was not open, and it leaves position as it was.
  ++closes;
}

// --- root ------------------------------------------------------------------------------------

Qor::IQorInterface* FakeD3D::CreateInstance(const Qor::QorGUID* id) {
  if (Qor::IsSameGUID(id, Qor::IID_ID3DTexture)) {
    ++texturesMade;
    return new FakeTexture(this);
  }
  if (Qor::IsSameGUID(id, Qor::IID_ID3DRender)) {
    ++renderersMade;
    return new FakeRender(this);
  }
  if (Qor::IsSameGUID(id, Qor::IID_ID3DVideoTexture)) {
    auto* video = new FakeVideoTexture(this);
    // The refusal flag is copied when the video is created, so changing refuseVideos later does
    // not affect videos that already exist.
    video->refuse = refuseVideos;
    lastVideo = video;
    return video;
  }
  return nullptr;
}

bool FakeD3D::GetAdapterInfo(Qor::AdapterInfo* out, uint32_t, uint32_t, bool) {
  if (out == nullptr) return false;
  std::memset(out, 0, sizeof *out);
  std::strcpy(out->description, "fake");
  out->vertexProcessing = Qor::VERTEX_PROCESSING_PURE_HARDWARE;
  // The budget is clamped to 32 bits: an 8 GiB budget reports 4294967295.
  out->totalVideoMemory = static_cast<uint32_t>(std::min<uint64_t>(videoMemory, std::numeric_limits<uint32_t>::max()));
  out->maxTextureWidth = 8192;
  out->maxTextureHeight = 8192;
  out->a8r8g8b8Textures = true;
  out->a4r4g4b4Textures = true;
  out->modeExists = true;
  return true;
}

uint32_t FakeD3D::GetFreeVideoMemory() {
  uint64_t used = 0;
  // Sums the padded sizes of created textures: one 640x480 32-bit texture uses 1024*512*4 = 2 MiB.
  for (const FakeTexture* t : m_textures) used += t->Bytes();
  if (used >= videoMemory) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(videoMemory - used, std::numeric_limits<uint32_t>::max()));
}

bool FakeD3D::SetRenderTarget(Qor::ID3DTexture* texture) {
  // A texture not made as a render target is refused and logs no event; null selects the back
  // buffer.
  if (texture != nullptr && !static_cast<FakeTexture*>(texture)->IsRenderTarget()) return false;
  events.push_back(texture != nullptr ? "target" : "target back buffer");
  m_target = texture;
  return true;
}

void FakeD3D::Clear(uint32_t) { events.push_back("clear"); }

bool FakeD3D::BeginScene() {
  events.push_back("begin scene");
  return true;
}

void FakeD3D::EndScene() { events.push_back("end scene"); }

bool FakeD3D::Present() {
  events.push_back("present");
  return true;
}

Qor::ID3DEffect* FakeD3D::CreateEffect(const char* source) {
  // A null or empty source gives a holder with no effect.
  return new FakeEffectHolder(this, source != nullptr && source[0] != '\0');
}

}  // namespace QorTest
