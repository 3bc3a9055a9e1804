// The drawing module as the program meets it: the real QorD3D6 library loaded by path, a
// device on an OpenGL window (SDL's offscreen driver with Mesa's software renderer in tests),
// and small helpers to fill textures, draw quads and read render targets back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/IQorD3D.h"
#include "interfaces/QorModule.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/window/Window.h"

namespace D3DTest {

// ARGB helpers.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// A quad over src (texels) to dst (pixels), corners top-left, top-right, bottom-left,
// bottom-right, one depth and colour for all four corners, w 1.
Qor::SpriteQuad MakeQuad(int srcLeft, int srcTop, int srcRight, int srcBottom, int dstLeft, int dstTop, int dstRight,
                         int dstBottom, uint32_t z = 0, uint32_t color = 0xFFFFFFFFu);

class D3DModuleTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A new object from the root (cast to the interface of the identifier).
  template <class I>
  I* Make(const Qor::QorGUID& id) {
    auto* object = static_cast<I*>(m_d3d->CreateInstance(&id));
    EXPECT_NE(object, nullptr);
    if (object) m_objects.push_back(object);
    return object;
  }
  Qor::ID3DTexture* MakeTexture(uint32_t width, uint32_t height, bool use16bit = false, bool renderTarget = false);
  // A 32-bit texture holding width x height ARGB pixels (row 0 first).
  Qor::ID3DTexture* MakeImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
  // Writes width x height 32-bit pixels into a 32-bit texture through Lock.
  static void WritePixels(Qor::ID3DTexture* texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
  // A render target's top-left width x height pixels, read back through Lock (X8R8G8B8).
  static std::vector<uint32_t> ReadTarget(Qor::ID3DTexture* target, uint32_t width, uint32_t height);
  // A sprite renderer of 16 quads over the texture.
  Qor::ID3DRender* MakeRender(Qor::ID3DTexture* texture, int32_t colorOp = 0, bool alphaBlend = false,
                              int32_t blendType = 0);
  // Sets the target, clears it and opens the scene.
  void StartFrame(Qor::ID3DTexture* target, uint32_t clearColor);
  void DrawOne(Qor::ID3DRender* render, const Qor::SpriteQuad& quad, float angleZ = 0.0f);

  static inline Qor::Platform::LibraryHandle s_library = nullptr;
  static inline Qor::CreateObjectFunc s_create = nullptr;
  static inline Qor::GetDLLVersionFunc s_version = nullptr;
  static inline Qor::Platform::NativeWindow* s_window = nullptr;

  Qor::IQorD3D* m_d3d = nullptr;
  Qor::ID3DFaultHook* m_hook = nullptr;
  std::vector<Qor::IQorInterface*> m_objects;
};

}  // namespace D3DTest
