// CTaskPlayMusic: moves the music stream's volume, pan and speed towards targets over a time,
// one step a frame, then sets the exact targets and ends. A target of 65535 leaves its property
// alone. The script manager keeps the one running fade and ends it when a new one starts.
#pragma once

#include <cstdint>

#include "game/Core/Task.h"
#include "interfaces/IQorDS.h"
#include "interfaces/QorPtr.h"

class CTaskPlayMusic : public Qor::CTask {
public:
  static constexpr int32_t kKeep = 65535;

  CTaskPlayMusic(int32_t volume, int32_t pan, int32_t speed, int32_t ms);
  ~CTaskPlayMusic() override;

  void Update() override;
  void Draw() override {}

private:
  // One faded property; the steps are single precision, as the games' fades always were.
  struct Ramp {
    int32_t start = 0;
    int32_t target = kKeep;
    float now = 0.0f;
    float step = 0.0f;
  };

  Ramp m_volume;
  Ramp m_pan;
  Ramp m_speed;
  int32_t m_framesLeft = 1;
  Qor::QorPtr<Qor::IDSMediaStream> m_stream;
};
