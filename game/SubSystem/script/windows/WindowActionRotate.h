// CWindowActionRotate (kind 3): turns the window's three angles by given amounts over a time,
// or, made with a negative time, by those amounts every frame for ever (endless).
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionRotate : public IWindowAction {
public:
  explicit CWindowActionRotate(CTaskVelWindow* owner) : IWindowAction(owner) {}
  // ms must not be 0 (a rotation of 0 ms sets the angles at once, without an action).
  CWindowActionRotate(CTaskVelWindow* owner, float dx, float dy, float dz, int32_t ms);

  bool Update() override;
  bool IsEndless() const override { return m_frames < 0; }
  int GetType() const override { return ACTION_ROTATE; }
  // Saves of version 14 or older hold only the frames and the Z target and step.
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_frames = 0;
  float m_targetX = 0.0f;
  float m_stepX = 0.0f;
  float m_targetY = 0.0f;
  float m_stepY = 0.0f;
  float m_targetZ = 0.0f;
  float m_stepZ = 0.0f;
};
