#include "modules/d3d/D3DTexture.h"

#include <cstring>
#include <new>

#include "modules/d3d/QorD3D.h"

namespace Qor {

void CUnlockedEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  m_changed.notify_all();
}

void CUnlockedEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool CUnlockedEvent::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_until(lock, deadline, [this] { return m_set; });
}

namespace {

// The smallest power of two not below size; 0 when there is none in 32 bits.
uint32_t PowerOfTwoAtLeast(uint32_t size) {
  uint64_t p = 1;
  while (p < size) p <<= 1;
  return p > 0x80000000u ? 0 : static_cast<uint32_t>(p);
}

}  // namespace

CD3DTexture::CD3DTexture(CQorD3D* root) : m_root(root) {
  m_root->AddRef();
  m_root->Register(this);
}

CD3DTexture::~CD3DTexture() {
  // Unregistered first: while the root waits for textures it sees this object whole.
  m_root->Unregister(this);
  {
    // The module lock first, then the texture's, as Create and Destroy take them: one order
    // everywhere, so that two threads can never wait for each other.
    std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_gl.Release();
    if (m_reservedBytes != 0) m_root->ReturnVideoMemory(m_reservedBytes);
    m_reservedBytes = 0;
  }
  m_root->Release();
}

uint32_t CD3DTexture::GetWidth() { return m_width; }
uint32_t CD3DTexture::GetHeight() { return m_height; }
uint32_t CD3DTexture::GetTextureWidth() { return m_textureWidth; }
uint32_t CD3DTexture::GetTextureHeight() { return m_textureHeight; }

bool CD3DTexture::IsCreated() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_created;
}

bool CD3DTexture::HasResources() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_created && m_resources;
}

bool CD3DTexture::IsRenderTarget() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_created && m_renderTarget;
}

bool CD3DTexture::WaitUnlocked() { return m_unlocked.WaitUntil(std::chrono::steady_clock::now() + kUnlockWait); }

Platform::GLPixelFormat CD3DTexture::Format() const {
  if (m_renderTarget) return m_use16bit ? Platform::GLPixelFormat::R5G6B5 : Platform::GLPixelFormat::X8R8G8B8;
  return m_use16bit ? Platform::GLPixelFormat::A4R4G4B4 : Platform::GLPixelFormat::A8R8G8B8;
}

uint64_t CD3DTexture::VideoBytes() const {
  const uint64_t pixels = static_cast<uint64_t>(m_textureWidth) * m_textureHeight;
  // A render target also has its 16-bit depth buffer, unless made without one.
  return pixels * Platform::GLBytesPerPixel(Format()) + (m_renderTarget && m_withDepth ? pixels * 2 : 0);
}

void CD3DTexture::UnlockHeld() {
  m_locked = false;
  m_cpuNewer = true;
  m_copyValid.store(true);
  if (m_renderTarget && !m_keepStaging) m_dropCopyAfterUpload = true;
  m_unlocked.Set();
}

// Create and Destroy replace the pixels: a lock of this thread is ended as Unlock would; a lock
// of another thread (a video frame being written) is waited for, and if it outlasts the wait its
// copy is kept alive rather than freed under the writer.
void CD3DTexture::EndLockBeforeRebuild() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_locked) return;
    if (m_lockThread == std::this_thread::get_id()) {
      UnlockHeld();
      return;
    }
  }
  WaitUnlocked();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_locked) return;
  m_retired.push_back(std::move(m_pixels));
  m_pixels = std::vector<uint8_t>();
  m_locked = false;
  m_unlocked.Set();
}

bool CD3DTexture::Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) {
  return Make(width, height, use16bit, renderTarget, renderTarget);
}

bool CD3DTexture::CreateTargetWithoutDepth(uint32_t width, uint32_t height, bool use16bit) {
  return Make(width, height, use16bit, true, false);
}

