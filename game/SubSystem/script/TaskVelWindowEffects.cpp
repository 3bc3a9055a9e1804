// The window operations whose actions (effects, videos, frame animations) are not part of the
// program yet: each logs once per window that it is not available, and acts only where the
// plain part of the operation needs no action.
#include "game/SubSystem/map/ADraw.h"
#include "game/SubSystem/script/TaskVelWindow.h"

namespace {
// Report codes of the operations that are not actions of their own.
constexpr int kReportVideo = 61;
}  // namespace

void CTaskVelWindow::Wave(float, float, float) { ReportUnavailable(ACTION_WAVE, "the wave"); }

void CTaskVelWindow::Flash(int, int ms, int strength, uint32_t, bool) {
  // A flash of no time only sets the drawer's overlay strength.
  if (ms <= 0) {
    if (m_drawer) m_drawer->flashStrength = static_cast<uint8_t>(strength);
    return;
  }
  ReportUnavailable(ACTION_FLASH, "the flash");
}

// Without the transition the window is shown or hidden at once, so that the game goes on.
void CTaskVelWindow::ShowChange(int, int, int, int) {
  ReportUnavailable(ACTION_CHANGE, "the show and hide transition");
  SetVisible(true);
}

void CTaskVelWindow::HideChange(int, int, int, int) {
  ReportUnavailable(ACTION_CHANGE, "the show and hide transition");
  SetVisible(false);
}

void CTaskVelWindow::Mozaic(int, int, int) {
  if (m_drawer) ReportUnavailable(ACTION_MOZAIC, "the mosaic");
}

void CTaskVelWindow::Spiral(int, int, float, float, int) {
  if (m_drawer) ReportUnavailable(ACTION_SPIRAL, "the spiral");
}

void CTaskVelWindow::AfterImage(int interval, int alpha, int, int, int, uint32_t) {
  if (interval > 0 && alpha > 0) {
    ReportUnavailable(ACTION_AFTER_IMAGE, "the after-image");
  } else {
    ClearSlot(ACTION_AFTER_IMAGE);
  }
}

void CTaskVelWindow::PlayVideo(const std::string&, int, bool, int) { ReportUnavailable(kReportVideo, "video"); }

void CTaskVelWindow::SetVideoParams(int, int, int) {}

void CTaskVelWindow::StopVideo() { ClearSlot(ACTION_VIDEO); }

void CTaskVelWindow::PauseVideo() {}

void CTaskVelWindow::ResumeVideo() {}

int CTaskVelWindow::GetVideoPosition() { return -1; }

void CTaskVelWindow::SeekFrame(int, int) {}

int CTaskVelWindow::GetFrameColumn() const { return -1; }

int CTaskVelWindow::GetFrameRow() const { return -1; }

void CTaskVelWindow::SetFrameWait(int) {}

int CTaskVelWindow::GetFrameWait() const { return -1; }
