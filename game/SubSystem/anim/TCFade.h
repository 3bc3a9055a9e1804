// CTCFade: the old picture fades out: after each step it is drawn with the alpha
// (r x 255) / (frames + 1), so a fade of 4 frames shows it at 153, 102, 51 and 0.
#pragma once

#include <cstdint>

#include "game/SubSystem/anim/ITC.h"

class CTCFade : public ITC {
public:
  static constexpr uint32_t kDepth = 10000;

  explicit CTCFade(int priority) : ITC(priority) {}

  void Draw() override;

  // The alpha of the old picture with r frames to go (0..255; 0 for a length below 0).
  static int32_t AlphaFor(int32_t remaining, int32_t frames);

protected:
  void Init() override;
  void Step() override {}
};
