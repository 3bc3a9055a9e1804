// The drawing module's root: the device and its life cycle, render targets, the frame's Clear,
// BeginScene, EndScene and Present, and the registry of device objects that a reset visits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "interfaces/IQorD3D.h"
#include "platform/gl/GLDevice.h"

namespace Qor {

class CD3DTexture;
class CEffectCore;

// The 65,536-entry sine table of the sprite renderer's rotations: entry i = sin(i x 2 pi / 65536).
const float* SineTable();

class CQorD3D final : public CQorObject<IQorD3D> {
public:
  CQorD3D();

  IQorInterface* CreateInstance(const QorGUID* id) override;
  bool GetAdapterInfo(AdapterInfo* out, uint32_t width, uint32_t height, bool use16bit) override;
  uint32_t GetFreeVideoMemory() override;
  bool CreateDevice(void* window, int32_t mode, uint32_t width, uint32_t height, bool fullscreen,
                    bool use16bit) override;
  bool ReleaseDevice() override;
  bool ChangeMode(uint32_t width, uint32_t height, bool fullscreen, bool use16bit) override;
  ID3DTexture* GetRenderTarget() override;
  bool SetRenderTarget(ID3DTexture* texture) override;
  void Clear(uint32_t argb) override;
  bool BeginScene() override;
  void EndScene() override;
  bool Present() override;
  int32_t TestCooperativeLevel() override;
  ID3DEffect* CreateEffect(const char* source) override;
  ~CQorD3D() override;

  // What the module's objects use. The module lock comes first in every lock order: module
  // lock, then a texture's lock, then a renderer's lock.
  std::recursive_mutex& ModuleLock() { return m_lock; }
  void Register(ILostable* object);
  void Unregister(ILostable* object);

  // Under the module lock.
  Platform::GLDevice* GetDevice() const { return m_device.get(); }
  bool IsLost() const { return m_lostState.load() != 0; }
  uint32_t GetMaxTextureSize() const { return m_maxTextureSize; }
  // Limits of one draw call, as a device reports them.
  static constexpr uint32_t kMaxPrimitiveCount = 0xFFFFF;
  static constexpr uint32_t kMaxVertexIndex = 0xFFFFFF;

  // Takes the GL context for drawing on the calling thread (under the module lock).
  Platform::GLDevice::Use EnterForDrawing();
  // The current target's GL side, its pending CPU changes uploaded (null: the back buffer).
  // False when it cannot be drawn into. Under the module lock, with the context.
  bool PrepareTarget(Platform::GLTexture** target);
  // The current target was drawn into.
  void TargetDrawn();
  // The texture of the picture last drawn straight into the window (the back buffer may still be
  // made from it): when it goes away, the device forgets that picture.
  void KeepWindowImage(CD3DTexture* texture);
  // The effect pass that drawing goes through now (kind None outside a pass).
  Platform::GLEffect GetActiveEffect();
  void SetActiveEffect(CEffectCore* effect);
  void EffectGone(CEffectCore* effect);

  // Video memory: textures reserve their bytes against the budget.
  bool ReserveVideoMemory(uint64_t oldBytes, uint64_t newBytes);
  void ReturnVideoMemory(uint64_t bytes);

  // The fault hook's levers.
  void LoseDevice(bool canReset);
  void FailResets(uint32_t count) { m_failResets.store(count); }
  void SetVideoMemoryBudget(uint32_t bytes) { m_budget.store(bytes); }
  uint32_t GetUsedVideoMemory() const;
  uint32_t GetDrawCallCount();
  uint32_t GetUploadCount();

private:
  bool WaitForUnlockedTextures();
  void BeforeReset();
  void AfterReset();
  bool TryReset(uint32_t width, uint32_t height, bool use16bit);

  std::recursive_mutex m_lock;
  std::set<ILostable*> m_registry;
  std::shared_ptr<Platform::GLDevice> m_device;
  void* m_window = nullptr;
  bool m_fullscreen = false;
  uint32_t m_maxTextureSize = 0;
  CD3DTexture* m_target = nullptr;  // held
  CD3DTexture* m_windowImage = nullptr;  // not held
  uint32_t m_backBufferReaders = 0;  // live back-buffer objects
  CEffectCore* m_activeEffect = nullptr;
  // What the adapter looked like before any device existed (probed once).
  bool m_probed = false;
  bool m_probeOk = false;
  Platform::GLAdapter m_probe;
  // 0 working, 1 lost, 2 lost and ready to be reset.
  std::atomic<int> m_lostState{0};
  std::atomic<bool> m_hasDevice{false};
  std::atomic<uint32_t> m_failResets{0};
  std::atomic<uint32_t> m_budget{512u * 1024u * 1024u};
  std::atomic<uint64_t> m_usedBytes{0};
};

}  // namespace Qor
