// CWindowActionAlpha (kind 1): fades the window's alpha (the colour's top byte) to a target.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionAlpha : public IWindowAction {
public:
  explicit CWindowActionAlpha(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionAlpha(CTaskVelWindow* owner, int32_t alpha, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_ALPHA; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_frames = 0;
  float m_current = 0.0f;
  float m_step = 0.0f;
  int32_t m_target = 0;
};
