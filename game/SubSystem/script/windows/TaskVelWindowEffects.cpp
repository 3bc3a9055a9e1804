// The window operations of the effect actions (wave, flash, show and hide transitions, mosaic,
// spiral, after-image), of videos, and of frame animations.
#include <boost/make_shared.hpp>

#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/windows/WindowActionAfterImage.h"
#include "game/SubSystem/script/windows/WindowActionChange.h"
#include "game/SubSystem/script/windows/WindowActionFlash.h"
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"
#include "game/SubSystem/script/windows/WindowActionShader.h"
#include "game/SubSystem/script/windows/WindowActionVideo.h"
#include "game/SubSystem/script/windows/WindowActionWave.h"


void CTaskVelWindow::Wave(float amplitude, float step, float speed) {
  // An amplitude of 0 or less empties the custom-drawing slot whatever occupies it, not only a
  // wave, and adds nothing.
  if (amplitude <= 0.0f) {
    ClearSlot(ACTION_CUSTOM_DRAW_SLOT);
    return;
  }
  // A running wave takes the new values and keeps its phase.
  auto* wave = dynamic_cast<CWindowActionWave*>(m_slots[ACTION_CUSTOM_DRAW_SLOT].get());
  if (wave != nullptr) {
    wave->Set(amplitude, step, speed);
  } else {
    // The new wave goes through AddAction, which puts a custom-drawing action in its slot; a
    // finite occupant there gets the wave queued behind its chain rather than replaced.
    AddAction(boost::make_shared<CWindowActionWave>(this, amplitude, step, speed));
  }
  // A window is never waved and rotated at once.
  ClearSlot(ACTION_ROTATE);
}

void CTaskVelWindow::Flash(int kind, int ms, int strength, uint32_t color, bool back) {
  // A flash of no time only sets the drawer's overlay strength.
  if (ms <= 0) {
    // Only the low 8 bits of the strength are kept, so 300 becomes 44; without a drawer the call
    // does nothing.
    if (m_drawer) m_drawer->flashStrength = static_cast<uint8_t>(strength);
    return;
  }
  auto flash = boost::make_shared<CWindowActionFlash>(this);
  // The flash is given the drawer's current overlay strength (0 when there is no drawer) together
  // with the target strength.
  flash->Start(kind, ms, m_drawer ? m_drawer->flashStrength : 0, strength, color, back);
  AddAction(flash);
}

void CTaskVelWindow::ShowChange(int kind, int p1, int p2, int ms) {
  // Show and hide build the same action and differ only in the last flag, true for showing.
  AddAction(boost::make_shared<CWindowActionChange>(this, kind, ms, p1, p2, true));
}

void CTaskVelWindow::HideChange(int kind, int p1, int p2, int ms) {
  AddAction(boost::make_shared<CWindowActionChange>(this, kind, ms, p1, p2, false));
}

void CTaskVelWindow::Mozaic(int from, int to, int ms) {
  // A window without a drawer gets no mosaic and the call does nothing.
  if (m_drawer) AddAction(boost::make_shared<CWindowActionMozaic>(this, from, to, ms));
}

void CTaskVelWindow::Spiral(int dx, int dy, float from, float to, int ms) {
  if (!m_drawer) return;
  // The centre of the source rectangle (halves toward zero) moved by (dx, dy), in texels.
  const int32_t centerX = ScriptTime::WrapAdd(ScriptTime::WrapAdd(m_sourceX, m_sourceW / 2), dx);
  // For example sourceX 10, sourceW 101 and dx 4 give 10 + 50 + 4 = 64; a sourceW of -5 halves to
  // -2.
  const int32_t centerY = ScriptTime::WrapAdd(ScriptTime::WrapAdd(m_sourceY, m_sourceH / 2), dy);
  AddAction(boost::make_shared<CWindowActionSpiral>(this, centerX, centerY, from, to, ms));
}

