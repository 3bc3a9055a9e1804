/*
 * Builds the fixture for drawing tests on a real device. One native window is made per test suite,
 * and each test gets its own temporary game folder, module holder, texture loader, log and
 * settings object. Each test also loads the standard and D3D modules, creates a 640 x 480 device
 * on the shared window and gets a fault hook. SetUp relies on SetUpTestSuite having made the
 * window, and TearDown releases the per-test objects, the hook and the log before the holder. Read
 * and ReadWindow copy pixels back as 32-bit words so tests can compare them.
 */
#include "tests/drawing/device/DeviceFixture.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "platform/files/GameFiles.h"

namespace DrawingTest {

void DeviceTest::SetUpTestSuite() {
  // A failed assertion here only leaves this function, so SetUp asserts on s_window again and each
  // test then fails on its own.
  ASSERT_TRUE(Qor::Platform::StartVideo());
  Qor::Platform::NativeWindow::Params params;
  params.title = "drawing test";
  s_window = Qor::Platform::NativeWindow::Create(params);
  ASSERT_NE(s_window, nullptr);
}

void DeviceTest::TearDownTestSuite() {
  // The window is released while video is still running.
  s_window.reset();
  Qor::Platform::StopVideo();
}

void DeviceTest::SetUp() {
  ProcessFixture::SetUp();
  ASSERT_NE(s_window, nullptr);
  EnterGameFolder(folder.Path());
  holder = std::make_unique<Qor::CQorHelp>(folder.Path(), std::string(QOR_BIN_DIR) + "/System");
  loader = std::make_unique<Qor::CTextureLoader>();
  log = std::make_unique<Qor::CGDebug>(folder.Path());
  common = std::make_unique<CCommon>();
  for (int index : {Qor::MODULE_STD, Qor::MODULE_D3D}) {
    Qor::IQorInterface* root = holder->LoadModule(index);
    // The streamed file name tells which of the two modules failed to load.
    ASSERT_NE(root, nullptr) << Qor::CQorHelp::GetModuleFileName(index);
    holder->AttachRoot(index, root);
    root->Release();
  }
  // The 640 x 480 size matches the buffer that ReadWindow fills.
  ASSERT_TRUE(D3D()->CreateDevice(s_window->GetHandle(), Qor::VERTEX_PROCESSING_PURE_HARDWARE, 640, 480, false, false));
  hook = static_cast<Qor::ID3DFaultHook*>(D3D()->CreateInstance(&Qor::IID_ID3DFaultHook));
  ASSERT_NE(hook, nullptr);
  WarmUpDriver();
}

void DeviceTest::WarmUpDriver() {
  // The OpenGL driver keeps some allocations of its first draw for the whole process, where
  // the leak checker cannot see them: they are made while it does not count.
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler disabler;
#endif
  auto make = [this](const Qor::QorGUID& id) { return D3D()->CreateInstance(&id); };
  auto texture = Qor::QorPtr<Qor::ID3DTexture>::Adopting(static_cast<Qor::ID3DTexture*>(make(Qor::IID_ID3DTexture)));
  auto target = Qor::QorPtr<Qor::ID3DTexture>::Adopting(static_cast<Qor::ID3DTexture*>(make(Qor::IID_ID3DTexture)));
  auto render = Qor::QorPtr<Qor::ID3DRender>::Adopting(static_cast<Qor::ID3DRender*>(make(Qor::IID_ID3DRender)));
  ASSERT_TRUE(texture->Create(1, 1, false, false));
  ASSERT_TRUE(target->Create(1, 1, false, true));
  ASSERT_TRUE(render->Create(1));
  ASSERT_TRUE(render->SetTexture(texture.Get()));
  ASSERT_TRUE(D3D()->SetRenderTarget(target.Get()));
  ASSERT_TRUE(D3D()->BeginScene());
  const Qor::SpriteQuad quad {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {}, {1, 1, 1, 1}, {}};
  render->AddSprite(&quad, 0, 0, 0, 0);
  render->Flush();
  D3D()->EndScene();
  // Drawing goes back to the default target, so tests start from it.
  D3D()->SetRenderTarget(nullptr);
}

void DeviceTest::TearDown() {
  // The render target is only cleared when a D3D module is attached.
  if (D3D() != nullptr) D3D()->SetRenderTarget(nullptr);
  common.reset();
  loader.reset();
  // The hook is a raw pointer from CreateInstance, so it is released by hand here.
  if (hook != nullptr) hook->Release();
  hook = nullptr;
  log.reset();
  holder.reset();
  ProcessFixture::TearDown();
}

std::vector<uint32_t> DeviceTest::ReadWindow() {
  // The buffer starts as zeros, so a failed back-buffer read leaves zeros and the EXPECT reports
  // the failure.
  std::vector<uint32_t> window(640 * 480, 0);
  auto back = Qor::QorPtr<Qor::ID3DBackBuffer>::Adopting(
      static_cast<Qor::ID3DBackBuffer*>(D3D()->CreateInstance(&Qor::IID_ID3DBackBuffer)));
  EXPECT_TRUE(back && back->Create() && back->Read(window.data()));
  return window;
}

std::vector<uint32_t> DeviceTest::Read(Qor::ID3DTexture* texture, uint32_t width, uint32_t height) {
  // Words that are never copied keep the fill value.
  std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xDEADBEEFu);
  Qor::LockedRect rect {};
  EXPECT_TRUE(texture != nullptr && texture->Lock(&rect, false));
  // On a failed lock the filled vector is returned without calling Unlock.
  if (rect.pBits == nullptr) return out;
  for (uint32_t y = 0; y < height; ++y) {
    // Rows sit Pitch bytes apart in the locked texture, so each row is copied on its own. For
    // example, width 3 copies 12 bytes starting at y * Pitch.
    std::memcpy(&out[y * width], static_cast<uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch, width * 4);
  }
  texture->Unlock();
  return out;
}

}  // namespace DrawingTest
