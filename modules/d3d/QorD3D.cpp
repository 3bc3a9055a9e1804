#include "modules/d3d/QorD3D.h"

#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "modules/d3d/D3DBackBuffer.h"
#include "modules/d3d/D3DEffect.h"
#include "modules/d3d/D3DFaultHook.h"
#include "modules/d3d/D3DLineRender.h"
#include "modules/d3d/D3DRender.h"
#include "modules/d3d/D3DTexture.h"
#include "modules/d3d/D3DVideoTexture.h"

namespace Qor {

const float* SineTable() {
  static const std::array<float, 65536> table = [] {
    std::array<float, 65536> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      t[i] = static_cast<float>(std::sin(static_cast<double>(i) * 2.0 * 3.14159265358979323846 / 65536.0));
    }
    return t;
  }();
  return table.data();
}

CQorD3D::CQorD3D() = default;

CQorD3D::~CQorD3D() {
  ReleaseDevice();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_target != nullptr) std::exchange(m_target, nullptr)->Release();
  m_device.reset();
}

IQorInterface* CQorD3D::CreateInstance(const QorGUID* id) {
  if (id == nullptr) return nullptr;
  if (*id == IID_ID3DRender) return new (std::nothrow) CD3DRender(this);
  if (*id == IID_ID3DLineRender) return new (std::nothrow) CD3DLineRender(this);
  if (*id == IID_ID3DTexture) return new (std::nothrow) CD3DTexture(this);
  if (*id == IID_ID3DVideoTexture) return new (std::nothrow) CD3DVideoTexture(this);
  if (*id == IID_ID3DBackBuffer) return new (std::nothrow) CD3DBackBuffer(this);
  if (*id == IID_ID3DFaultHook) return new (std::nothrow) CD3DFaultHook(this);
  // There are no Direct3D objects behind this module (IID_Direct3D9, IID_Direct3DDevice9):
  // nothing can be handed out for them.
  return nullptr;
}

void CQorD3D::Register(ILostable* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_registry.insert(object).second && object->GetKind() == LOSTABLE_BACK_BUFFER) {
    // While something can read the back buffer, it is made from each window picture before
    // that picture's texture changes.
    if (++m_backBufferReaders == 1 && m_device) m_device->SetBackBufferKept(true);
  }
}

void CQorD3D::Unregister(ILostable* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_registry.erase(object) == 0) return;
  if (object->GetKind() == LOSTABLE_BACK_BUFFER) {
    if (--m_backBufferReaders == 0 && m_device) m_device->SetBackBufferKept(false);
  } else if (object == static_cast<ILostable*>(m_windowImage)) {
    // The window's picture cannot be made from a texture that is going away.
    if (m_device) m_device->ForgetWindowDraw();
    m_windowImage = nullptr;
  }
}

void CQorD3D::KeepWindowImage(CD3DTexture* texture) { m_windowImage = texture; }

bool CQorD3D::GetAdapterInfo(AdapterInfo* out, uint32_t width, uint32_t height, bool use16bit) {
  (void)use16bit;  // every display format offers both texture formats here
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (out == nullptr || width == 0 || height == 0) return false;
  Platform::GLAdapter adapter;
  if (m_device) {
    adapter = m_device->GetAdapter();
  } else {
    if (!m_probed) {
      m_probeOk = Platform::GLDevice::Probe(&m_probe);
      m_probed = true;
    }
    // Without an OpenGL 3.3 device nothing can be drawn.
    if (!m_probeOk) return false;
    adapter = m_probe;
  }
  std::memset(out->description, 0, sizeof out->description);
  std::strncpy(out->description, adapter.renderer.c_str(), sizeof out->description - 1);
  out->vertexProcessing = VERTEX_PROCESSING_PURE_HARDWARE;
  out->totalVideoMemory = m_budget.load();
  out->maxTextureWidth = adapter.maxTextureSize;
  out->maxTextureHeight = adapter.maxTextureSize;
  out->a8r8g8b8Textures = true;
  out->a4r4g4b4Textures = true;
  // The exclusive full-screen mode is a picture of the asked size scaled to the whole screen,
  // so every size is available.
  out->modeExists = true;
  return true;
}

