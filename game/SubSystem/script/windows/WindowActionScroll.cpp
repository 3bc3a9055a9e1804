/*
 * Scrolls a window's source rectangle over its repeating image. Each frame adds a constant speed
 * and, when the map queries installed through SetMapQueries answer, a share of the player's
 * movement since the last frame. The position is then wrapped into the image size. The last player
 * position is kept in the action and saved, so a restored scroll measures its next step from where
 * the player was.
 */
#include "game/SubSystem/script/windows/WindowActionScroll.h"

#include <cmath>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/MapQueries.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// Saves older than this end the record after the frame count.
constexpr uint32_t kPlayerFollowVersion = 11;

// Function pointers installed by SetMapQueries; a missing pointer makes the query report failure.
MapQueries g_mapQueries;

bool PlayerPosition(float& x, float& y) {
  return g_mapQueries.playerPosition != nullptr && g_mapQueries.playerPosition(x, y);
}

bool MapPixelSize(float& width, float& height) {
  return g_mapQueries.mapPixelSize != nullptr && g_mapQueries.mapPixelSize(width, height);
}

// The player's step on one axis, the short way round a map of the given size in pixels.
float ShortStep(float now, float last, float size) {
  // Example: map width 1000, last 990, now 10: the plain step of −980 is replaced by 10 + 1000 −
  // 990 = 20.
  float d = now - last;
  if (std::fabs(d) > std::fabs(now + size - last)) d = now + size - last;
  if (std::fabs(d) > std::fabs(now - size - last)) d = now - size - last;
  return d;
}

}  // namespace

void SetMapQueries(const MapQueries& queries) { g_mapQueries = queries; }

float CWindowActionScroll::Wrap(float position, float size) {
  if (!(size > 0.0f) || !std::isfinite(position) || !std::isfinite(size)) return position;
  // With size 100: 250 gives 50; 200 gives 100, because a fmod result of 0 is raised back to the
  // size; −30 gives 70.
  if (position > size) {
    position = std::fmod(position, size);
    if (position == 0.0f) position = size;
  } else if (position < 0.0f) {
    position = std::fmod(position, size);
    if (position < 0.0f) position += size;
  }
  return position;
}

CWindowActionScroll::CWindowActionScroll(CTaskVelWindow* owner, float vx, float vy, float fx, float fy, int32_t ms)
    : IWindowAction(owner),
      m_x(static_cast<float>(owner->GetSourceX())),
      m_y(static_cast<float>(owner->GetSourceY())),
      m_imageWidth(static_cast<float>(owner->GetImageWidth())),
      m_imageHeight(static_cast<float>(owner->GetImageHeight())),
      m_vx(vx),
      m_vy(vy),
      m_fx(fx),
      m_fy(fy) {
  // A positive time runs for at least one frame; 0 or less gives −1, which IsEndless reports.
  if (ms > 0) {
    m_frames = ScriptTime::MsToFrames(ms);
    if (m_frames == 0) m_frames = 1;
  } else {
    m_frames = -1;
  }
  float x = 0.0f;
  float y = 0.0f;
  // Without a player position now, the last position stays 0, and the first answered query
  // measures its step from there.
  if (PlayerPosition(x, y)) {
    m_lastX = x;
    m_lastY = y;
  }
}

bool CWindowActionScroll::Update() {
  m_x += m_vx;
  m_y += m_vy;
  float px = 0.0f;
  float py = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  // Both queries must answer. When they don't, the last position is not updated, so the next
  // answered frame counts the whole movement since then.
  if (MapPixelSize(width, height) && PlayerPosition(px, py)) {
    m_x += m_fx * ShortStep(px, m_lastX, width);
    m_y += m_fy * ShortStep(py, m_lastY, height);
    m_lastX = px;
    m_lastY = py;
  }
  m_x = Wrap(m_x, m_imageWidth);
  m_y = Wrap(m_y, m_imageHeight);
  bool finished = false;
  // The last frame still shows the stepped position; nothing snaps to a target.
  if (m_frames > 0) {
    --m_frames;
    finished = m_frames == 0;
  }
  m_owner->SetSourceOffset(ScriptTime::TruncToInt(m_x), ScriptTime::TruncToInt(m_y));
  return !finished;
}

void CWindowActionScroll::Load(Qor::CSaveStream& stream) {
  const uint32_t version = CScriptManager::LoadedSaveVersion();
  stream.ReadFloat(m_x);
  stream.ReadFloat(m_y);
  stream.ReadFloat(m_imageWidth);
  stream.ReadFloat(m_imageHeight);
  stream.ReadFloat(m_vx);
  stream.ReadFloat(m_vy);
  stream.ReadInt(m_frames);
  // Older saves lack the follow shares and the last position, which keep their initial values (0
  // on a freshly made action).
  if (version < kPlayerFollowVersion) return;
  stream.ReadFloat(m_fx);
  stream.ReadFloat(m_fy);
  stream.ReadFloat(m_lastX);
  stream.ReadFloat(m_lastY);
}

void CWindowActionScroll::Save(Qor::CSaveStream& stream) const {
  stream.WriteFloat(m_x);
  stream.WriteFloat(m_y);
  stream.WriteFloat(m_imageWidth);
  stream.WriteFloat(m_imageHeight);
  stream.WriteFloat(m_vx);
  stream.WriteFloat(m_vy);
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_fx);
  stream.WriteFloat(m_fy);
  stream.WriteFloat(m_lastX);
  stream.WriteFloat(m_lastY);
}