void CTaskVelWindow::AfterImage(int interval, int alpha, int ms, int blend, int flash, uint32_t color) {
  // The fade step is worked out even when the action is not added.
  const float fade = CWindowActionAfterImage::FadeStep(alpha, ms);
  // An interval or alpha of 0 or less clears the after-image slot, so later draws neither record
  // nor draw a trail.
  if (interval > 0 && alpha > 0) {
    AddAction(boost::make_shared<CWindowActionAfterImage>(this, interval, alpha, blend, flash, color, fade));
  } else {
    ClearSlot(ACTION_AFTER_IMAGE);
  }
}

// --- video ---------------------------------------------------------------------------------------
// The video operations work on slot 8's occupant; a video queued behind it waits its turn.

namespace {
CWindowActionVideo* VideoOf(const boost::shared_ptr<IWindowAction>& slot) {
  // The occupant is cast to a video action without a type check; an empty slot gives null.
  return slot ? static_cast<CWindowActionVideo*>(slot.get()) : nullptr;
}
}  // namespace

void CTaskVelWindow::PlayVideo(const std::string& file, int startMs, bool loop, int loopStartMs) {
  auto action = boost::make_shared<CWindowActionVideo>(this);
  action->Open(file, startMs, loop, loopStartMs);
  AddAction(action);
}

void CTaskVelWindow::SetVideoParams(int volume, int balance, int rate) {
  // Without a video in the slot the parameters are dropped.
  if (CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO))) video->SetParams(volume, balance, rate);
}

void CTaskVelWindow::StopVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  if (video == nullptr) return;
  // The texture is stopped before the slot is emptied; an occupant with no texture is still
  // cleared.
  if (Qor::ID3DVideoTexture* texture = video->GetVideo()) texture->Stop();
  ClearSlot(ACTION_VIDEO);
}

void CTaskVelWindow::PauseVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  // Pauses only when the slot holds a video with a texture.
  if (Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr) texture->Pause();
}

void CTaskVelWindow::ResumeVideo() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr;
  if (texture == nullptr) return;
  const Qor::VideoState state = texture->GetState();
  // Only a paused or stopped video is played again; a video in any other state is left as it is.
  if (state == Qor::VIDEO_PAUSED || state == Qor::VIDEO_STOPPED) texture->Play();
}

int CTaskVelWindow::GetVideoPosition() {
  CWindowActionVideo* video = VideoOf(GetSlot(ACTION_VIDEO));
  Qor::ID3DVideoTexture* texture = video != nullptr ? video->GetVideo() : nullptr;
  // -1 when there is no video, no video texture or no picture texture; otherwise the position is
  // truncated to int.
  if (texture == nullptr || texture->GetTexture() == nullptr) return -1;
  return static_cast<int>(texture->GetPosition());
}

// --- frame animation (the occupant of slot 10) -------------------------------------------------

namespace {
// Slot 10 holds only frame animations.
CWindowActionFrameAnim* FrameAnimationOf(const CTaskVelWindow& window) {
  // Null when the slot is empty, which every caller below treats as no frame animation.
  return static_cast<CWindowActionFrameAnim*>(window.GetSlot(ACTION_FRAME_ANIM).get());
}
}  // namespace

void CTaskVelWindow::SeekFrame(int column, int row) {
  // Without a frame animation the seek is dropped.
  if (CWindowActionFrameAnim* anim = FrameAnimationOf(*this)) anim->Seek(column, row);
}

int CTaskVelWindow::GetFrameColumn() const {
  const CWindowActionFrameAnim* anim = FrameAnimationOf(*this);
  // -1 stands for no frame animation, here and in the row and wait getters.
  return anim != nullptr ? anim->GetColumn() : -1;
}

int CTaskVelWindow::GetFrameRow() const {
  const CWindowActionFrameAnim* anim = FrameAnimationOf(*this);
  return anim != nullptr ? anim->GetRow() : -1;
}

void CTaskVelWindow::SetFrameWait(int frames) {
  if (CWindowActionFrameAnim* anim = FrameAnimationOf(*this)) anim->SetWait(frames);
}

int CTaskVelWindow::GetFrameWait() const {
  const CWindowActionFrameAnim* anim = FrameAnimationOf(*this);
  return anim != nullptr ? anim->GetWait() : -1;
}
