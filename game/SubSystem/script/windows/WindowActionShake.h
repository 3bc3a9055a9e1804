// CWindowActionShake (kind 4): shakes the window's draw offset back and forth between -amplitude
// and amplitude on each axis; made with a time of 0 or less it shakes until stopped (endless).
// When its time is up the offset returns to 0.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionShake : public IWindowAction {
public:
  explicit CWindowActionShake(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionShake(CTaskVelWindow* owner, int32_t ampX, int32_t ampY, float vx, float vy, int32_t ms);

  bool Update() override;
  bool IsEndless() const override { return m_frames < 0; }
  int GetType() const override { return ACTION_SHAKE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_frames = 0;
  float m_amplitudeX = 0.0f;
  float m_amplitudeY = 0.0f;
  float m_speedX = 0.0f;
  float m_speedY = 0.0f;
  float m_offsetX = 0.0f;
  float m_offsetY = 0.0f;
};
