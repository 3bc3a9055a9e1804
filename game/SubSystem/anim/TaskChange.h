// CTaskChange: the task that owns one running screen transition (ITC) of one of four kinds:
//   0 fade                    (CTCFade)
//   1 slide or squeeze        (CTCMove: p1 the angle in degrees, p2 0 slides, other squeezes)
//   2 mosaic                  (CTCMosaic: p1 the block size in pixels, at least 8)
//   3 rule-image dissolve     (CTCTransitions: p1 the image number, p2 the graphics type)
// The transition runs as a task of its own beside this one, with the same priority: 600000
// for the map change, just above the window for a window's show or hide.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Core/Task.h"
#include "game/Drawing/Geometry.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/QorPtr.h"

class ITC;

class CTaskChange : public Qor::CTask {
public:
  static constexpr int kMapChangePriority = 600000;
  enum Kind : int32_t { KIND_FADE = 0, KIND_MOVE = 1, KIND_MOSAIC = 2, KIND_RULE = 3 };

  // Makes the task (it joins the current system) and returns an owner.
  static boost::shared_ptr<CTaskChange> Create(int priority);

  explicit CTaskChange(int priority);
  // Ends a running transition.
  ~CTaskChange() override;

  // Ends with its transition when asked to (otherwise the owner ends it).
  void Update() override;
  void Draw() override {}

  // Replaces a running transition with a new one over the captured picture, in the rectangle
  // (the whole screen when null). False, with nothing started, for an empty picture (a running
  // transition then goes on) or a kind outside 0..3 (a running one is gone by then).
  bool Start(int32_t kind, const Qor::QorPtr<Qor::ID3DTexture>& captured, const Qor::RECT* rect, int32_t p1,
             int32_t p2, int32_t frames, bool endWithTransition);

  const boost::shared_ptr<ITC>& GetTransition() const { return m_transition; }
  bool IsRunning() const { return m_running; }

private:
  boost::shared_ptr<ITC> m_transition;
  bool m_running = false;
  bool m_endWithTransition = false;
};
