/*
 * Gives callers the back buffer's pixels as ARGB words, using the size read from the device once
 * at Create. Each method that touches state takes the root's module lock. The object registers
 * with the root so that lost and reset notices switch m_surface off and on. Read and Write act
 * only after a successful Create while the surface is reachable.
 */
#include "modules/d3d/D3DBackBuffer.h"

#include <mutex>

#include "modules/d3d/QorD3D.h"

namespace Qor {

// Holds the root for the object's whole life and registers for lost and reset notices; the
// destructor undoes both in reverse order.
CD3DBackBuffer::CD3DBackBuffer(CQorD3D* root) : m_root(root) {
  m_root->AddRef();
  m_root->Register(this);
}

CD3DBackBuffer::~CD3DBackBuffer() {
  m_root->Unregister(this);
  m_root->Release();
}

uint32_t CD3DBackBuffer::GetWidth() { return m_width; }
uint32_t CD3DBackBuffer::GetHeight() { return m_height; }

bool CD3DBackBuffer::Create() {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  Platform::GLDevice* device = m_root->GetDevice();
  // A second Create before Destroy fails and keeps the size from the first.
  if (m_created || device == nullptr) return false;
  device->GetBackBufferSize(&m_width, &m_height);
  m_created = true;
  m_surface = true;
  return true;
}

void CD3DBackBuffer::Destroy() {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  m_created = false;
  m_surface = false;
  m_width = 0;
  m_height = 0;
}

bool CD3DBackBuffer::Read(uint32_t* argb) {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  Platform::GLDevice* device = m_root->GetDevice();
  if (argb == nullptr || !m_created || !m_surface || device == nullptr) return false;
  // The Use guard keeps the device entered until return and tests false when entering failed, in
  // which case nothing is read.
  Platform::GLDevice::Use use = device->Enter(false);
  // A back buffer of another size than the one this accessor was made for cannot be read.
  return use && device->ReadBackBuffer(argb, m_width, m_height);
}

void CD3DBackBuffer::Write(const uint32_t* argb) {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  Platform::GLDevice* device = m_root->GetDevice();
  if (argb == nullptr || !m_created || !m_surface || device == nullptr) return;
  Platform::GLDevice::Use use = device->Enter(false);
  if (use) device->WriteBackBuffer(argb, m_width, m_height);
}

void CD3DBackBuffer::OnLostDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  m_surface = false;
}

bool CD3DBackBuffer::OnResetDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_root->ModuleLock());
  // An accessor never created counts as restored; a created one is restored only if the root still
  // has a device.
  if (m_created) m_surface = m_root->GetDevice() != nullptr;
  return !m_created || m_surface;
}

}  // namespace Qor
