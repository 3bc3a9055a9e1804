// The drawing half of the frame: each frame the tasks draw into the 640x480 scene target; the
// scene is composed into the composed target (with the screen trail, the running average of
// the kept frames, and the frame-rate overlay); the composed image is scaled into the window's
// viewport of the back buffer and presented. A frame that needs no composition draws its scene
// straight into the composed target instead. Also the device work the frame loop hands over:
// the device's state, and mode changes with the restore of textures and text pages.
//
// Registered with the frame loop by the program's entry (GameThreadHooks::renderer); every
// operation runs on the game thread except TestDevice, which only reads the device's state.
#pragma once

#include <cstdint>
#include <memory>

#include "game/Core/FrameLoop.h"
#include "game/Core/Screen.h"
#include "interfaces/IQorD3D.h"

namespace Qor {

class CGDraw;
class CGFPS;

class CFrameRenderer : public IFrameRenderer {
public:
  static constexpr uint32_t kImageWidth = Qor::kScreenWidth;
  static constexpr uint32_t kImageHeight = Qor::kScreenHeight;
  // Quads of the composition batch.
  static constexpr uint32_t kCompositionCapacity = 32768;
  // Depth of the composition quads.
  static constexpr uint32_t kCompositionDepth = 0x7FFF;

  CFrameRenderer();
  ~CFrameRenderer() override;

  // Makes the composition batch, loads the shared effect ("data/shader.fx") and makes the
  // frame-rate overlay.
  void OnThreadStart() override;
  bool DrawFrame(CTaskManager& tasks, const ViewportRect& viewport) override;
  DeviceStatus TestDevice() override;
  void ChangeMode(int32_t width, int32_t height, bool exclusive, int32_t depth16) override;
  void OnThreadEnd() override;

  CGDraw* GetCompositionBatch() const { return m_batch.get(); }
  CGFPS* GetOverlay() const { return m_overlay.get(); }

private:
  void Compose();
  void DrawOverlay();

  std::unique_ptr<CGDraw> m_batch;
  std::unique_ptr<CGFPS> m_overlay;
};

// The frame's drawing for the frame loop.
std::shared_ptr<IFrameRenderer> MakeFrameRenderer();

// Start-up: the scene and composed targets, two 640x480 render targets in the display depth,
// held by CCommon. False when either cannot be made.
bool CreateFrameTargets();

}  // namespace Qor
