// CWindowActionSrcMove (kind 11): moves and resizes the window's source rectangle to a target.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionSrcMove : public IWindowAction {
public:
  explicit CWindowActionSrcMove(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionSrcMove(CTaskVelWindow* owner, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_SRC_MOVE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_target[4] = {};   // x, y, w, h
  float m_current[4] = {};
  float m_step[4] = {};
  int32_t m_frames = 0;
};
