#include "game/Drawing/FrameRenderer.h"

#include <utility>

#include "game/Core/Common.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/GFPS.h"
#include "game/Drawing/GOutStr.h"
#include "game/Drawing/TextureLoader.h"

namespace Qor {
namespace {

constexpr RECT kImageRect {0, 0, static_cast<int32_t>(CFrameRenderer::kImageWidth),
                           static_cast<int32_t>(CFrameRenderer::kImageHeight)};
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

IQorD3D* GetD3D() {
  const CQorHelp* holder = CQorHelp::GetSingleton();
  return holder != nullptr ? holder->GetD3D() : nullptr;
}

RECT ToRect(const CommonRect& r) { return RECT {r.left, r.top, r.right, r.bottom}; }

// A 640x480 render target in the display depth, or an empty holder.
QorPtr<ID3DTexture> MakeImageTarget(bool use16bit) {
  QorPtr<ID3DTexture> target;
  CTextureLoader* loader = CTextureLoader::GetSingleton();
  if (loader == nullptr ||
      !loader->CreateTexture(target, CFrameRenderer::kImageWidth, CFrameRenderer::kImageHeight, use16bit, true)) {
    return {};
  }
  return target;
}

// One whole-image quad of `texture` drawn at once (the composition steps never share a batch).
void DrawImage(CGDraw& batch, QorPtr<ID3DTexture> texture, const RECT& src, const RECT& dst, uint32_t argb) {
  batch.SetTexture(std::move(texture));
  batch.Draw(&src, &dst, CFrameRenderer::kCompositionDepth, argb);
  batch.Flush();
}

}  // namespace

CFrameRenderer::CFrameRenderer() = default;

CFrameRenderer::~CFrameRenderer() = default;

void CFrameRenderer::OnThreadStart() {
  m_batch = std::make_unique<CGDraw>(kCompositionCapacity, QorPtr<ID3DTexture>());
  if (CQorHelp* holder = CQorHelp::GetSingleton()) holder->LoadEffect(holder->GetProgramFolder() + "data/shader.fx");
  // The overlay renders its text with the fonts: a game that never shows it never loads them.
  const CCommon* common = CCommon::GetSingleton();
  if (common != nullptr && common->fpsShow) m_overlay = std::make_unique<CGFPS>();
}

void CFrameRenderer::OnThreadEnd() {
  m_overlay.reset();
  m_batch.reset();
}

void CFrameRenderer::DrawOverlay() {
  const CCommon* common = CCommon::GetSingleton();
  if (m_overlay && common != nullptr && common->fpsShow) m_overlay->Draw();
}

bool CFrameRenderer::DrawFrame(CTaskManager& tasks, const ViewportRect& viewport) {
  IQorD3D* d3d = GetD3D();
  CCommon* common = CCommon::GetSingleton();
  if (d3d == nullptr || common == nullptr || !m_batch) return true;

  if (common->fpsShow && !m_overlay) m_overlay = std::make_unique<CGFPS>();
  // The composition pass is needed only for a trail or the frame-rate overlay. Otherwise the
  // scene is the composed picture as it is, never copied: it is drawn straight into the composed
  // target (captures read that target between frames), so the other target is not drawn and
  // is not made on the device until a frame needs it. Only while something reads the last
  // composed picture during the draw does the scene go to the other target, the two then
  // changing places.
  const bool compose = !common->screenTrail.empty() || common->fpsShow;
  const bool intoComposed = !compose && common->composedFrameReaders == 0 && common->composedTarget;

  // The scene.
  d3d->SetRenderTarget(intoComposed ? common->composedTarget.Get() : common->sceneTarget.Get());
  d3d->Clear(common->clearColor);
  if (d3d->BeginScene()) {
    tasks.Draw();
    d3d->EndScene();
  }

  if (compose) {
    Compose();
    common->sceneInComposedTarget = false;
  } else {
    if (!intoComposed) std::swap(common->sceneTarget, common->composedTarget);
    common->sceneInComposedTarget = true;
  }

  // The composed image, scaled into the window's viewport. Nothing in the program reads the back
  // buffer, so the image goes straight into the window where the module can (one full-window
  // copy fewer); the back buffer is made from it only when something reads it.
  d3d->SetRenderTarget(nullptr);
  const RECT destination {viewport.left, viewport.top, viewport.right, viewport.bottom};
  // The window route draws without the depth test: the batch holds this one quad only.
  if (m_batch->CanFlushToWindow()) {
    if (!d3d->BeginScene()) return d3d->Present();
    m_batch->SetTexture(common->composedTarget);
    m_batch->Draw(&kImageRect, &destination, kCompositionDepth, kOpaqueWhite);
    const bool shown = m_batch->FlushToWindow(common->clearColor);
    d3d->EndScene();
    return shown;
  }
  d3d->Clear(common->clearColor);
  if (d3d->BeginScene()) {
    DrawImage(*m_batch, common->composedTarget, kImageRect, destination, kOpaqueWhite);
    d3d->EndScene();
  }
  return d3d->Present();
}

void CFrameRenderer::Compose() {
  IQorD3D* d3d = GetD3D();
  CCommon* common = CCommon::GetSingleton();
  d3d->SetRenderTarget(common->composedTarget.Get());
  std::deque<QorPtr<ID3DTexture>>& trail = common->screenTrail;

  bool withTrail = !trail.empty();
  if (withTrail) {
    // The frame just drawn goes to the front; the oldest kept frame (or a new target while the
    // trail is still filling) becomes the next scene target, so the trail keeps its length.
    trail.push_front(common->sceneTarget);
    QorPtr<ID3DTexture> next = trail.back();
    if (!next) next = MakeImageTarget(common->display16Bit != 0);
    if (next) {
      common->sceneTarget = next;
      trail.pop_back();
    } else {
      // No memory for a new target: this frame is composed without the trail.
      trail.pop_front();
      withTrail = false;
    }
  }

  d3d->Clear(common->clearColor);
  if (!d3d->BeginScene()) return;
  if (!withTrail) {
    DrawImage(*m_batch, common->sceneTarget, kImageRect, kImageRect, kOpaqueWhite);
  } else {
    DrawImage(*m_batch, trail.front(), kImageRect, kImageRect, kOpaqueWhite);
    // Each older frame over the newer ones with alpha 255 / k: inside the trail rectangle the
    // picture is the running average of the kept frames.
    m_batch->SetBlendMode(COLOR_OP_MODULATE, true, BLEND_ALPHA);
    const RECT trailRect = ToRect(common->trailRect);
    uint32_t k = 2;
    for (auto it = trail.begin() + 1; it != trail.end() && *it; ++it, ++k) {
      DrawImage(*m_batch, *it, trailRect, trailRect, ((255u / k) << 24) | 0x00FFFFFFu);
    }
    // The whole-image draws are opaque: blending would give the same pixels at a cost per pixel.
    m_batch->SetBlendMode(COLOR_OP_MODULATE, false, BLEND_ALPHA);
  }
  DrawOverlay();
  d3d->EndScene();
}

DeviceStatus CFrameRenderer::TestDevice() {
  IQorD3D* d3d = GetD3D();
  if (d3d == nullptr) return DeviceStatus::Ok;
  switch (d3d->TestCooperativeLevel()) {
    case D3DERR_DEVICELOST:
      return DeviceStatus::Lost;
    case D3DERR_DEVICENOTRESET:
      return DeviceStatus::NotReset;
    default:
      return DeviceStatus::Ok;
  }
}

void CFrameRenderer::ChangeMode(int32_t width, int32_t height, bool exclusive, int32_t depth16) {
  IQorD3D* d3d = GetD3D();
  if (d3d == nullptr) return;
  // The result is not consulted: a device still unusable fails its next Present again.
  d3d->ChangeMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), exclusive, depth16 != 0);
  if (CTextureLoader* loader = CTextureLoader::GetSingleton()) loader->RestoreAfterReset();
  CGOutStr::RestoreAll();
}

std::shared_ptr<IFrameRenderer> MakeFrameRenderer() { return std::make_shared<CFrameRenderer>(); }

bool CreateFrameTargets() {
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr) return false;
  const bool use16bit = common->display16Bit != 0;
  common->sceneTarget = MakeImageTarget(use16bit);
  common->composedTarget = MakeImageTarget(use16bit);
  return common->sceneTarget && common->composedTarget;
}

}  // namespace Qor
