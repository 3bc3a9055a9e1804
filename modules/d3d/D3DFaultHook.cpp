/*
 * Forwards each test lever (losing the device, failing a number of resets, the video-memory
 * budget, and the memory, draw-call and upload counters) straight to the root, which it holds from
 * construction to destruction.
 */
#include "modules/d3d/D3DFaultHook.h"

#include "modules/d3d/QorD3D.h"

namespace Qor {

CD3DFaultHook::CD3DFaultHook(CQorD3D* root) : m_root(root) { m_root->AddRef(); }
CD3DFaultHook::~CD3DFaultHook() { m_root->Release(); }

void CD3DFaultHook::LoseDevice(bool canReset) { m_root->LoseDevice(canReset); }
void CD3DFaultHook::FailResets(uint32_t count) { m_root->FailResets(count); }
void CD3DFaultHook::SetVideoMemoryBudget(uint32_t bytes) { m_root->SetVideoMemoryBudget(bytes); }
uint32_t CD3DFaultHook::GetUsedVideoMemory() { return m_root->GetUsedVideoMemory(); }
uint32_t CD3DFaultHook::GetDrawCallCount() { return m_root->GetDrawCallCount(); }
uint32_t CD3DFaultHook::GetUploadCount() { return m_root->GetUploadCount(); }

}  // namespace Qor
