// The map's frame: its counter, the player's walking and talking by input, and the camera.
#include "game/Core/Input.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/map/TaskWaitCS.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/ScriptManager.h"

namespace {

// The pad number passed to every button query of the player control.
constexpr uint32_t kPad = 1;
// The trigger started on an event the player talks to, either at once or through CTaskWaitCS.
constexpr int kTalkTrigger = 1;
// Frames a direction must be held after standing still before the first step.
constexpr int32_t kWalkDelay = 2;

// Character direction (0 up, 1 right, 2 down, 3 left) to passability direction (0 up, 1 down,
// 2 right, 3 left).
constexpr int kPassOfFacing[4] = {0, 2, 1, 3};
// One-cell offsets by character direction, with y growing downward; they give the cell in front of
// the player.
constexpr int kStepX[4] = {0, 1, 0, -1};
constexpr int kStepY[4] = {-1, 0, 1, 0};

// When no exclusive process holds the game, the event starts the trigger now, turning to the
// player first only when turn is set. Otherwise a CTaskWaitCS starts it later, once the stack is
// empty.
void Talk(const boost::shared_ptr<CTaskEventBase>& event, const boost::shared_ptr<CTaskEventBase>& player, bool turn) {
  if (ExclusiveProcessStack::IsEmpty()) {
    if (turn) event->FaceTowards(*player);
    event->StartTrigger(kTalkTrigger);
  } else {
    new CTaskWaitCS(event, kTalkTrigger);
  }
}

}  // namespace

void CTaskMap::Update() {
  // The counter is stepped as unsigned, so it wraps from the largest int32 to the smallest without
  // signed overflow.
  m_frameCounter = static_cast<int32_t>(static_cast<uint32_t>(m_frameCounter) + 1u);
  // Input is read only when no script holds the game and no transition is attached to the map. The
  // camera follows on every frame, including steps that scripts cause.
  if (ExclusiveProcessStack::IsEmpty() && m_transition.expired()) PlayerControl();
  ScrollToPlayer();
}

void CTaskMap::PlayerControl() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;
  boost::shared_ptr<CTaskEventBase> player = manager->GetPlayerEvent();
  if (!player || !player->GetChara()) return;
  // While the step state is 1, input is ignored and the delay is zeroed, so a direction still held
  // when the step ends moves again with no wait.
  if (player->GetStepState() == 1) {
    m_walkDelay = 0;
    return;
  }

  Qor::CInput* input = Qor::CInput::GetSingleton();
  int dx = 0;
  int dy = 0;
  if (input != nullptr) {
    // Opposite directions cancel: left and right held together give dx = -1 + 1 = 0.
    if (input->IsHeld(Qor::BUTTON_LEFT, kPad)) dx = -1;
    if (input->IsHeld(Qor::BUTTON_RIGHT, kPad)) dx += 1;
    if (input->IsHeld(Qor::BUTTON_UP, kPad)) dy = -1;
    if (input->IsHeld(Qor::BUTTON_DOWN, kPad)) dy += 1;

    // Talking happens when button 1 is released and down is not held.
    if (!input->IsHeld(Qor::BUTTON_DOWN, kPad) && input->IsReleased(Qor::BUTTON_1, kPad)) {
      const int facing = player->GetChara()->GetDirection();
      const int x = player->GetX();
      const int y = player->GetY();
      const int floor = player->GetFloor();
      if (facing >= 0 && facing <= 3) {
        // The sum is taken in 64 bits and cast back, so an edge position wraps instead of
        // overflowing.
        const int fx = static_cast<int32_t>(static_cast<int64_t>(x) + kStepX[facing]);
        const int fy = static_cast<int32_t>(static_cast<int64_t>(y) + kStepY[facing]);
        const int pass = kPassOfFacing[facing];
        boost::shared_ptr<CTaskEventBase> front = GetEventAt(floor, fx, fy, false);
        // Talking needs the player's cell to be passable toward the front cell and the front cell
        // passable back. pass ^ 1 swaps up with down and right with left; facing right (1) checks
        // pass 2 here and pass 3 on the front cell.
        if (front && IsPassable(x, y, floor, pass) && IsPassable(fx, fy, floor, pass ^ 1)) Talk(front, player, true);
      }
      // The event under the player is triggered too, without turning, so a single release can
      // start two talks.
      if (boost::shared_ptr<CTaskEventBase> under = GetEventAt(floor, x, y, true)) Talk(under, player, false);
    }
  }

  // Holding a direction from rest counts 2, 1, 0, and the step starts on the third frame held.
  // Releasing every direction restores the delay; diagonals are passed to MoveBy as they are.
  if (dx == 0 && dy == 0) {
    m_walkDelay = kWalkDelay;
  } else if (m_walkDelay > 0) {
    --m_walkDelay;
  } else {
    player->SetMovedByInput(true);
    player->MoveBy(dx, dy, true);
  }
}

