// The base of every stand-in for the drawing module's root in the tests: each call refuses or
// returns nothing (no adapter, no device, no video memory, no target, no objects, no effect), so
// a stand-in overrides only the calls its tests watch. Header-only, so that the stand-in modules
// built as shared libraries can use it too.
#pragma once

#include <cstdint>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorModule.h"

namespace QorTest {

class NullD3D : public Qor::CQorObject<Qor::IQorD3D> {
public:
  Qor::IQorInterface* CreateInstance(const Qor::QorGUID*) override { return nullptr; }
  bool GetAdapterInfo(Qor::AdapterInfo*, uint32_t, uint32_t, bool) override { return false; }
  uint32_t GetFreeVideoMemory() override { return 0; }
  bool CreateDevice(void*, int32_t, uint32_t, uint32_t, bool, bool) override { return false; }
  bool ReleaseDevice() override { return true; }
  bool ChangeMode(uint32_t, uint32_t, bool, bool) override { return false; }
  Qor::ID3DTexture* GetRenderTarget() override { return nullptr; }
  bool SetRenderTarget(Qor::ID3DTexture*) override { return false; }
  void Clear(uint32_t) override {}
  bool BeginScene() override { return false; }
  void EndScene() override {}
  bool Present() override { return false; }
  int32_t TestCooperativeLevel() override { return Qor::D3D_OK; }
  Qor::ID3DEffect* CreateEffect(const char*) override { return nullptr; }
  ~NullD3D() override = default;
};

}  // namespace QorTest
