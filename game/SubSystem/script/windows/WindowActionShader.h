// The two shader actions. Each puts its shader on the window's image drawer (reusing one of its
// kind that is there already) and runs the shader's value to a target over a time; the shader
// stays on the drawer, at the target, after the action ends.
//   CWindowActionMozaic (kind 13): the mosaic level 0..255. A start value outside 0..255 starts
//     from the level the shader has when the action first runs.
//   CWindowActionSpiral (kind 14): the spiral strength about a centre in texture pixels. A
//     negative start value starts from the strength the shader has when the action first runs.
// Both are made only for a window with a drawer; a restored one on a window without a drawer
// runs its frames without a shader.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

namespace Qor {
class CShaderMozaic;
class CShaderSpiral;
}  // namespace Qor

class CWindowActionMozaic : public IWindowAction {
public:
  explicit CWindowActionMozaic(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionMozaic(CTaskVelWindow* owner, int32_t from, int32_t to, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_MOZAIC; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  const boost::shared_ptr<Qor::CShaderMozaic>& GetShader() const { return m_shader; }
  int32_t GetFrames() const { return m_frames; }

private:
  // The drawer's mosaic shader, or a new one over its texture put on the drawer (true when
  // made); none without a drawer.
  bool AttachShader();

  int32_t m_frames = 0;
  float m_current = 0.0f;
  float m_step = 0.0f;
  int32_t m_target = 0;
  boost::shared_ptr<Qor::CShaderMozaic> m_shader;
};

class CWindowActionSpiral : public IWindowAction {
public:
  explicit CWindowActionSpiral(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionSpiral(CTaskVelWindow* owner, int32_t centerX, int32_t centerY, float from, float to, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_SPIRAL; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  const boost::shared_ptr<Qor::CShaderSpiral>& GetShader() const { return m_shader; }
  int32_t GetFrames() const { return m_frames; }

private:
  // Like the mosaic's: the drawer's spiral shader or a new one (strength 0, centre 0.5, 0.5).
  // True when a new one was made.
  bool AttachShader();

  int32_t m_frames = 0;
  float m_current = 0.0f;
  float m_step = 0.0f;
  float m_target = 0.0f;
  int32_t m_centerX = 0;
  int32_t m_centerY = 0;
  bool m_first = true;
  boost::shared_ptr<Qor::CShaderSpiral> m_shader;
};
