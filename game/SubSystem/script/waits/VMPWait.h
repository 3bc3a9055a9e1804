// CVMPWait: holds a process for a number of frames (a time wait of the scripts).
#pragma once

#include <cstdint>

#include "game/SubSystem/script/waits/VelMiniProcess.h"

class CVMPWait : public CVelMiniProcess {
public:
  // ms x 60 / 1000 frames, truncated: 1000 ms is 60 frames, 10 ms is 0.
  explicit CVMPWait(int32_t ms);
  // A wait of a saved frame count.
  static boost::shared_ptr<CVMPWait> FromFrames(int32_t frames);

  // Counts one frame; done once no frame is left. A wait of N >= 1 frames is done on the N-th
  // tick after the tick that started it (whose opcodes then run in that same tick); a wait of 0
  // frames on the first.
  bool Run() override;
  void Serialize(Qor::CSaveStream& stream) const override;

  int32_t GetFrames() const { return m_frames; }

private:
  int32_t m_frames;
};
