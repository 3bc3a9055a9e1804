/*
 * Plays an animation file through sub-tasks that share it. CTaskAnimation loads a numbered .amb
 * file and creates one task per thread and per sound track, plus the target and back tracks the
 * file has. It hands them the window drawer, starts them, and ends itself (unless kept) once no
 * thread, sound or target task is playing. CTaskAnimTrack holds each track's frame counter.
 * CAnimAnchor works out positions from the drawer's last rectangle, CTaskTarget sets the drawer's
 * mode and requests frame by frame, and CTaskBack draws a coloured quad on some frames.
 */
#include "game/SubSystem/anim/TaskAnimation.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>

#include "game/Core/File.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SoundLoader.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/Operator.h"
#include "game/Core/TaskOwner.h"

namespace {

constexpr int32_t kScreenCentreX = 320;
constexpr int32_t kScreenCentreY = 240;
constexpr uint32_t kBackZ = 32767;

int32_t Half(int64_t sum) { return static_cast<int32_t>(sum / 2); }

}  // namespace

// --- the track tasks' common part -----------------------------------------------------------

CTaskAnimTrack::CTaskAnimTrack(int priority, boost::shared_ptr<const CAnimationFile> file)
    : Qor::CTask(priority), m_file(std::move(file)), m_frameCount(m_file ? m_file->GetFrameCount() : 0) {}

bool CTaskAnimTrack::Advance() {
  // With 3 frames the counter runs 0, 1, 2, then wraps to 0 and returns true; a file without
  // frames wraps on every call.
  if (m_frame < m_frameCount - 1) {
    ++m_frame;
    return false;
  }
  m_frame = 0;
  OnRewind();
  // A looping track keeps playing after the wrap; otherwise it stops at frame 0.
  if (!m_loop) m_playing = false;
  return true;
}

// --- anchor ----------------------------------------------------------------------------------

void CAnimAnchor::SetDrawer(const boost::shared_ptr<CADraw>& drawer) {
  m_drawer = drawer;
  // Mode 1 means a drawer is set; in mode 0 every query below answers zeros.
  m_mode = drawer ? 1 : 0;
}

Qor::RECT CAnimAnchor::GetRect() const {
  if (m_mode == 0 || !m_drawer) return Qor::RECT {};
  return m_drawer->GetLastRect();
}

Qor::POINT CAnimAnchor::GetCentre() const {
  const Qor::RECT r = GetRect();
  // The sums are taken in 64 bits; (0, 0, 641, 480) gives (320, 240), and halves truncate toward
  // zero.
  return Qor::POINT {Half(int64_t {r.left} + r.right), Half(int64_t {r.top} + r.bottom)};
}

Qor::POINT CAnimAnchor::GetPoint(uint8_t code) const {
  if (m_mode == 0) return Qor::POINT {};
  // A cell with a code outside the keypad is placed about the screen's centre.
  if (code < 1 || code > 9) return Qor::POINT {kScreenCentreX, kScreenCentreY};
  return Qor::KeypadPoint(GetRect(), code);
}

