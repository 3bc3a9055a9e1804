// CWindowActionScroll (kind 6): slides the window's source rectangle over its repeating image by
// a constant speed plus a share of the player's movement on the map (a jump across a looping
// map's edge counts the short way). Made with a time of 0 or less it scrolls for ever (endless).
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionScroll : public IWindowAction {
public:
  explicit CWindowActionScroll(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionScroll(CTaskVelWindow* owner, float vx, float vy, float fx, float fy, int32_t ms);

  bool Update() override;
  bool IsEndless() const override { return m_frames < 0; }
  int GetType() const override { return ACTION_SCROLL; }
  // Saves older than version 11 end after the frame count.
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  float GetPositionX() const { return m_x; }
  float GetPositionY() const { return m_y; }

  // Brings a position into 0 .. size: above the size it is reduced by whole sizes (a position
  // that lands exactly on the size stays there), below 0 it is raised by whole sizes. A size of
  // 0 or less, or a position that is not finite, is left alone.
  static float Wrap(float position, float size);

private:
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_imageWidth = 0.0f;
  float m_imageHeight = 0.0f;
  float m_vx = 0.0f;
  float m_vy = 0.0f;
  int32_t m_frames = 0;
  float m_fx = 0.0f;
  float m_fy = 0.0f;
  float m_lastX = 0.0f;
  float m_lastY = 0.0f;
};
