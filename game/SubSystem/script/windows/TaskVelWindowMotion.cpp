// The window operations of the motion actions: each acts at once for a time of 0 or less (where
// its kind says so) or adds its action.
#include <boost/make_shared.hpp>
#include <cmath>

#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/windows/WindowActionAlpha.h"
#include "game/SubSystem/script/windows/WindowActionMove.h"
#include "game/SubSystem/script/windows/WindowActionRotate.h"
#include "game/SubSystem/script/windows/WindowActionScroll.h"
#include "game/SubSystem/script/windows/WindowActionShake.h"
#include "game/SubSystem/script/windows/WindowActionSrcMove.h"
#include "game/SubSystem/script/windows/WindowActionStretch.h"
#include "game/SubSystem/script/windows/WindowActionZMove.h"

namespace {

// An angle brought into [0, 360); a value that is not finite becomes 0.
float NormalizeAngle(float angle) {
  // NaN and infinities become 0 so the fmod below always has a finite input.
  if (!std::isfinite(angle)) return 0.0f;
  // fmod keeps the sign of its input: -90 gives -90, then 270 after the next line.
  float a = std::fmod(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  // A tiny negative such as -1e-8 plus 360 rounds to 360.0f in float, which this brings back to 0.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

}  // namespace

void CTaskVelWindow::Move(int x, int y, int ms, float ax, float ay) {
  // Place takes x, y as a script position, the centre when centred; ax and ay are not used on this
  // path.
  if (ms <= 0) {
    Place(x, y);
    return;
  }
  AddAction(boost::make_shared<CWindowActionMove>(this, x, y, ms, ax, ay));
}

void CTaskVelWindow::SetAlpha(int alpha, int ms) {
  if (ms <= 0) {
    SetAlphaNow(alpha);
    return;
  }
  AddAction(boost::make_shared<CWindowActionAlpha>(this, alpha, ms));
}

void CTaskVelWindow::Resize(int w, int h, int ms) {
  if (ms <= 0) {
    SetSize(w, h);
    return;
  }
  AddAction(boost::make_shared<CWindowActionStretch>(this, w, h, ms));
}

void CTaskVelWindow::Rotate(float dx, float dy, float dz, int ms) {
  // Only a time of exactly 0 sets the angles at once and ends a running rotation; a negative time
  // still adds a rotate action.
  if (ms == 0) {
    ClearSlot(ACTION_ROTATE);
    SetAngles(dx, dy, dz);
  } else {
    // The timed rotation starts from angles in [0, 360): 370 becomes 10 and -90 becomes 270.
    SetAngles(NormalizeAngle(m_angleX), NormalizeAngle(m_angleY), NormalizeAngle(m_angleZ));
    AddAction(boost::make_shared<CWindowActionRotate>(this, dx, dy, dz, ms));
  }
  // A window is never waved and rotated at once.
  ClearSlot(ACTION_CUSTOM_DRAW_SLOT);
}

void CTaskVelWindow::Shake(int ampX, int ampY, float vx, float vy, int ms) {
  // Shake and Scroll have no immediate form: every call adds an action whatever its time.
  AddAction(boost::make_shared<CWindowActionShake>(this, ampX, ampY, vx, vy, ms));
}

void CTaskVelWindow::StopShake() { ClearSlot(ACTION_SHAKE); }

void CTaskVelWindow::Scroll(float vx, float vy, float fx, float fy, int ms) {
  AddAction(boost::make_shared<CWindowActionScroll>(this, vx, vy, fx, fy, ms));
}

void CTaskVelWindow::MoveSource(int x, int y, int w, int h, int ms) {
  if (ms <= 0) {
    // Offset and size are set at once, with the offset brought into the image by SetSourceOffset.
    SetSourceOffset(x, y);
    SetSourceSize(w, h);
    return;
  }
  AddAction(boost::make_shared<CWindowActionSrcMove>(this, x, y, w, h, ms));
}

void CTaskVelWindow::SetZ(int z, int ms) {
  if (ms <= 0) {
    // The text task takes the new z with the window.
    SetZNow(z);
    return;
  }
  AddAction(boost::make_shared<CWindowActionZMove>(this, z, ms));
}