bool CD3DTexture::Make(uint32_t width, uint32_t height, bool use16bit, bool renderTarget, bool withDepth) {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  EndLockBeforeRebuild();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_root->GetDevice() == nullptr || width == 0 || height == 0) return false;
  const uint32_t textureWidth = PowerOfTwoAtLeast(width);
  const uint32_t textureHeight = PowerOfTwoAtLeast(height);
  const uint32_t maxSize = m_root->GetMaxTextureSize();
  if (textureWidth == 0 || textureHeight == 0 || textureWidth > maxSize || textureHeight > maxSize) return false;

  const bool wasRenderTarget = m_renderTarget;
  const bool wasWithDepth = m_withDepth;
  const bool wasUse16bit = m_use16bit;
  const uint32_t oldTextureWidth = m_textureWidth;
  const uint32_t oldTextureHeight = m_textureHeight;
  m_renderTarget = renderTarget;
  m_withDepth = withDepth;
  m_use16bit = use16bit;
  m_textureWidth = textureWidth;
  m_textureHeight = textureHeight;
  const uint64_t newBytes = VideoBytes();
  const uint32_t bpp = Platform::GLBytesPerPixel(Format());
  std::vector<uint8_t> pixels;
  bool ok = m_root->ReserveVideoMemory(m_reservedBytes, newBytes);
  if (ok && !renderTarget) {
    // A new texture is transparent black.
    try {
      pixels.assign(static_cast<size_t>(textureWidth) * textureHeight * bpp, 0);
    } catch (const std::bad_alloc&) {
      m_root->ReserveVideoMemory(newBytes, m_reservedBytes);
      ok = false;
    }
  }
  if (!ok) {
    m_renderTarget = wasRenderTarget;
    m_withDepth = wasWithDepth;
    m_use16bit = wasUse16bit;
    m_textureWidth = oldTextureWidth;
    m_textureHeight = oldTextureHeight;
    return false;
  }
  m_reservedBytes = newBytes;
  m_width = width;
  m_height = height;
  m_pitch = static_cast<int32_t>(textureWidth * bpp);
  m_pixels = std::move(pixels);
  m_gl.Release();
  // A new render target is black on the device; its copy is made when it is first locked.
  m_cpuNewer = !renderTarget;
  m_copyValid.store(!renderTarget);
  m_dropCopyAfterUpload = false;
  m_created = true;
  m_resources = true;
  return true;
}

void CD3DTexture::Destroy() {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  EndLockBeforeRebuild();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created) return;
  m_created = false;
  m_resources = false;
  m_pixels = std::vector<uint8_t>();
  m_gl.Release();
  m_root->ReturnVideoMemory(m_reservedBytes);
  m_reservedBytes = 0;
}

bool CD3DTexture::Lock(LockedRect* out, bool keepStaging) {
  if (out == nullptr) return false;
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created || !m_resources || m_locked) return false;
  if (m_renderTarget && !m_copyValid.load()) {
    // The staging copy: the target's current picture read back, row 0 at the top.
    const size_t size = static_cast<size_t>(m_pitch) * m_textureHeight;
    try {
      if (m_pixels.size() != size) m_pixels.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Platform::GLDevice* device = m_root->GetDevice();
    if (device != nullptr && m_gl.IsMadeBy(*device)) {
      Platform::GLDevice::Use use = device->Enter(false);
      if (!use || !device->ReadBack(m_gl, m_pixels.data(), m_pitch)) return false;
    } else {
      // Never drawn on this device: the picture is black.
      std::memset(m_pixels.data(), 0, m_pixels.size());
    }
    m_copyValid.store(true);
    m_dropCopyAfterUpload = false;
  }
  out->Pitch = m_pitch;
  out->pBits = m_pixels.data();
  m_locked = true;
  m_keepStaging = keepStaging;
  m_lockThread = std::this_thread::get_id();
  m_unlocked.Reset();
  return true;
}

void CD3DTexture::Unlock() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_locked) return;
  UnlockHeld();
}

Platform::GLTexture* CD3DTexture::PrepareForDraw(Platform::GLDevice& device) {
  if (!m_created || !m_resources) return nullptr;
  const bool fresh = !m_gl.IsMadeBy(device);
  if (!device.PrepareTexture(m_gl, m_textureWidth, m_textureHeight, Format(), m_renderTarget, m_withDepth)) {
    return nullptr;
  }
  if (fresh && !m_pixels.empty() && m_copyValid.load()) m_cpuNewer = true;
  if (m_cpuNewer && !m_pixels.empty()) {
    if (!device.Upload(m_gl, m_pixels.data(), m_pitch)) return nullptr;
    m_cpuNewer = false;
    if (m_dropCopyAfterUpload) {
      m_pixels = std::vector<uint8_t>();
      m_copyValid.store(false);
      m_dropCopyAfterUpload = false;
    }
  }
  return &m_gl;
}

void CD3DTexture::DiscardPendingUpload() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created || !m_resources || !m_renderTarget || m_locked) return;
  m_cpuNewer = false;
  m_copyValid.store(false);
  if (m_dropCopyAfterUpload) {
    m_pixels = std::vector<uint8_t>();
    m_dropCopyAfterUpload = false;
  }
}

// A lost device takes nothing away from a texture: its CPU copy and its GL side stay as they
// are, so a reset brings every texture back with its contents. Until then it cannot be locked
// or drawn.
void CD3DTexture::OnLostDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_created) m_resources = false;
}

bool CD3DTexture::OnResetDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_created) return false;
  m_resources = true;
  return true;
}

}  // namespace Qor
