// CWindowActionWave (kind 0x81, slot 5): draws the window image itself, each destination row
// shifted sideways by amplitude x sin(row x step + phase) (degrees); the phase moves by the
// speed every frame. It never finishes, yet counts as not endless: a waved window stays busy
// until the wave is removed.
#pragma once

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionWave : public IWindowActionCustomDraw {
public:
  // The amplitude and step of saves that held only the speed.
  static constexpr float kOldAmplitude = 10.0f;
  static constexpr float kOldStep = 10.0f;

  explicit CWindowActionWave(CTaskVelWindow* owner) : IWindowActionCustomDraw(owner) {}
  CWindowActionWave(CTaskVelWindow* owner, float amplitude, float step, float speed);

  bool Update() override;
  int GetType() const override { return ACTION_WAVE; }
  void CustomDraw(const Qor::RECT& src, const Qor::RECT& dst) override;
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  // New values; the running phase is kept.
  void Set(float amplitude, float step, float speed);
  float GetPhase() const { return m_phase; }
  float GetAmplitude() const { return m_amplitude; }

private:
  float m_speed = 0.0f;
  float m_amplitude = kOldAmplitude;
  float m_step = kOldStep;
  float m_phase = 0.0f;
};
