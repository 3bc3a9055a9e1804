// CWindowActionAfterImage (kind 15): a trail of fading copies behind the window image. The
// window hands the trail the placements it draws (on the trail's capture frames) and draws the
// trail after the image; the action only ages the trail every frame. It is endless: a new one
// replaces it, and an interval or alpha of 0 or less removes it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

namespace Qor {
class CAfterImage;
}

class CWindowActionAfterImage : public IWindowAction {
public:
  // The fade step used for a time that gives none (0 or less alpha lost per frame).
  static constexpr float kSmallestFade = 0.1f;

  explicit CWindowActionAfterImage(CTaskVelWindow* owner) : IWindowAction(owner) {}
  CWindowActionAfterImage(CTaskVelWindow* owner, int32_t interval, int32_t alpha, int32_t blend, int32_t flash,
                          uint32_t color, float fade);

  // Alpha lost per frame: alpha over ms x 60 x 0.001 in single precision (infinite for a time
  // of 0), kSmallestFade when that is 0 or less.
  static float FadeStep(int32_t alpha, int32_t ms);

  bool Update() override;
  bool IsEndless() const override { return true; }
  int GetType() const override { return ACTION_AFTER_IMAGE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  const boost::shared_ptr<Qor::CAfterImage>& GetTrail() const { return m_trail; }

private:
  boost::shared_ptr<Qor::CAfterImage> m_trail;
};
