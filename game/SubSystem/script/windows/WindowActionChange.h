// CWindowActionChange (kind 9): shows or hides the window through a screen transition. At its
// first update it freezes the last composed frame, shows or hides the window at once and runs a
// transition just above the window over the window's rectangle, from the frozen picture to the
// live one; the action lasts until the transition is done. The transition ends itself when done
// (also when the window or its action goes first). It is not saved: a restored action freezes
// and starts it again.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CTaskChange;

class CWindowActionChange : public IWindowAction {
public:
  explicit CWindowActionChange(CTaskVelWindow* owner) : IWindowAction(owner) {}
  // kind 0 fade, 1 slide or squeeze, 2 mosaic, 3 rule image (p1 and p2 as the transition
  // takes them); show false hides.
  CWindowActionChange(CTaskVelWindow* owner, int32_t kind, int32_t ms, int32_t p1, int32_t p2, bool show);

  bool Update() override;
  int GetType() const override { return ACTION_CHANGE; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  const boost::shared_ptr<CTaskChange>& GetTask() const { return m_task; }
  bool IsShow() const { return m_show; }

private:
  // The first update: freeze, show or hide, start the transition.
  void Begin();

  boost::shared_ptr<CTaskChange> m_task;
  bool m_begun = false;
  int32_t m_kind = 0;
  int32_t m_ms = 0;
  int32_t m_p1 = 0;
  int32_t m_p2 = 0;
  bool m_show = true;
};
