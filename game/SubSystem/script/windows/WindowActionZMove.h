// CWindowActionZMove (kind 12): moves the window's depth value to a target. The frame count is
// not saved: a restored z move sets its target at its first update.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionZMove : public IWindowAction {
public:
  explicit CWindowActionZMove(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionZMove(CTaskVelWindow* owner, int32_t z, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_Z_MOVE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_target = 0;
  float m_current = 0.0f;
  float m_step = 0.0f;
  int32_t m_frames = 0;
};
