#include "modules/d3d/D3DVideoTexture.h"

#include "modules/d3d/QorD3D.h"

namespace Qor {

CD3DVideoTexture::CD3DVideoTexture(CQorD3D* root) : m_root(root) { m_root->AddRef(); }

CD3DVideoTexture::~CD3DVideoTexture() { m_root->Release(); }

// No video can be played yet: every Open fails and nothing is kept.
bool CD3DVideoTexture::Open(IDataStream*, const char*, bool, uint32_t, bool, IFilterPlugin*) { return false; }

}  // namespace Qor
