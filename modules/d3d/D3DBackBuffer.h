// Reads and writes the back buffer's pixels as ARGB words.
#pragma once

#include <cstdint>

#include "interfaces/IQorD3D.h"

namespace Qor {

class CQorD3D;

class CD3DBackBuffer final : public CQorObject<ID3DBackBuffer>, public ILostable {
public:
  explicit CD3DBackBuffer(CQorD3D* root);

  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  bool Create() override;
  void Destroy() override;
  bool Read(uint32_t* argb) override;
  void Write(const uint32_t* argb) override;

  void OnLostDevice() override;
  bool OnResetDevice() override;
  LostableKind GetKind() override { return LOSTABLE_BACK_BUFFER; }
  ~CD3DBackBuffer() override;

private:
  CQorD3D* m_root;  // held
  bool m_created = false;
  bool m_surface = false;  // the back buffer is reachable (not while the device is lost)
  uint32_t m_width = 0;
  uint32_t m_height = 0;
};

}  // namespace Qor
