/*
 * Sets up and tears down the real drawing module for each test and supplies the helpers the pixel
 * tests use. The suite loads the library once and looks up its two exports; each test then makes a
 * root object from CreateObject, a 640 x 480 device on the shared window, and a fault hook.
 * Objects made through Make are kept in m_objects so TearDown can release them before the device
 * goes. Textures are filled and read row by row through Lock, and StartFrame must open the scene
 * before DrawOne draws.
 */
#include "D3DFixture.h"

#include <algorithm>
#include <cstring>

namespace D3DTest {

using namespace Qor;

SpriteQuad MakeQuad(int srcLeft, int srcTop, int srcRight, int srcBottom, int dstLeft, int dstTop, int dstRight,
                    int dstBottom, uint32_t z, uint32_t color) {
  // Corners run top-left, top-right, bottom-left, bottom-right, so left/right alternate in u and x
  // while top/bottom come in pairs in v and y; e.g. src (0,0,8,8) gives u {0,8,0,8}, v {0,0,8,8}.
  SpriteQuad q{};
  const int u[4] = {srcLeft, srcRight, srcLeft, srcRight};
  const int v[4] = {srcTop, srcTop, srcBottom, srcBottom};
  const int x[4] = {dstLeft, dstRight, dstLeft, dstRight};
  const int y[4] = {dstTop, dstTop, dstBottom, dstBottom};
  for (int i = 0; i < 4; ++i) {
    q.u[i] = u[i];
    q.v[i] = v[i];
    q.x[i] = x[i];
    q.y[i] = y[i];
    q.z[i] = z;
    q.w[i] = 1.0f;
    q.color[i] = color;
  }
  return q;
}

void D3DModuleTest::SetUpTestSuite() {
  // One window for the whole run, never closed: closing the last OpenGL window unloads the GL
  // driver, and the few bytes the driver itself leaks could then no longer be matched by the
  // leak checker's suppressions (they would show as an unknown module).
  if (s_window == nullptr) {
    ASSERT_TRUE(Platform::StartVideo());
    Platform::NativeWindow::Params params;
    params.title = "d3d test";
    params.width = 640;
    params.height = 480;
    s_window = Platform::NativeWindow::Create(params).release();
  }
  ASSERT_NE(s_window, nullptr);
  // The library, unlike the window, is loaded again for each suite and unloaded in
  // TearDownTestSuite.
  s_library = Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorD3D6.so");
  ASSERT_NE(s_library, nullptr) << Platform::LastDynamicLibraryError();
  s_create = reinterpret_cast<CreateObjectFunc>(Platform::FindLibrarySymbol(s_library, "CreateObject"));
  s_version = reinterpret_cast<GetDLLVersionFunc>(Platform::FindLibrarySymbol(s_library, "GetDLLVersion"));
  ASSERT_NE(s_create, nullptr);
  ASSERT_NE(s_version, nullptr);
}

void D3DModuleTest::TearDownTestSuite() {
  Platform::UnloadDynamicLibrary(s_library);
  s_library = nullptr;
}

void D3DModuleTest::SetUp() {
  ASSERT_NE(s_create, nullptr);
  m_d3d = static_cast<IQorD3D*>(s_create(&IID_QorModule));
  ASSERT_NE(m_d3d, nullptr);
  ASSERT_TRUE(m_d3d->CreateDevice(s_window->GetHandle(), VERTEX_PROCESSING_PURE_HARDWARE, 640, 480, false, false));
  m_hook = static_cast<ID3DFaultHook*>(m_d3d->CreateInstance(&IID_ID3DFaultHook));
  ASSERT_NE(m_hook, nullptr);
}

void D3DModuleTest::TearDown() {
  // SetUp may have stopped at an assertion before the root existed; nothing then needs releasing.
  if (m_d3d == nullptr) return;
  // The target is unbound before objects are released, so the device holds no texture that is
  // about to go.
  m_d3d->SetRenderTarget(nullptr);
  // Released newest first, the reverse of creation, before the device and root are released.
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Release();
  m_objects.clear();
  if (m_hook) m_hook->Release();
  m_d3d->ReleaseDevice();
  // A count of 0 shows every object from this test was released.
  EXPECT_EQ(m_d3d->Release(), 0);
  m_d3d = nullptr;
}

ID3DTexture* D3DModuleTest::MakeTexture(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) {
  ID3DTexture* texture = Make<ID3DTexture>(IID_ID3DTexture);
  if (texture) {
    EXPECT_TRUE(texture->Create(width, height, use16bit, renderTarget));
  }
  return texture;
}

void D3DModuleTest::WritePixels(ID3DTexture* texture, uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& argb) {
  LockedRect rect{};
  ASSERT_TRUE(texture->Lock(&rect, false));
  for (uint32_t y = 0; y < height; ++y) {
    // Copied row by row because the locked pitch may be wider than width * 4; argb must hold width
    // * height pixels.
    std::memcpy(static_cast<uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch, &argb[y * width], width * 4);
  }
  texture->Unlock();
}

ID3DTexture* D3DModuleTest::MakeImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
  ID3DTexture* texture = MakeTexture(width, height);
  if (texture) WritePixels(texture, width, height, argb);
  return texture;
}

std::vector<uint32_t> D3DModuleTest::ReadTarget(ID3DTexture* target, uint32_t width, uint32_t height) {
  // Prefilled so a failed lock still returns width * height values of one fill colour.
  std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xDEADBEEFu);
  LockedRect rect{};
  EXPECT_TRUE(target->Lock(&rect, false));
  // A failed lock returns here without Unlock.
  if (rect.pBits == nullptr) return out;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(&out[y * width], static_cast<uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch, width * 4);
  }
  target->Unlock();
  return out;
}

ID3DRender* D3DModuleTest::MakeRender(ID3DTexture* texture, int32_t colorOp, bool alphaBlend, int32_t blendType) {
  ID3DRender* render = Make<ID3DRender>(IID_ID3DRender);
  if (!render) return nullptr;
  // Failures here are only recorded, so the renderer is returned even if setup failed.
  EXPECT_TRUE(render->Create(16));
  EXPECT_TRUE(render->SetTexture(texture));
  render->SetBlendMode(colorOp, alphaBlend, blendType);
  return render;
}

void D3DModuleTest::StartFrame(ID3DTexture* target, uint32_t clearColor) {
  ASSERT_TRUE(m_d3d->SetRenderTarget(target));
  m_d3d->Clear(clearColor);
  ASSERT_TRUE(m_d3d->BeginScene());
}

void D3DModuleTest::DrawOne(ID3DRender* render, const SpriteQuad& quad, float angleZ) {
  render->AddSprite(&quad, 0.0f, 0.0f, angleZ, 0);
  // Flushing after each sprite draws the quad at once rather than batching it.
  render->Flush();
}

}  // namespace D3DTest
