// CWindowActionStretch (kind 2): resizes the window to a target size: a stretch of n frames
// makes n steps and snaps on the update after them (at once when the size is already the target).
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionStretch : public IWindowAction {
public:
  explicit CWindowActionStretch(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionStretch(CTaskVelWindow* owner, int32_t w, int32_t h, int32_t ms);

  bool Update() override;
  int GetType() const override { return ACTION_STRETCH; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

private:
  int32_t m_frames = 0;
  float m_w = 0.0f;
  float m_h = 0.0f;
  float m_stepW = 0.0f;
  float m_stepH = 0.0f;
  int32_t m_targetW = 0;
  int32_t m_targetH = 0;
};