uint32_t CQorD3D::GetFreeVideoMemory() {
  const uint64_t budget = m_budget.load();
  const uint64_t used = m_usedBytes.load();
  return used >= budget ? 0 : static_cast<uint32_t>(budget - used);
}

uint32_t CQorD3D::GetUsedVideoMemory() const {
  const uint64_t used = m_usedBytes.load();
  return used > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(used);
}

bool CQorD3D::ReserveVideoMemory(uint64_t oldBytes, uint64_t newBytes) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const uint64_t used = m_usedBytes.load() - oldBytes;
  if (newBytes > oldBytes && used + newBytes > m_budget.load()) return false;
  m_usedBytes.store(used + newBytes);
  return true;
}

void CQorD3D::ReturnVideoMemory(uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_usedBytes.store(m_usedBytes.load() - bytes);
}

bool CQorD3D::CreateDevice(void* window, int32_t mode, uint32_t width, uint32_t height, bool fullscreen,
                           bool use16bit) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_device || window == nullptr || mode < 0 || mode > 2 || width == 0 || height == 0) return false;
  std::shared_ptr<Platform::GLDevice> device = Platform::GLDevice::Create(window, nullptr);
  if (!device) return false;
  // Exclusive full screen never switches the display: the program's window already covers the
  // screen and Present scales the back buffer of this size to it.
  device->SetBackBuffer(width, height, use16bit);
  device->SetBackBufferKept(m_backBufferReaders > 0);
  m_device = std::move(device);
  m_hasDevice.store(true);
  m_window = window;
  m_fullscreen = fullscreen;
  m_maxTextureSize = m_device->GetAdapter().maxTextureSize;
  m_lostState.store(0);
  AfterReset();
  return true;
}

// Before a reset or a release the device waits until no texture is locked, so that nothing a
// thread is writing into changes under it. Every registered texture is waited for (however many
// there are). Registered objects without a texture leave nothing to wait for; an empty registry
// fails the wait, as the original's wait on no objects at all did, so that a device nothing was
// made for is neither reset nor released through it (the module's end still frees it).
bool CQorD3D::WaitForUnlockedTextures() {
  if (m_registry.empty()) return false;
  const auto deadline = std::chrono::steady_clock::now() + CD3DTexture::kUnlockWait;
  for (ILostable* object : m_registry) {
    if (object->GetKind() != LOSTABLE_TEXTURE) continue;
    auto* texture = static_cast<CD3DTexture*>(object);
    if (!texture->UnlockedEvent().WaitUntil(deadline)) return false;
  }
  return true;
}

void CQorD3D::BeforeReset() {
  // A reset makes a new back buffer: the last window picture is not its content.
  if (m_device) m_device->ForgetWindowDraw();
  const std::vector<ILostable*> objects(m_registry.begin(), m_registry.end());
  for (ILostable* object : objects) object->OnLostDevice();
}

void CQorD3D::AfterReset() {
  const std::vector<ILostable*> objects(m_registry.begin(), m_registry.end());
  for (ILostable* object : objects) object->OnResetDevice();
}

bool CQorD3D::ReleaseDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_device || !WaitForUnlockedTextures()) return false;
  BeforeReset();
  if (m_target != nullptr) std::exchange(m_target, nullptr)->Release();
  m_windowImage = nullptr;
  m_activeEffect = nullptr;
  m_hasDevice.store(false);
  m_device.reset();
  m_window = nullptr;
  m_lostState.store(0);
  return true;
}

bool CQorD3D::TryReset(uint32_t width, uint32_t height, bool use16bit) {
  uint32_t failures = m_failResets.load();
  if (failures > 0) {
    m_failResets.store(failures - 1);
    return false;
  }
  // A device that is lost and not yet ready cannot be reset.
  if (m_lostState.load() == 1) return false;
  m_device->SetBackBuffer(width, height, use16bit);
  return true;
}

