// CTCMove: the old picture slides out of its rectangle along an angle (p1 in degrees, 0 to the
// right, 90 up). With p2 = 0 it moves out rigidly (source and destination shrink together);
// otherwise the whole picture is squeezed into the shrinking destination.
//
// The angle falls into one of eight sectors bounded by the axes and the rectangle's diagonals;
// the sector's code (a numeric-keypad direction: 6 right, 9 up-right, 8 up, 7 up-left, 4 left,
// 1 down-left, 2 down, 3 down-right) says which edges move, and the slope s how far the second
// edge moves for each pixel of the first.
#pragma once

#include <cstdint>

#include "game/SubSystem/anim/ITC.h"

namespace Qor {
class IQorStd;
}

class CTCMove : public ITC {
public:
  static constexpr uint32_t kDepth = 0x7FFF;

  struct Sector {
    int32_t angle = 0;     // p1 brought into 0..359
    int32_t diagonal = 0;  // the rectangle's diagonal angle, truncated
    int32_t code = 6;
    float slope = 0.0f;
  };

  explicit CTCMove(int priority) : ITC(priority) {}

  void Draw() override;

  // The sector of an angle for a rectangle of width x height; the sines, cosines and the
  // arc tangent come from the standard module (from the C library when it is missing).
  static Sector Classify(int32_t p1, int32_t width, int32_t height, Qor::IQorStd* std);

  int32_t GetCode() const { return m_sector.code; }
  float GetSlope() const { return m_sector.slope; }
  // Source (texels of the captured picture) and destination (screen) of the current step.
  const Qor::RECT& GetSource() const { return m_source; }
  const Qor::RECT& GetDestination() const { return m_destination; }

protected:
  void Init() override;
  void Step() override;

private:
  Sector m_sector;
  Qor::RECT m_source;
  Qor::RECT m_destination;
};
