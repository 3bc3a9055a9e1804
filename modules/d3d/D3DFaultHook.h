// The tests' levers on the module: a lost device, failing resets, the video-memory budget.
#pragma once

#include "interfaces/IQorD3D.h"

namespace Qor {

class CQorD3D;

class CD3DFaultHook final : public CQorObject<ID3DFaultHook> {
public:
  explicit CD3DFaultHook(CQorD3D* root);

  void LoseDevice(bool canReset) override;
  void FailResets(uint32_t count) override;
  void SetVideoMemoryBudget(uint32_t bytes) override;
  uint32_t GetUsedVideoMemory() override;
  uint32_t GetDrawCallCount() override;
  uint32_t GetUploadCount() override;
  ~CD3DFaultHook() override;

private:
  CQorD3D* m_root;  // held
};

}  // namespace Qor
