// Drawing a script window's image: one quad with the window's three angles, or, when the source
// rectangle runs past the texture's edge, the texture repeated in tiles.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/Core/GDebug.h"
#include "game/Core/Screen.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/windows/WindowActionAfterImage.h"
#include "game/Drawing/AfterImage.h"

namespace {

constexpr int64_t kScreenWidth = Qor::kScreenWidth;
constexpr int64_t kScreenHeight = Qor::kScreenHeight;
// The report code of the tile limit (one log line per window).
constexpr int kReportTileLimit = 62;

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// (int)(v) of a double, with a defined result for every value. Tile sizes beyond 2^40 pixels
// (an infinite scale from a source size of 0) are all the same: far past any int32 rectangle.
int64_t Trunc64(double v) {
  constexpr double kLimit = 1099511627776.0;  // 2^40
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return static_cast<int64_t>(kLimit);
  if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}

// A tile can be seen when its rectangle, grown by its larger side (it turns about its own
// centre), meets the screen.
bool TileVisible(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const int64_t grow = std::max(std::llabs(right - left), std::llabs(bottom - top));
  return std::min(left, right) - grow < kScreenWidth && std::max(left, right) + grow > 0 &&
         std::min(top, bottom) - grow < kScreenHeight && std::max(top, bottom) + grow > 0;
}

}  // namespace

void CTaskVelWindow::Draw() {
  if (!m_visible) return;
  DrawImage();
  if (auto* afterImage = dynamic_cast<CWindowActionAfterImage*>(m_slots[ACTION_AFTER_IMAGE].get())) {
    if (afterImage->GetTrail()) afterImage->GetTrail()->Draw();
  }
}

void CTaskVelWindow::DrawImage() {
  if (!m_drawer) return;
  Qor::ID3DTexture* texture = m_drawer->GetTexture().Get();
  if (texture == nullptr || texture->GetWidth() == 0 || texture->GetHeight() == 0) return;
  m_drawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, m_blendType);
  const Qor::RECT src {m_sourceX, m_sourceY, ScriptTime::WrapAdd(m_sourceX, m_sourceW),
                       ScriptTime::WrapAdd(m_sourceY, m_sourceH)};
  Qor::RECT dst;
  dst.left = ScriptTime::WrapAdd(m_x, m_drawOffsetX);
  dst.top = ScriptTime::WrapAdd(m_y, m_drawOffsetY);
  dst.right = ScriptTime::WrapAdd(dst.left, m_w);
  dst.bottom = ScriptTime::WrapAdd(dst.top, m_h);
  const boost::shared_ptr<IWindowAction>& custom = m_slots[ACTION_CUSTOM_DRAW_SLOT];
  if (custom && custom->IsCustomDraw()) {
    static_cast<IWindowActionCustomDraw*>(custom.get())->CustomDraw(src, dst);
  } else if (int64_t {texture->GetWidth()} >= src.right && int64_t {texture->GetHeight()} >= src.bottom) {
    m_drawer->DrawEx(&src, &dst, m_angleX, m_angleY, m_angleZ, static_cast<uint32_t>(m_z), kImageDepth, m_color);
    AddAfterImage(src, dst);
  } else {
    DrawTiled(src, dst);
  }
  m_drawer->Flush();
}

