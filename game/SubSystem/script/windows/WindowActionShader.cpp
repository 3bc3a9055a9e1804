/*
 * Runs a mosaic or spiral shader value from a start to a target over a number of frames. Each
 * action finds or installs its shader on the window's drawer through AttachTo and computes a
 * per-frame step. The mosaic computes its step at construction when the start is given; otherwise
 * the step comes on the first Update, from the shader's current value. StepRun then moves the
 * value each frame and snaps it to the target when the count ends. Load reattaches the shader and
 * seeds a newly made one with the saved value.
 */
#include "game/SubSystem/script/windows/WindowActionShader.h"

#include <boost/make_shared.hpp>
#include <cstdlib>

#include "game/Core/SaveStream.h"
#include "game/Drawing/Shader.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"

namespace {

// |ms| x 60 x 0.001 in single precision (the most negative time has a magnitude too).
float FrameTimeOfMagnitude(int32_t ms) {
  // The time is widened to 64 bits before llabs, so INT32_MIN also has a magnitude; 500 ms gives
  // 30.
  return static_cast<float>(static_cast<double>(std::llabs(int64_t {ms})) * 60.0 * 0.001);
}

// (target - current) / divisor, 0 for a divisor of 0 (no frames: the target is set at once).
float StepOver(float target, float current, float divisor) {
  return divisor != 0.0f ? (target - current) / divisor : 0.0f;
}

// One frame of a shader run: the frame count goes down; at 0 the value becomes the target and
// the run is over (false); otherwise the value moves by the step (true).
bool StepRun(int32_t& frames, float& current, float step, float target, float* value) {
  // Same count-down as the move actions: N frames give N − 1 steps and then the target. A null
  // value counts the frames without touching any shader.
  if (frames > 0) --frames;
  if (frames == 0) {
    if (value != nullptr) *value = target;
    return false;
  }
  current += step;
  if (value != nullptr) *value = current;
  return true;
}

// The drawer's shader when it is of type S, or a new one (made by make) put on the drawer;
// true when a new one was made. Nothing without a drawer.
template <class S, class Make>
bool AttachTo(const boost::shared_ptr<CADraw>& drawer, int32_t type, boost::shared_ptr<S>& shader, Make make) {
  if (!drawer) return false;
  // A shader of another type is replaced by the new one.
  if (drawer->shader && drawer->shader->GetType() == type) {
    shader = boost::static_pointer_cast<S>(drawer->shader);
    return false;
  }
  shader = make(*drawer);
  drawer->shader = shader;
  return true;
}

void ReadBool(Qor::CSaveStream& stream, bool& out) {
  uint8_t value = 0;
  stream.ReadByte(value);
  out = value != 0;
}

}  // namespace

// --- mosaic ------------------------------------------------------------------------------------

CWindowActionMozaic::CWindowActionMozaic(CTaskVelWindow* owner, int32_t from, int32_t to, int32_t ms)
    : IWindowAction(owner), m_target(to) {
  AttachShader();
  const float t = FrameTimeOfMagnitude(ms);
  m_frames = ScriptTime::TruncToInt(t);
  // Example: from 0 to 64 over 500 ms gives t 30, 30 frames and a step of about 2.13, so the first
  // Update shows 2.13, not 0. A start outside 0..255 becomes the −1 sentinel, which Update
  // resolves.
  if (from >= 0 && from <= 255) {
    m_current = static_cast<float>(from);
    m_step = StepOver(static_cast<float>(to), m_current, t);
  } else {
    m_current = -1.0f;
    m_step = 0.0f;
  }
}

bool CWindowActionMozaic::AttachShader() {
  return AttachTo(m_owner->GetDrawer(), Qor::CShader::TYPE_MOZAIC, m_shader,
                  [](CADraw& drawer) { return boost::make_shared<Qor::CShaderMozaic>(drawer.GetTexture()); });
}

bool CWindowActionMozaic::Update() {
  // At the sentinel, the start is read from the shader (0 without one), and the step divides by
  // the frames left rather than by t.
  if (m_current < 0.0f) {
    m_current = m_shader ? m_shader->size : 0.0f;
    m_step = StepOver(static_cast<float>(m_target), m_current, static_cast<float>(m_frames));
  }
  return StepRun(m_frames, m_current, m_step, static_cast<float>(m_target), m_shader ? &m_shader->size : nullptr);
}

void CWindowActionMozaic::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_frames);
  stream.ReadFloat(m_current);
  stream.ReadFloat(m_step);
  stream.ReadInt(m_target);
  // Only a newly made shader is seeded with the saved level; a reused one keeps its own, and a
  // saved level of 0 or the sentinel leaves the new one at its starting value.
  if (AttachShader() && m_current > 0.0f) m_shader->size = m_current;
}

void CWindowActionMozaic::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_current);
  stream.WriteFloat(m_step);
  stream.WriteInt(m_target);
}

// --- spiral ------------------------------------------------------------------------------------

CWindowActionSpiral::CWindowActionSpiral(CTaskVelWindow* owner, int32_t centerX, int32_t centerY, float from,
                                         float to, int32_t ms)
    : IWindowAction(owner),
      m_frames(ScriptTime::TruncToInt(FrameTimeOfMagnitude(ms))),
      m_current(from < 0.0f ? -1.0f : from),
      m_target(to),
      m_centerX(centerX),
      m_centerY(centerY) {
  AttachShader();
}

bool CWindowActionSpiral::AttachShader() {
  return AttachTo(m_owner->GetDrawer(), Qor::CShader::TYPE_SPIRAL, m_shader,
                  [](CADraw&) { return boost::make_shared<Qor::CShaderSpiral>(); });
}

bool CWindowActionSpiral::Update() {
  // The spiral defers both its step and its centre to the first call; m_first is saved, so a
  // restored action that never ran still does this setup.
  if (m_first) {
    if (m_current < 0.0f) m_current = m_shader ? m_shader->strength : 0.0f;
    m_step = StepOver(m_target, m_current, static_cast<float>(m_frames));
    if (m_shader) {
      const boost::shared_ptr<CADraw>& drawer = m_owner->GetDrawer();
      // The centre needs the drawer's texture, so it is set only when a drawer exists.
      if (drawer) m_shader->SetCenter(drawer->GetTexture(), m_centerX, m_centerY);
    }
    m_first = false;
  }
  return StepRun(m_frames, m_current, m_step, m_target, m_shader ? &m_shader->strength : nullptr);
}

void CWindowActionSpiral::Load(Qor::CSaveStream& stream) {
  stream.ReadInt(m_frames);
  stream.ReadFloat(m_current);
  stream.ReadFloat(m_step);
  stream.ReadFloat(m_target);
  stream.ReadInt(m_centerX);
  stream.ReadInt(m_centerY);
  ReadBool(stream, m_first);
  // AttachShader returns true only when a drawer exists, so the drawer lookup below is never null.
  if (AttachShader()) {
    if (m_current > 0.0f) m_shader->strength = m_current;
    m_shader->SetCenter(m_owner->GetDrawer()->GetTexture(), m_centerX, m_centerY);
  }
}

void CWindowActionSpiral::Save(Qor::CSaveStream& stream) const {
  stream.WriteInt(m_frames);
  stream.WriteFloat(m_current);
  stream.WriteFloat(m_step);
  stream.WriteFloat(m_target);
  stream.WriteInt(m_centerX);
  stream.WriteInt(m_centerY);
  // Written as one byte and read back by ReadBool.
  stream.WriteByte(m_first ? 1 : 0);
}
