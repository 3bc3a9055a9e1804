// The window operations of the effect actions and videos. Those whose actions (effects other
// than the video, frame animations) are not part of the program yet log once per window that
// they are not available, and act only where the plain part of the operation needs no action.
#include "game/SubSystem/map/ADraw.h"
#include "game/SubSystem/script/TaskVelWindow.h"
#include "game/SubSystem/script/WindowActionVideo.h"

#include <boost/make_shared.hpp>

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

// --- video ---------------------------------------------------------------------------------------
// The video operations work on slot 8's occupant; a video queued behind it waits its turn.

namespace {
CWindowActionVideo* VideoOf(const boost::shared_ptr<IWindowAction>& slot) {
  return slot ? static_cast<CWindowActionVideo*>(slot.get()) : nullptr;
}
}  // namespace

void CTaskVelWindow::PlayVideo(const std::string& file, int startMs, bool loop, int loopStartMs) {
  auto action = boost::make_shared<CWindowActionVideo>(this);
  action->Open(file, startMs, loop, loopStartMs);
  AddAction(action);
}

void CTaskVelWindow::SetVideoParams(int volume, int balance, int rate) {
  if (CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO))) video->SetParams(volume, balance, rate);
}

void CTaskVelWindow::StopVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  if (video == nullptr) return;
  if (Qor::ID3DVideoTexture* texture = video->GetVideo()) texture->Stop();
  ClearSlot(ACTION_VIDEO);
}

void CTaskVelWindow::PauseVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  if (Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr) texture->Pause();
}

void CTaskVelWindow::ResumeVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr;
  if (texture == nullptr) return;
  const Qor::VideoState state = texture->GetState();
  if (state == Qor::VIDEO_PAUSED || state == Qor::VIDEO_STOPPED) texture->Play();
}

int CTaskVelWindow::GetVideoPosition() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr;
  if (texture == nullptr || texture->GetTexture() == nullptr) return -1;
  return static_cast<int>(texture->GetPosition());
}

void CTaskVelWindow::SeekFrame(int, int) {}

int CTaskVelWindow::GetFrameColumn() const { return -1; }

int CTaskVelWindow::GetFrameRow() const { return -1; }

void CTaskVelWindow::SetFrameWait(int) {}

int CTaskVelWindow::GetFrameWait() const { return -1; }