void CTaskMap::ScrollToPlayer() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  if (manager == nullptr) return;
  const boost::shared_ptr<CTaskEventBase>& player = manager->GetPlayerEvent();
  if (!player || !player->GetChara()) return;
  const CMapChara& chara = *player->GetChara();
  // Positions far off the map wrap around the 32-bit range instead of overflowing.
  int32_t targetX =
      static_cast<int32_t>(static_cast<int64_t>(chara.GetX()) - player->GetGraphicOffsetX() + kChipSize / 2);
  int32_t targetY =
      static_cast<int32_t>(static_cast<int64_t>(chara.GetY()) - player->GetGraphicOffsetY() + kChipSize / 2);
  if (LoopsX()) {
    // On a looping axis the target is wrapped into the map and lifted by one map width when it
    // lies below last frame's camera.
    targetX = Mod(targetX, m_pixelWidth);
    if (targetX < m_cameraX) targetX += m_pixelWidth;
  }
  if (LoopsY()) {
    targetY = Mod(targetY, m_pixelHeight);
    if (targetY < m_cameraY) targetY += m_pixelHeight;
  }
  // The camera centres the target, computed in 64 bits and wrapped.
  m_cameraX = static_cast<int32_t>(static_cast<int64_t>(targetX) - kViewCentreX);
  m_cameraY = static_cast<int32_t>(static_cast<int64_t>(targetY) - kViewCentreY);
  if (!LoopsX()) {
    // On a non-looping axis the camera is clamped to 0 through the map size less the view size.
    if (m_cameraX < 0) m_cameraX = 0;
    if (m_cameraX > m_pixelWidth - kViewWidth) m_cameraX = m_pixelWidth - kViewWidth;
  }
  if (!LoopsY()) {
    if (m_cameraY < 0) m_cameraY = 0;
    if (m_cameraY > m_pixelHeight - kViewHeight) m_cameraY = m_pixelHeight - kViewHeight;
  }
  // Mod wraps the camera back inside the map's pixel size.
  m_cameraX = Mod(m_cameraX, m_pixelWidth);
  m_cameraY = Mod(m_cameraY, m_pixelHeight);
  if (LoopsX()) {
    m_scrollX = Mod(m_cameraX, m_pixelWidth);
  } else {
    // The scroll is clamped the same way. For a map narrower than the view, the map width less the
    // view width is negative, and the scroll ends at that negative bound, left of the map.
    m_scrollX = m_cameraX < 0 ? 0 : m_cameraX;
    if (m_scrollX > m_pixelWidth - kViewWidth) m_scrollX = m_pixelWidth - kViewWidth;
  }
  if (LoopsY()) {
    m_scrollY = Mod(m_cameraY, m_pixelHeight);
  } else {
    m_scrollY = m_cameraY < 0 ? 0 : m_cameraY;
    if (m_scrollY > m_pixelHeight - kViewHeight) m_scrollY = m_pixelHeight - kViewHeight;
  }
}
