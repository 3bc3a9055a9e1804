// CWindowActionMove (kind 0): moves the window to a target over a time, with an optional
// constant acceleration; the first velocity is chosen so that the window would reach the target
// after T frames, and the last frame snaps to it.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionMove : public IWindowAction {
public:
  explicit CWindowActionMove(CTaskVelWindow* owner) : IWindowAction(owner) {}
  // Starts from the window's script position now (GetX, GetY).
  CWindowActionMove(CTaskVelWindow* owner, int32_t x, int32_t y, int32_t ms, float ax, float ay);

  bool Update() override;
  int GetType() const override { return ACTION_MOVE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  float GetVelocityX() const { return m_vx; }
  float GetVelocityY() const { return m_vy; }
  int32_t GetFramesLeft() const { return m_frames; }

private:
  int32_t m_targetX = 0;
  int32_t m_targetY = 0;
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_ax = 0.0f;
  float m_ay = 0.0f;
  float m_vx = 0.0f;
  float m_vy = 0.0f;
  int32_t m_frames = 0;
};