void CTaskVelWindow::DrawTiled(const Qor::RECT& src, const Qor::RECT& dst) {
  const int64_t tw = m_drawer->GetTexture()->GetWidth();
  const int64_t th = m_drawer->GetTexture()->GetHeight();
  // Source sizes of 0 (a damaged save) scale by an infinite factor; the steps below keep every
  // tile at least one pixel wide and the walk within the screen and the tile budget.
  const double sx = static_cast<double>(int64_t {dst.right} - dst.left) / static_cast<double>(m_sourceW);
  const double sy = static_cast<double>(int64_t {dst.bottom} - dst.top) / static_cast<double>(m_sourceH);
  const int64_t stepX = std::max<int64_t>(1, Trunc64(static_cast<double>(tw) * sx));
  const int64_t stepY = std::max<int64_t>(1, Trunc64(static_cast<double>(th) * sy));
  const int64_t srcRightEnd = src.right % tw == 0 ? tw : src.right % tw;
  const int64_t srcBottomEnd = src.bottom % th == 0 ? th : src.bottom % th;

  // Tiles wholly before the screen (left of it or above it) are passed over in one step, tiles
  // after it end the walk; only the tiles that can be seen are drawn.
  const int64_t margin = stepX + stepY;
  int tiles = 0;
  int64_t sourceTop = src.top;
  int64_t sourceBottom = std::min<int64_t>(src.bottom, th);
  int64_t top = dst.top;
  int64_t bottom = dst.top + Trunc64(static_cast<double>(sourceBottom - sourceTop) * sy);
  bool regularRow = false;
  while (top < dst.bottom) {
    if (std::min(top, bottom) - margin >= kScreenHeight) break;
    if (regularRow && bottom < -margin && bottom < dst.bottom) {
      const int64_t skip = std::min((-margin - bottom) / stepY, (int64_t {dst.bottom} - bottom) / stepY);
      top += skip * stepY;
      bottom += skip * stepY;
    }
    int64_t sourceLeft = src.left;
    int64_t sourceRight = std::min<int64_t>(src.right, tw);
    int64_t left = dst.left;
    int64_t right = dst.left + Trunc64(static_cast<double>(sourceRight - sourceLeft) * sx);
    bool regularColumn = false;
    while (left < dst.right) {
      if (std::min(left, right) - margin >= kScreenWidth) break;
      if (regularColumn && right < -margin && right < dst.right) {
        const int64_t skip = std::min((-margin - right) / stepX, (int64_t {dst.right} - right) / stepX);
        left += skip * stepX;
        right += skip * stepX;
      }
      if (++tiles > kMaxTiles) {
        if (FirstReport(kReportTileLimit)) {
          Qor::DebugPrintf("Script window: a repeated image is cut short after %d tiles\n", kMaxTiles);
        }
        return;
      }
      if (TileVisible(left, top, right, bottom)) {
        const Qor::RECT tileSrc {Clamp32(sourceLeft), Clamp32(sourceTop), Clamp32(sourceRight), Clamp32(sourceBottom)};
        const Qor::RECT tileDst {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
        m_drawer->DrawRotated(&tileSrc, &tileDst, m_angleZ, static_cast<uint32_t>(m_z), m_color);
        AddAfterImage(tileSrc, tileDst);
      }
      left = right;
      right += stepX;
      sourceLeft = 0;
      regularColumn = true;
      if (right > dst.right) {
        right = dst.right;
        sourceRight = srcRightEnd;
        regularColumn = false;
      }
    }
    top = bottom;
    bottom += stepY;
    sourceTop = 0;
    regularRow = true;
    if (bottom > dst.bottom) {
      bottom = dst.bottom;
      sourceBottom = srcBottomEnd;
      regularRow = false;
    }
  }
}

void CTaskVelWindow::AddAfterImage(const Qor::RECT& src, const Qor::RECT& dst) {
  boost::shared_ptr<IWindowAction>& slot = m_slots[ACTION_AFTER_IMAGE];
  if (!slot) return;
  auto* afterImage = dynamic_cast<CWindowActionAfterImage*>(slot.get());
  if (afterImage == nullptr || !afterImage->GetTrail()) {
    slot.reset();
    return;
  }
  // The trail keeps a placement on its capture frames only.
  Qor::CAfterImage& trail = *afterImage->GetTrail();
  if (trail.GetCounter() == 0) trail.Add(src, dst, static_cast<uint32_t>(m_z), m_angleX, m_angleY, m_angleZ);
}