int32_t CAnimAnchor::GetPanX(const CAnimationFile& file, int frame) const {
  if (m_mode == 0) return 0;
  int64_t x = GetCentre().x;
  if (file.GetTargetKind(frame) == CAnimationFile::kTargetFull) {
    // Example: centre 400, placePercent 50 and x 20 give 400 x 50 / 100 + 20 = 220.
    if (CAnimationFile::TargetPtr target = file.GetTarget(frame)) x = target->placePercent * x / 100 + target->x;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

// --- target ----------------------------------------------------------------------------------

CTaskTarget::CTaskTarget(boost::shared_ptr<const CAnimationFile> file)
    : CTaskAnimTrack(0, std::move(file)), m_kinds(m_file->GetTargetKinds()) {}

void CTaskTarget::Update() {
  if (!m_hasDrawer || !m_playing) return;
  // A wrap of a non-looping target hides it; a looping target stays visible.
  if (Advance() && !m_loop) m_visible = false;
}

void CTaskTarget::Draw() {
  if (!m_visible || !m_drawer) return;
  // Requests that no window draw flushed (a hidden window draws nothing) belong to an earlier
  // frame: they are forgotten rather than piled up frame after frame.
  m_drawer->BeginTargetFrame();
  // A frame past the kinds list counts as kind 0.
  const uint8_t kind = m_frame < static_cast<int>(m_kinds.size()) ? m_kinds[static_cast<size_t>(m_frame)] : 0;
  const uint8_t mode = m_drawer->GetMode();
  // A drawer in MODE_PASS keeps its mode on a keep frame. Otherwise it collects when both its mode
  // and the kind are non-zero, and hides in every other case.
  if (!(mode == CADraw::MODE_PASS && kind == CAnimationFile::kTargetKeep)) {
    m_drawer->SetMode(mode != 0 && kind != 0 ? CADraw::MODE_COLLECT : CADraw::MODE_HIDE);
  }
  // Only full and copy frames add the frame's target record as a request.
  if (kind == CAnimationFile::kTargetFull || kind == CAnimationFile::kTargetCopy) {
    if (CAnimationFile::TargetPtr record = m_file->GetTarget(m_frame)) m_drawer->AddRequest(*record);
  }
}

// --- back ------------------------------------------------------------------------------------

CTaskBack::CTaskBack(boost::shared_ptr<const CAnimationFile> file)
    : CTaskAnimTrack(-1, std::move(file)), m_kinds(m_file->GetBackKinds()) {
  Qor::QorPtr<Qor::ID3DTexture> white;
  // Without a texture loader the drawer gets no texture.
  if (Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton()) white = loader->CreateColorTexture(0xFFFFFFFFu);
  m_drawer = std::make_unique<Qor::CGDraw>(1, white);
}

CTaskBack::~CTaskBack() = default;

void CTaskBack::Update() {
  if (m_playing) Advance();
}

void CTaskBack::Draw() {
  const uint8_t kind = m_frame < static_cast<int>(m_kinds.size()) ? m_kinds[static_cast<size_t>(m_frame)] : 0;
  // Only back kinds 2 and 3 draw; on other frames the back track shows nothing.
  if (kind != 2 && kind != 3) return;
  const CAnimationFile::BackPtr& back = m_file->GetBack(m_frame);
  if (!back) return;
  // The record supplies the blend type and the quad colour.
  m_drawer->SetBlendMode(Qor::COLOR_OP_DIFFUSE, true, back->blendType);
  m_drawer->Draw(&m_source, &m_destination, kBackZ, back->color);
  m_drawer->Flush();
}

// --- the animation ---------------------------------------------------------------------------

CTaskAnimation::CTaskAnimation() : Qor::CTask(kPriority) {}

CTaskAnimation::~CTaskAnimation() {
  // The sub-tasks are ended before the shared file is released.
  EndSubTasks();
  m_file.reset();
}

std::string CTaskAnimation::FileName(int number) {
  char name[32];
  // Zero-padded to five digits: 42 gives "00042.amb", and zero or a negative number gives
  // "00000.amb".
  std::snprintf(name, sizeof name, "%05d.amb", number > 0 ? number : 0);
  return name;
}

bool CTaskAnimation::Load(int number) { return LoadFile(FileName(number)); }

bool CTaskAnimation::LoadFile(const std::string& name) {
  // The old sub-tasks go first. A new file object replaces the old one even when loading fails,
  // which leaves no sub-tasks.
  EndSubTasks();
  m_file = boost::make_shared<CAnimationFile>();
  // The name is stored before loading, so messages can name the file.
  m_name = name;
  if (!m_file->Load(name)) return false;
  MakeSubTasks();
  return true;
}

void CTaskAnimation::MakeSubTasks() {
  m_frameCount = m_file->GetFrameCount();
  m_threadCount = m_file->GetThreadCount();
  m_soundTrackCount = m_file->GetSoundTrackCount();
  m_hasTarget = m_file->HasTarget();
  m_hasBack = m_file->HasBack();
  for (int t = 0; t < m_threadCount; ++t) m_threads.push_back(NewTask<CTaskThread>(m_file, t));
  for (int s = 0; s < m_soundTrackCount; ++s) {
    const std::string& sound = m_file->GetSoundName(s);
    Qor::QorPtr<Qor::IDSSoundBuffer> buffer;
    if (!sound.empty()) {
      // Names are taken under the game folder; the file layer refuses one that leaves it.
      const std::string path = Qor::MakePath(Qor::FolderKind::Root, sound);
      buffer.Adopt(Qor::CSoundLoader::LoadSound(path));
      // The two messages tell a missing file apart from one the sound module gave no buffer for.
      if (!buffer && !Qor::CFile::Exists(path)) {
        Qor::DebugPrintf("Animation %s: the sound %s cannot be read\n", m_name.c_str(), sound.c_str());
      } else if (!buffer) {
        Qor::DebugPrintf("Animation %s: the sound module gives no sound-effect buffer for %s\n", m_name.c_str(),
                         sound.c_str());
      }
    }
    // Every track gets a task, with an empty buffer when its sound was not loaded, so task s
    // matches track s.
    m_sounds.push_back(NewTask<CTaskSound>(m_file, s, buffer));
  }
  if (m_hasTarget) m_target = NewTask<CTaskTarget>(m_file);
  if (m_hasBack) m_back = NewTask<CTaskBack>(m_file);
}

void CTaskAnimation::SetDrawer(const boost::shared_ptr<CADraw>& drawer) {
  for (const auto& thread : m_threads) thread->SetDrawer(drawer);
  for (const auto& sound : m_sounds) sound->SetDrawer(drawer);
  // The back task is not given the window drawer; it draws with its own.
  if (m_target) m_target->SetDrawer(drawer);
}

void CTaskAnimation::Start(bool loop, bool keep) {
  m_loop = loop;
  m_keep = keep;
  m_running = true;
  for (const auto& thread : m_threads) thread->Start(loop);
  for (const auto& sound : m_sounds) {
    sound->Start(loop);
    // Sound tasks also get their volume reset on each start.
    sound->ResetVolume();
  }
  if (m_target) m_target->Start(loop);
  if (m_back) m_back->Start(loop);
}

void CTaskAnimation::EndSubTasks() {
  for (const auto& thread : m_threads) thread->End();
  for (const auto& sound : m_sounds) sound->End();
  if (m_target) m_target->End();
  if (m_back) m_back->End();
  m_threads.clear();
  m_sounds.clear();
  m_target.reset();
  m_back.reset();
  // The counts and flags are cleared along with the tasks; m_frameCount keeps its value.
  m_threadCount = 0;
  m_soundTrackCount = 0;
  m_hasTarget = false;
  m_hasBack = false;
}

void CTaskAnimation::Update() {
  if (!m_running) return;
  for (const auto& thread : m_threads) {
    // Any thread, sound or target still playing keeps the animation running; the back track is not
    // waited for.
    if (thread->IsPlaying()) return;
  }
  for (const auto& sound : m_sounds) {
    if (sound->IsPlaying()) return;
  }
  if (m_target && m_target->IsPlaying()) return;
  // m_running stays false, so later updates return at once until Start is called again.
  m_running = false;
  // With keep set, the task is not ended.
  if (!m_keep) End();
}