bool CQorD3D::ChangeMode(uint32_t width, uint32_t height, bool fullscreen, bool use16bit) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const bool unlocked = WaitForUnlockedTextures();
  if (!m_device || !unlocked || width == 0 || height == 0) return false;
  m_fullscreen = fullscreen;
  BeforeReset();
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (TryReset(width, height, use16bit)) {
      m_lostState.store(0);
      AfterReset();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The objects stay without their resources until a later ChangeMode succeeds.
  return false;
}

ID3DTexture* CQorD3D::GetRenderTarget() { return m_target; }

bool CQorD3D::SetRenderTarget(ID3DTexture* texture) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_device) return false;
  if (texture == nullptr) {
    if (m_target != nullptr) std::exchange(m_target, nullptr)->Release();
    return true;
  }
  auto* target = dynamic_cast<CD3DTexture*>(texture);
  if (target == nullptr || !target->IsRenderTarget()) return false;
  target->AddRef();
  if (m_target != nullptr) m_target->Release();
  m_target = target;
  return true;
}

Platform::GLDevice::Use CQorD3D::EnterForDrawing() {
  if (!m_device) return Platform::GLDevice::Use();
  return m_device->Enter(true);
}

bool CQorD3D::PrepareTarget(Platform::GLTexture** target) {
  *target = nullptr;
  if (m_target == nullptr) return true;
  std::lock_guard<std::recursive_mutex> lock(m_target->TextureLock());
  *target = m_target->PrepareForDraw(*m_device);
  return *target != nullptr;
}

void CQorD3D::TargetDrawn() {
  if (m_target != nullptr) m_target->Drawn();
}

void CQorD3D::Clear(uint32_t argb) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_device || IsLost()) return;
  Platform::GLDevice::Use use = EnterForDrawing();
  if (!use) return;
  // The clear covers the whole target: changes of its CPU copy not yet on the device (a copy
  // locked only to be read) would be wiped as soon as they were sent.
  if (m_target != nullptr) m_target->DiscardPendingUpload();
  Platform::GLTexture* target = nullptr;
  if (!PrepareTarget(&target)) return;
  if (m_device->Clear(target, argb)) TargetDrawn();
}

bool CQorD3D::BeginScene() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_device || IsLost()) return false;
  // The thread that draws takes the context here and keeps it.
  return static_cast<bool>(EnterForDrawing());
}

void CQorD3D::EndScene() {}

bool CQorD3D::Present() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (IsLost()) return false;
  if (!m_device) return true;
  Platform::GLDevice::Use use = EnterForDrawing();
  if (use) m_device->Present();
  return true;
}

int32_t CQorD3D::TestCooperativeLevel() {
  if (!m_hasDevice.load()) return D3DERR_INVALIDCALL;
  switch (m_lostState.load()) {
    case 1:
      return D3DERR_DEVICELOST;
    case 2:
      return D3DERR_DEVICENOTRESET;
    default:
      return D3D_OK;
  }
}

void CQorD3D::LoseDevice(bool canReset) { m_lostState.store(canReset ? 2 : 1); }

uint32_t CQorD3D::GetDrawCallCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_device ? m_device->GetDrawCallCount() : 0;
}

uint32_t CQorD3D::GetUploadCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_device ? m_device->GetUploadCount() : 0;
}

ID3DEffect* CQorD3D::CreateEffect(const char* source) {
  // The game's effect file is Direct3D effect source, which cannot be compiled here: its
  // presence turns on the module's own programs for the techniques the program uses.
  const bool usable = source != nullptr && source[0] != '\0';
  return new (std::nothrow) CD3DEffect(this, usable);
}

Platform::GLEffect CQorD3D::GetActiveEffect() {
  if (m_activeEffect == nullptr) return Platform::GLEffect();
  return m_activeEffect->GetDrawEffect();
}

void CQorD3D::SetActiveEffect(CEffectCore* effect) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_activeEffect = effect;
}

void CQorD3D::EffectGone(CEffectCore* effect) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_activeEffect == effect) m_activeEffect = nullptr;
}

}  // namespace Qor
