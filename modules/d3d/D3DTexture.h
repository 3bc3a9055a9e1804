// A texture or render target of the drawing module. Every texture keeps its pixels in a CPU
// copy in its own format; Lock and Unlock work on that copy from any thread, and the thread
// that draws uploads it before the texture is drawn. A render target's picture lives on the
// device; Lock reads it back into the copy and Unlock sends the copy back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

class CQorD3D;

// A manual-reset event: set while the texture is not locked.
class CUnlockedEvent {
public:
  void Set();
  void Reset();
  // True when set before the deadline.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_set = true;
};

class CD3DTexture final : public CQorObject<ID3DTexture>, public ILostable {
public:
  explicit CD3DTexture(CQorD3D* root);

  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  bool Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) override;
  void Destroy() override;
  bool Lock(LockedRect* out, bool keepStaging) override;
  void Unlock() override;
  uint32_t GetTextureWidth() override;
  uint32_t GetTextureHeight() override;
  bool CreateTargetWithoutDepth(uint32_t width, uint32_t height, bool use16bit) override;

  void OnLostDevice() override;
  bool OnResetDevice() override;
  LostableKind GetKind() override { return LOSTABLE_TEXTURE; }
  ~CD3DTexture() override;

  // What the root and the renderers use.
  std::recursive_mutex& TextureLock() { return m_lock; }
  CUnlockedEvent& UnlockedEvent() { return m_unlocked; }
  // Waits for the unlocked event, at most 10 s. Call without holding the texture lock.
  bool WaitUnlocked();
  bool IsCreated();
  bool HasResources();
  bool IsRenderTarget();
  // Under the texture lock, on the thread that holds the context: the GL side, made and
  // uploaded as needed; null when the texture cannot be drawn.
  Platform::GLTexture* PrepareForDraw(Platform::GLDevice& device);
  // A render target was drawn into: its CPU copy no longer shows the picture.
  void Drawn() { m_copyValid.store(false); }
  // A render target is about to be cleared whole: CPU changes not yet sent to the device are not
  // sent (a clear would wipe them), and a copy not kept after its lock is dropped now.
  void DiscardPendingUpload();

  static constexpr std::chrono::milliseconds kUnlockWait{10000};

private:
  bool Make(uint32_t width, uint32_t height, bool use16bit, bool renderTarget, bool withDepth);
  void EndLockBeforeRebuild();
  void UnlockHeld();
  Platform::GLPixelFormat Format() const;
  uint64_t VideoBytes() const;

  CQorD3D* m_root;  // held
  std::recursive_mutex m_lock;
  CUnlockedEvent m_unlocked;
  bool m_created = false;
  bool m_resources = false;
  bool m_renderTarget = false;
  bool m_withDepth = false;  // a render target's depth buffer
  bool m_use16bit = false;
  bool m_locked = false;
  bool m_keepStaging = false;
  std::thread::id m_lockThread;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_textureWidth = 0;
  uint32_t m_textureHeight = 0;
  uint64_t m_reservedBytes = 0;

  // The CPU copy (a render target's staging copy, made on demand), rows m_pitch bytes apart.
  std::vector<uint8_t> m_pixels;
  int32_t m_pitch = 0;
  bool m_cpuNewer = false;             // the copy holds changes the GL side lacks
  std::atomic<bool> m_copyValid{true};  // the copy shows the current picture
  bool m_dropCopyAfterUpload = false;  // a render target's copy not kept after its Unlock
  // Copies replaced while another thread still had them locked: kept until the object goes, so
  // a late writer never writes into freed memory.
  std::vector<std::vector<uint8_t>> m_retired;

  Platform::GLTexture m_gl;
};

}  // namespace Qor
