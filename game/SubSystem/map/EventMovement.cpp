// How a map event walks: moves split into steps, each step checked against the map and the other
// events, the walk of 32 pixels, the step commands and turning towards another event.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// Passability directions.
constexpr int kPassUp = 0;
constexpr int kPassDown = 1;
constexpr int kPassRight = 2;
constexpr int kPassLeft = 3;

// Character directions.
constexpr int kFaceUp = 0;
constexpr int kFaceRight = 1;
constexpr int kFaceDown = 2;
constexpr int kFaceLeft = 3;

// A move longer than this on one axis is cut to it: it already crosses any map many times, and
// the steps of a longer one would not fit in memory.
constexpr int64_t kMaxStepsPerMove = 1 << 16;

// Passability directions come in pairs 0/1 and 2/3, so flipping the low bit reverses them: up (0)
// becomes down (1) and right (2) becomes left (3); this does not hold for the face directions.
int Opposite(int direction) { return direction ^ 1; }

// A cell coordinate moved by an offset; a cell a script placed at the end of the int range wraps
// around it instead of overflowing.
int32_t Offset(int32_t value, int64_t by) { return static_cast<int32_t>(value + by); }

int Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The progress after one frame, in 16.16: progress + (d * 65536) * speed, summed in single
// precision and truncated (so a fast walk's rest rounds as the float sum does); a speed that is
// not a number moves nothing, and a sum beyond the int range stops at its end.
int32_t AdvanceProgress(int32_t progress, int32_t d, float speed) {
  // With progress 0, d 1 and speed 2.0, the sum is 131072, which is two pixels in 16.16; d is -1,
  // 0 or 1, so d * 65536 cannot overflow.
  const float sum = static_cast<float>(progress) + static_cast<float>(d * 65536) * speed;
  if (std::isnan(sum)) return progress;
  if (sum >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (sum <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

bool CTaskEventBase::MoveBy(int dx, int dy, bool dropBlocked) {
  // The flag is stored on the event, so it also governs steps already waiting in the queue.
  m_fields.dropBlocked = dropBlocked;
  // Splits the move into unit steps and moves diagonally while both axes have steps left; dx 3 and
  // dy -1 queue (1,-1), (1,0), (1,0). It returns true even when steps are blocked or dropped.
  int64_t x = std::clamp<int64_t>(dx, -kMaxStepsPerMove, kMaxStepsPerMove);
  int64_t y = std::clamp<int64_t>(dy, -kMaxStepsPerMove, kMaxStepsPerMove);
  while (x != 0 || y != 0) {
    const int sx = Sign(x);
    const int sy = Sign(y);
    x -= sx;
    y -= sy;
    QueueStep(sx, sy);
  }
  return true;
}

void CTaskEventBase::QueueStep(int sx, int sy) {
  // A standing event with an empty queue tries the step at once. A blocked step is discarded when
  // dropBlocked is set; otherwise it is queued and the event is marked walking, so later steps
  // line up behind it.
  if (m_stepCommands.empty() && m_fields.stepState == 0) {
    if (TryStep(sx, sy)) return;
    if (m_fields.dropBlocked) return;
    m_stepCommands.push_back({StepCommand::Step, sx, sy});
    m_fields.stepState = 1;
    return;
  }
  m_stepCommands.push_back({StepCommand::Step, sx, sy});
}

bool CTaskEventBase::TryStep(int sx, int sy) {
  // An event with a negative x (the default -1) is not placed and never steps.
  if (m_fields.x < 0) return false;
  m_fields.previousFloor = m_fields.floor;
  if (!m_fields.directionMap.empty()) {
    // The key is the step code (sy+1)*3 + (sx+1), from 0 to 8. A step right (1,0) has code 5, and
    // a mapped value of 3 turns it into (-1,0); a value of 4 maps to no movement, which the check
    // below rejects.
    auto it = m_fields.directionMap.find((sy + 1) * 3 + (sx + 1));
    // Only the nine step codes replace a step.
    if (it != m_fields.directionMap.end() && it->second >= 0 && it->second <= 8) {
      sx = it->second % 3 - 1;
      sy = it->second / 3 - 1;
    }
  }
  if (sx == 0 && sy == 0) return false;

  boost::shared_ptr<CTaskMap> map = m_map.lock();
  bool success = true;
  int newFloor = m_fields.floor;
  boost::shared_ptr<CTaskEventBase> blocker;
  // An event off the grid skips every check and always succeeds; an event on the grid with no map
  // always fails.
  if (m_fields.onGrid) {
    if (!map) {
      success = false;
    } else {
      // Each check may name a blocker; the last one found is the one that counts.
      auto check = [&](int x, int y, int floor, int direction, int& result) {
        boost::shared_ptr<CTaskEventBase> found;
        const bool ok = CheckStep(x, y, floor, direction, result, found);
        if (found) blocker = found;
        return ok;
      };
      const int horizontal = sx > 0 ? kPassRight : kPassLeft;
      const int vertical = sy > 0 ? kPassDown : kPassUp;
      if (sy == 0) {
        success = check(m_fields.x, m_fields.y, m_fields.floor, horizontal, newFloor);
      } else if (sx == 0) {
        success = check(m_fields.x, m_fields.y, m_fields.floor, vertical, newFloor);
      } else {
        // A diagonal is tried as horizontal then vertical from the cell beside, then as vertical
        // then horizontal; middle carries any floor change from the first leg into the second. If
        // both fail and sliding is allowed, the event moves along one axis alone and the other
        // component is dropped.
        int middle = m_fields.floor;
        success = check(m_fields.x, m_fields.y, m_fields.floor, horizontal, middle) &&
                  check(Offset(m_fields.x, sx), m_fields.y, middle, vertical, newFloor);
        if (!success) {
          middle = m_fields.floor;
          success = check(m_fields.x, m_fields.y, m_fields.floor, vertical, middle) &&
                    check(m_fields.x, Offset(m_fields.y, sy), middle, horizontal, newFloor);
        }
        if (!success && m_fields.slideDiagonally) {
          if (check(m_fields.x, m_fields.y, m_fields.floor, horizontal, newFloor)) {
            success = true;
            sy = 0;
          } else if (check(m_fields.x, m_fields.y, m_fields.floor, vertical, newFloor)) {
            success = true;
            sx = 0;
          }
        }
      }
      if (!success) newFloor = m_fields.floor;
    }
  }

  // The character turns even when the step fails, unless it already faces one of the step's
  // components. Horizontal is preferred: a step (1,-1) keeps an up-facing character as it is, but
  // turns a down-facing one right.
  if (m_chara && !m_fields.fixedDirection) {
    const int direction = m_chara->GetDirection();
    const bool facesComponent = (sx == -1 && direction == kFaceLeft) || (sx == 1 && direction == kFaceRight) ||
                                (sy == -1 && direction == kFaceUp) || (sy == 1 && direction == kFaceDown);
    if (!facesComponent) {
      if (sx == -1) {
        m_chara->SetDirection(kFaceLeft);
      } else if (sx == 1) {
        m_chara->SetDirection(kFaceRight);
      } else if (sy == -1) {
        m_chara->SetDirection(kFaceUp);
      } else if (sy == 1) {
        m_chara->SetDirection(kFaceDown);
      }
    }
  }

  if (success) {
    m_fields.stepDx = sx;
    m_fields.stepDy = sy;
    m_fields.stepState = 1;
    m_fields.x = Offset(m_fields.x, sx);
    m_fields.y = Offset(m_fields.y, sy);
    if (map) {
      m_fields.x = CTaskMap::Mod(m_fields.x, map->GetWidth());
      m_fields.y = CTaskMap::Mod(m_fields.y, map->GetHeight());
    }
    const bool floorChanged = newFloor != m_fields.floor;
    m_fields.floor = newFloor;
    // The grid entry is renewed only after the position has wrapped and the floor is final.
    RegisterOnGrid();
    if (m_chara) {
      if (floorChanged) m_chara->SetLayer(m_fields.floor);
      if (m_fields.animateWhenWalking) {
        m_chara->StartAnimation();
      } else {
        m_chara->StopAtNeutral();
      }
    }
    return true;
  }

  // When the move came from input, the blocking event turns to face this one and runs its trigger
  // 2, and the input flag is cleared. Otherwise, a blocking player starts this event's trigger 3.
  if (blocker) {
    if (m_movedByInput) {
      m_movedByInput = false;
      blocker->FaceTowards(*this);
      blocker->StartTrigger(2);
    } else if (blocker->IsPlayer()) {
      StartTrigger(3);
    }
  }
  return false;
}

bool CTaskEventBase::CheckStep(int x, int y, int floor, int direction, int& newFloor,
                               boost::shared_ptr<CTaskEventBase>& blocker) const {
  newFloor = floor;
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  if (!map) return false;
  const bool horizontal = direction == kPassRight || direction == kPassLeft;
  // The front edge has as many cells as the side facing the step: height cells for a horizontal
  // step, width cells for a vertical one. An event 2 wide at (5,7) stepping up checks (5,6) and
  // (6,6).
  const int32_t count = horizontal ? m_fields.height : m_fields.width;
  // The front cell i and the mover's own cell it leaves from.
  auto front = [&](int32_t i, int32_t& fx, int32_t& fy) {
    switch (direction) {
      case kPassUp:
        fx = Offset(x, i);
        fy = Offset(y, -1);
        break;
      case kPassDown:
        fx = Offset(x, i);
        fy = Offset(y, m_fields.height);
        break;
      case kPassRight:
        fx = Offset(x, m_fields.width);
        fy = Offset(y, i);
        break;
      default:
        fx = Offset(x, -1);
        fy = Offset(y, i);
        break;
    }
  };

  for (int32_t i = 0; i < count; ++i) {
    int32_t fx = 0;
    int32_t fy = 0;
    front(i, fx, fy);
    const int32_t ox = horizontal ? x : Offset(x, i);
    const int32_t oy = horizontal ? Offset(y, i) : y;
    // For every edge cell, the event must be able to leave its own cell in the step's direction
    // and enter the front cell from the opposite side; an event that is not the player also needs
    // the front floor to be passable.
    if (!map->IsPassable(ox, oy, floor, direction)) return false;
    if (!map->IsPassable(fx, fy, floor, Opposite(direction))) return false;
    if (!IsPlayer() && !map->IsFloorPassable(fx, fy, floor)) return false;
  }

  // The floor changes only if every front cell agrees, and never when the edge has no cells. Up
  // wins over down, and the result stays between 0 and the map's floor count.
  bool allUp = count > 0;
  bool allDown = count > 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t fx = 0;
    int32_t fy = 0;
    front(i, fx, fy);
    if (!map->IsFloorUpCell(fx, fy, floor) || (!IsPlayer() && !map->IsFloorPassable(fx, fy, floor + 1))) allUp = false;
    if (!map->IsFloorDownCell(fx, fy, floor) || (!IsPlayer() && !map->IsFloorPassable(fx, fy, floor - 1))) {
      allDown = false;
    }
  }
  if (allUp && floor + 1 < map->GetFloorCount()) {
    newFloor = floor + 1;
  } else if (allDown && floor > 0) {
    newFloor = floor - 1;
  }

  for (int32_t i = 0; i < count; ++i) {
    int32_t fx = 0;
    int32_t fy = 0;
    front(i, fx, fy);
    // Events are looked up on the floor the step would reach; the first other event found blocks
    // the step and is passed back as the blocker.
    boost::shared_ptr<CTaskEventBase> there = map->GetEventAt(newFloor, fx, fy, m_fields.walkOn);
    if (there && there.get() != this) {
      blocker = there;
      return false;
    }
  }
  return true;
}

void CTaskEventBase::Walk() {
  // Each call advances both axes by the speed. An axis that reaches kStepLength stops, and its
  // overshoot stays in its progress, which is zeroed only when the queue runs dry.
  m_fields.progressX = AdvanceProgress(m_fields.progressX, m_fields.stepDx, m_fields.speed);
  m_fields.progressY = AdvanceProgress(m_fields.progressY, m_fields.stepDy, m_fields.speed);
  if (m_fields.progressX >= kStepLength || m_fields.progressX <= -kStepLength) {
    m_fields.progressX += m_fields.progressX > 0 ? -kStepLength : kStepLength;
    m_fields.stepDx = 0;
  }
  if (m_fields.progressY >= kStepLength || m_fields.progressY <= -kStepLength) {
    m_fields.progressY += m_fields.progressY > 0 ? -kStepLength : kStepLength;
    m_fields.stepDy = 0;
  }
  if (m_fields.stepDx != 0 || m_fields.stepDy != 0) return;

  StopCharaAtNeutral();
  boost::shared_ptr<CTaskMap> map = m_map.lock();
  // When the player finishes a step onto an event, that event's character stops and its trigger 2
  // starts. When a walk-on event finishes on the player's cell, the player stops and the event's
  // own trigger 3 starts.
  if (map && IsPlayer()) {
    if (boost::shared_ptr<CTaskEventBase> under = map->GetEventAt(m_fields.floor, m_fields.x, m_fields.y, true)) {
      under->StopCharaAtNeutral();
      under->StartTrigger(2);
    }
  } else if (map && m_fields.walkOn) {
    boost::shared_ptr<CTaskEventBase> player;
    if (CScriptManager* manager = CScriptManager::GetSingleton()) player = manager->GetPlayerEvent();
    if (player && player->GetX() == m_fields.x && player->GetY() == m_fields.y && player->GetFloor() == m_fields.floor) {
      player->StopCharaAtNeutral();
      StartTrigger(3);
    }
  }
  RunStepCommands();
}

// Turn commands run straight away, one after another, until a step or the end of the queue. A step
// is removed only when it succeeds; a blocked step stays at the front to be tried on the next
// call, unless dropBlocked is set, which clears the whole queue. An empty queue leaves the event
// standing with no progress.
void CTaskEventBase::RunStepCommands() {
  while (true) {
    if (m_stepCommands.empty()) {
      m_fields.stepState = 0;
      m_fields.progressX = 0;
      m_fields.progressY = 0;
      return;
    }
    const StepCommand command = m_stepCommands.front();
    if (command.kind == StepCommand::Step) {
      if (TryStep(command.a, command.b)) {
        if (!m_stepCommands.empty()) m_stepCommands.pop_front();
      } else if (m_fields.dropBlocked) {
        m_stepCommands.clear();
      }
      return;
    }
    if (m_chara) m_chara->SetDirection(command.a);
    m_stepCommands.pop_front();
  }
}

// Compares horizontal screen positions first, then the bottom edges (y plus frame height); two
// characters at the same spot leave the direction as it is.
void CTaskEventBase::FaceTowards(const CTaskEventBase& other) {
  if (!m_chara || !other.m_chara || m_fields.fixedDirection) return;
  // Wide sums: frame heights come from scripts and saves.
  const int64_t p = m_chara->GetScreenX();
  const int64_t q = static_cast<int64_t>(m_chara->GetScreenY()) + m_chara->GetFrameHeight();
  const int64_t p2 = other.m_chara->GetScreenX();
  const int64_t q2 = static_cast<int64_t>(other.m_chara->GetScreenY()) + other.m_chara->GetFrameHeight();
  if (p2 < p) {
    m_chara->SetDirection(kFaceLeft);
  } else if (p < p2) {
    m_chara->SetDirection(kFaceRight);
  } else if (q2 < q) {
    m_chara->SetDirection(kFaceUp);
  } else if (q < q2) {
    m_chara->SetDirection(kFaceDown);
  }
}

// A turn is queued only while steps are waiting and the event is walking; otherwise the character
// turns at once.
void CTaskEventBase::Turn(int direction) {
  if (!m_stepCommands.empty() && m_fields.stepState != 0) {
    m_stepCommands.push_back({StepCommand::Turn, direction, 0});
    return;
  }
  if (m_chara) m_chara->SetDirection(direction);
}
