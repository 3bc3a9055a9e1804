// The program's drawing code on the real modules: QorStd6 and QorD3D6 loaded by the module
// holder from the output folder, a device on an OpenGL window (SDL's offscreen driver with
// Mesa's software renderer in tests), a temporary game folder with its log, and the texture
// loader and settings singletons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/QorHelp.h"
#include "game/Core/Task.h"
#include "game/Drawing/TextureLoader.h"
#include "interfaces/IQorD3D.h"
#include "platform/window/Window.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

namespace DrawingTest {

// A task that draws through a function.
class DrawTask : public Qor::CTask {
public:
  DrawTask(int priority, std::function<void()> draw) : CTask(priority), m_draw(std::move(draw)) {}
  void Update() override {}
  void Draw() override {
    if (m_draw) m_draw();
  }

private:
  std::function<void()> m_draw;
};

class EmptySystem : public Qor::CSystem {
public:
  void Update() override {}
  void Draw() override {}
};

class DeviceTest : public QorTest::ProcessFixture {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  Qor::IQorD3D* D3D() const { return holder->GetD3D(); }
  std::string Log() const { return folder.ReadFile("System.txt"); }
  // The top-left width x height pixels of a texture, read through Lock (32-bit words).
  static std::vector<uint32_t> Read(Qor::ID3DTexture* texture, uint32_t width, uint32_t height);
  // The window's back buffer (640 x 480 words), as the last frame left it.
  std::vector<uint32_t> ReadWindow();
  // One quad drawn to let the driver set itself up.
  void WarmUpDriver();

  static inline std::unique_ptr<Qor::Platform::NativeWindow> s_window;

  QorTest::TempGameFolder folder;
  std::unique_ptr<Qor::CQorHelp> holder;
  std::unique_ptr<Qor::CTextureLoader> loader;
  std::unique_ptr<Qor::CGDebug> log;
  std::unique_ptr<CCommon> common;
  Qor::ID3DFaultHook* hook = nullptr;
};

}  // namespace DrawingTest
