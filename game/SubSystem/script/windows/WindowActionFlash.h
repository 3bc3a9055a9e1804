// CWindowActionFlash (kind 7): runs the strength of the image drawer's overlay from one value to
// another over a time, optionally back to 0 afterwards. The overlay is the flash colour (kind 1),
// a grey-scale copy of the image (2) or a sepia copy (3); it is prepared when the flash starts,
// so a flash that waits behind another has already changed the overlay. A flash of another
// kind stays unstarted: it changes nothing and ends at its first update.
#pragma once

#include <cstdint>

#include "game/SubSystem/script/windows/WindowAction.h"

class CWindowActionFlash : public IWindowAction {
public:
  enum Kind : int32_t { KIND_COLOR = 1, KIND_GRAY = 2, KIND_SEPIA = 3 };

  explicit CWindowActionFlash(CTaskVelWindow* owner) : IWindowAction(owner) {}

  // Prepares the overlay and sets the run from 'from' to 'to'; false (nothing changed, the
  // action unstarted) for an unknown kind.
  bool Start(int32_t kind, int32_t ms, int32_t from, int32_t to, uint32_t color, bool back);
  // The drawer's overlay for the kind; true for the three known kinds (also without a drawer).
  bool PrepareOverlay(int32_t kind, uint32_t color);

  bool Update() override;
  int GetType() const override { return ACTION_FLASH; }
  void Load(Qor::CSaveStream& stream) override;
  void Save(Qor::CSaveStream& stream) const override;

  bool IsStarted() const { return m_started; }
  float GetCurrent() const { return m_current; }
  float GetStep() const { return m_step; }
  int32_t GetFrames() const { return m_frames; }

private:
  // The drawer's flash strength (the low byte of the value); nothing without a drawer.
  void SetStrength(int32_t strength);

  bool m_started = false;
  int32_t m_kind = 0;
  float m_current = 0.0f;
  float m_step = 0.0f;
  uint32_t m_color = 0;
  bool m_back = false;
  int32_t m_frames = 0;
  int32_t m_from = 0;
  int32_t m_to = 0;
  int32_t m_ms = 0;
};
