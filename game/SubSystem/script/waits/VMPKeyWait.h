// CVMPKeyWait: holds a process until watched buttons are used (or a time-out passes), then
// pushes the buttons seen as an int on the process's value stack (0 on time-out).
//
// Button bits: UP 1, DOWN 2, RIGHT 4, LEFT 8, BTN1 16 ... BTN12 32768 (RIGHT before LEFT, unlike
// the logical button numbers). The key configuration chooses the pad: 1, 2 or 3 give pads 2, 3
// and 4, any other value pad 1.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/waits/VelMiniProcess.h"

class CVMPKeyWait : public CVelMiniProcess {
public:
  // frames: the time-out in frames, -1 (or any value below 1) for none. mode: a Qor::KeyMode
  // (0 pressed, 1 held, 2 released, 3 repeat).
  CVMPKeyWait(CVelProcess& process, int32_t frames, int32_t mode, uint32_t mask, int32_t config);

  // One tick: the time-out first; then the poll. The result is pushed one tick after the first
  // tick that saw a button, holding every watched button seen on those two ticks.
  bool Run() override;
  void Serialize(Qor::CSaveStream& stream) const override;

  // The watched buttons that satisfy the key mode now. Every one of the sixteen buttons is
  // queried (the repeat query keeps its timing per button); a mode outside 0..3 sees nothing.
  static uint32_t Poll(int32_t mode, uint32_t mask, int32_t config);
  // The pad a key configuration selects.
  static uint32_t PadOfConfig(int32_t config);
  // The bit of a logical button (0 UP, 1 DOWN, 2 LEFT, 3 RIGHT, 4.. BTN1..).
  static uint32_t ButtonBit(uint32_t button);

  int32_t GetFrames() const { return m_frames; }
  int32_t GetMode() const { return m_mode; }
  uint32_t GetMask() const { return m_mask; }
  int32_t GetConfig() const { return m_config; }

private:
  CVelProcess& m_process;
  int32_t m_frames;
  int32_t m_mode;
  uint32_t m_mask;
  int32_t m_config;
  int32_t m_confirm = 1;
  uint32_t m_seen = 0;
};
