// CTaskMapChange: moves the player to another map (or another place on the same map), the
// work of the scripts' map change. Mode 4 changes at once; modes 0 to 3 first freeze the last
// composed frame into a texture, start a screen transition of that kind over it (CTaskChange),
// change the map under it and live until the transition is done. While it lives the new map
// holds it as its attached transition, so the player stays still.
//
// Frames: created (0), counted (1), capture, transition and change (2), then alive until the
// transition reports done. The asking process goes on through the change; other processes of
// map functions end at their next tick.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "game/Core/Task.h"

class CTaskChange;
class CVelProcess;

class CTaskMapChange : public Qor::CTask {
public:
  static constexpr int kPriority = 0;
  // The mode that changes at once, without a transition.
  static constexpr int32_t kModeAtOnce = 4;

  // Makes the task in the current system and returns an owner; empty (nothing changed) when no
  // system is current to own it.
  static boost::shared_ptr<CTaskMapChange> Create(int32_t mapNumber, int32_t x, int32_t y, int32_t floor,
                                                  int32_t mode, int32_t p1, int32_t p2, int32_t frames,
                                                  int32_t direction, CVelProcess* asking);

  // A negative x, y or floor keeps the player's own; a direction outside 0..3 keeps its facing;
  // a mode outside 0..3 changes at once (here, in the constructor).
  CTaskMapChange(int32_t mapNumber, int32_t x, int32_t y, int32_t floor, int32_t mode, int32_t p1, int32_t p2,
                 int32_t frames, int32_t direction, CVelProcess* asking);
  ~CTaskMapChange() override;

  void Update() override;
  void Draw() override {}

  // Loads the map unless it is the current one, then places and turns the player.
  void DoMapChange();

  int32_t GetMode() const { return m_mode; }
  const boost::shared_ptr<CTaskChange>& GetTransitionTask() const { return m_change; }

private:
  // The asking process while it still lives.
  CVelProcess* AskingProcess() const;

  int32_t m_mapNumber;
  int32_t m_x;
  int32_t m_y;
  int32_t m_floor;
  int32_t m_mode;
  int32_t m_p1;
  int32_t m_p2;
  int32_t m_frames;
  int32_t m_direction;
  CVelProcess* m_asking;
  int32_t m_askingId;
  int32_t m_countdown = 1;
  boost::shared_ptr<CTaskChange> m_change;
};
