// ITC: one running screen transition. It draws a picture captured from the screen (the old
// picture) above the scene and takes it away over a number of frames, so that what is drawn
// behind it (the new picture) shows: a fade (CTCFade), a slide or squeeze (CTCMove), a random
// mosaic of blocks (CTCMosaic) or a rule-image dissolve (CTCTransitions). CTaskChange makes,
// owns and ends it.
//
// Each update steps the transition once, frames times in all; the update after the last step
// reports it done. Throughout, r = frames - counter (the frames still to go, frames - 1 down to
// 0 while the steps run) and q(X) = X x r / frames, truncated towards zero.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Core/Screen.h"
#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

namespace Qor {
class CGDraw;
}

class ITC : public Qor::CTask {
public:
  static constexpr int32_t kScreenWidth = Qor::kScreenWidth;
  static constexpr int32_t kScreenHeight = Qor::kScreenHeight;

  explicit ITC(int priority);
  ~ITC() override;

  // Steps the transition while frames remain; afterwards reports it done.
  void Update() override;
  void Draw() override = 0;

  // Keeps the captured picture, the screen rectangle of the effect (the whole screen when null),
  // the two parameters and the length, then prepares the effect.
  void Start(const Qor::QorPtr<Qor::ID3DTexture>& captured, const Qor::RECT* rect, int32_t p1, int32_t p2,
             int32_t frames);
  virtual bool IsDone() const { return m_done; }

  const Qor::RECT& GetRect() const { return m_rect; }
  int32_t GetCounter() const { return m_counter; }
  int32_t GetFrames() const { return m_frames; }
  const Qor::QorPtr<Qor::ID3DTexture>& GetCaptured() const { return m_captured; }
  const boost::shared_ptr<Qor::CGDraw>& GetDrawer() const { return m_drawer; }

  // Truncation towards zero of a float that may lie outside the int range (NaN gives 0, values
  // beyond the range the nearest end).
  static int32_t Trunc(float value);

protected:
  virtual void Init() = 0;
  virtual void Step() = 0;

  // r and q(X) of the current step.
  int32_t Remaining() const;
  int32_t Part(int32_t x) const;
  // The rectangle's size (kept within the int range).
  int32_t Width() const;
  int32_t Height() const;
  // A sprite batch over the captured picture.
  void MakeDrawer(uint32_t capacity);

  boost::shared_ptr<Qor::CGDraw> m_drawer;
  Qor::QorPtr<Qor::ID3DTexture> m_captured;
  Qor::RECT m_rect {0, 0, kScreenWidth, kScreenHeight};
  int32_t m_p1 = 0;
  int32_t m_p2 = 0;
  int32_t m_counter = 0;
  bool m_done = false;
  int32_t m_frames = 0;
};
