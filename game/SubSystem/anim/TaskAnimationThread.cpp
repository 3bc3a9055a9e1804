// A cell thread of an animation: one textured quad per frame from an image or a video, placed
// about the window image's anchor point, optionally turned towards an aim point.
#include <cmath>

#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/VideoLoader.h"
#include "game/Drawing/GDraw.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/Operator.h"
#include "game/SubSystem/anim/TaskAnimation.h"

namespace {

// Integer division truncates toward zero, so a corner sum of -6 gives -1, not -2.
int32_t Quarter(int64_t sum) { return static_cast<int32_t>(sum / 4); }

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

// A source of 0 or more is an image number in the file. A negative source picks a video name, so
// the drawer starts with no texture and Draw gives it the video's frames. The priority is set at
// once from frame 0's cell.
CTaskThread::CTaskThread(boost::shared_ptr<const CAnimationFile> file, int index)
    : CTaskAnimTrack(0, std::move(file)), m_index(index), m_source(m_file->GetThreadSource(index)) {
  Qor::QorPtr<Qor::ID3DTexture> texture;
  if (m_source >= 0) {
    texture = m_file->GetImage(m_source);
  } else {
    // -1 picks name 0 and -2 picks name 1; an index past the list throws from at.
    const std::string& name = m_file->GetVideoNames().at(static_cast<size_t>(-(m_source + 1)));
    m_video = std::make_unique<Qor::CVideoLoader>();
    // Names are taken under the game folder; the file layer refuses one that leaves it.
    if (!m_video->Open(Qor::MakePath(Qor::FolderKind::Root, name), true, 0) || m_video->GetVideoTexture() == nullptr) {
      Qor::DebugPrintf("Animation video %s cannot be played: its cells draw nothing\n", name.c_str());
      m_video.reset();
    }
  }
  m_cellDrawer = std::make_unique<Qor::CGDraw>(1, texture);
  SetPriority(DepthPriority());
}

CTaskThread::~CTaskThread() = default;

// A cell of depth 5 gives 10005; a frame without a cell gives 10000.
int CTaskThread::DepthPriority() const {
  const CAnimationFile::CellPtr& cell = m_file->GetCell(m_index, m_frame);
  return cell ? kBasePriority + cell->depth : kBasePriority;
}

// Leaves the video stopped at its start. Draw plays it again while the thread is still playing.
void CTaskThread::OnRewind() {
  if (!m_video) return;
  Qor::ID3DVideoTexture* video = m_video->GetVideoTexture();
  video->Stop();
  video->SetPosition(0);
}

void CTaskThread::Update() {
  if (!m_playing) return;
  // At this rewind Advance has already stopped a thread that does not loop. Hiding it as well
  // keeps Draw from showing frame 0 again.
  if (Advance() && !m_loop) m_visible = false;
  SetPriority(DepthPriority());
}

bool CTaskThread::MakeQuad(Qor::SpriteQuad& q) const {
  const CAnimationFile::CellPtr& cell = m_file->GetCell(m_index, m_frame);
  if (!cell) return false;
  const Qor::POINT point = m_anchor.GetPoint(cell->anchorPosition);
  // The offset is anchorPercent per cent of the anchor point: 50 with a point at (320, 240) moves
  // every corner by (160, 120).
  const int64_t dx = int64_t {cell->anchorPercent} * point.x / 100;
  const int64_t dy = int64_t {cell->anchorPercent} * point.y / 100;
  q = cell->quad;
  // A window placed far off the screen wraps the corners as the window's own positions wrap.
  for (int c = 0; c < 4; ++c) {
    q.x[c] = static_cast<int32_t>(static_cast<uint32_t>(q.x[c] + dx));
    q.y[c] = static_cast<int32_t>(static_cast<uint32_t>(q.y[c] + dy));
  }
  // A video cell drops its stored texture coordinates and spans the whole current video texture,
  // or 0 by 0 while no texture exists.
  if (m_source < 0 && m_video) {
    Qor::ID3DTexture* texture = m_video->GetVideoTexture()->GetTexture();
    const int32_t w = texture != nullptr ? static_cast<int32_t>(texture->GetWidth()) : 0;
    const int32_t h = texture != nullptr ? static_cast<int32_t>(texture->GetHeight()) : 0;
    q.u[0] = q.u[2] = w;
    q.u[1] = q.u[3] = 0;
    q.v[2] = q.v[3] = h;
    q.v[0] = q.v[1] = 0;
  }
  if (cell->aimPercent != 0) {
    const int32_t cx = Quarter(int64_t {q.x[0]} + q.x[1] + q.x[2] + q.x[3]);
    const int32_t cy = Quarter(int64_t {q.y[0]} + q.y[1] + q.y[2] + q.y[3]);
    const Qor::POINT centre = m_anchor.GetCentre();
    int64_t aimX = centre.x;
    int64_t aimY = centre.y;
    // The aim defaults to the anchor centre. A full target record scales it by placePercent and
    // adds the target position, so a placePercent of 0 aims straight at the target's x and y.
    if (m_file->GetTargetKind(m_frame) == CAnimationFile::kTargetFull) {
      if (CAnimationFile::TargetPtr target = m_file->GetTarget(m_frame)) {
        aimX = target->placePercent * aimX / 100 + target->x;
        aimY = target->placePercent * aimY / 100 + target->y;
      }
    }
    const double a = std::atan2(static_cast<double>(aimY - cy), static_cast<double>(aimX - cx)) * kDegreesPerRadian;
    // From the quad's centre, aiming right (0) turns by -90, aiming left (180) by 90, an angle of
    // -90 by 0 and an angle of 90 by -180.
    const double turn = a > 90.0 ? 270.0 - a : -a - 90.0;
    Qor::COperator op;
    // aimPercent scales the turn about the quad's centre: 50 with a turn of -90 rotates by -45.
    op.SetRotation(static_cast<float>(cell->aimPercent * turn * 0.01), cx, cy);
    op.Transform(q, q);
  }
  for (int c = 0; c < 4; ++c) {
    q.color[c] = Qor::MulColor(q.color[c], m_threadColor);
    q.w[c] = 1.0f;
  }
  return true;
}

void CTaskThread::Draw() {
  if (!m_visible) return;
  const CAnimationFile::CellPtr& cell = m_file->GetCell(m_index, m_frame);
  if (!cell) return;
  Qor::ID3DVideoTexture* video = nullptr;
  if (m_source < 0) {
    // A video that could not be opened, or has no frame yet, draws nothing.
    if (!m_video) return;
    video = m_video->GetVideoTexture();
    // With no video frame yet, a stopped or paused video is set playing and nothing is drawn this
    // time.
    Qor::ID3DTexture* texture = video->GetTexture();
    if (texture == nullptr) {
      if (m_playing && (video->GetState() == Qor::VIDEO_STOPPED || video->GetState() == Qor::VIDEO_PAUSED)) {
        video->Play();
      }
      return;
    }
    // The video can hand out a different texture object between frames, so the drawer follows it
    // by pointer.
    if (m_cellDrawer->GetTexture().Get() != texture) {
      Qor::QorPtr<Qor::ID3DTexture> frame;
      frame = texture;
      m_cellDrawer->SetTexture(frame);
    }
  }
  m_cellDrawer->SetBlendMode(cell->colorOp, true, cell->blendType);
  Qor::SpriteQuad q;
  MakeQuad(q);
  m_cellDrawer->DrawQuad(&q);
  // A video stopped by a rewind restarts here, after this frame's quad is queued, and only while
  // the thread plays.
  if (video != nullptr && m_playing &&
      (video->GetState() == Qor::VIDEO_STOPPED || video->GetState() == Qor::VIDEO_PAUSED)) {
    video->Play();
  }
  m_cellDrawer->Flush();
}
