/*
 * Builds and links window actions. LoadWindowAction turns one saved slot into an action: it reads
 * the kind byte, makes the action of that kind for the owning window and lets that action read its
 * own record. Append lets a caller queue the result behind a slot's occupant by walking the m_next
 * links to the end of the chain. Kinds 5 and 0x81 both give a wave.
 */
#include "game/SubSystem/script/windows/WindowAction.h"

#include <boost/make_shared.hpp>
#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/windows/WindowActionAfterImage.h"
#include "game/SubSystem/script/windows/WindowActionAlpha.h"
#include "game/SubSystem/script/windows/WindowActionChange.h"
#include "game/SubSystem/script/windows/WindowActionFlash.h"
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"
#include "game/SubSystem/script/windows/WindowActionMove.h"
#include "game/SubSystem/script/windows/WindowActionRotate.h"
#include "game/SubSystem/script/windows/WindowActionScroll.h"
#include "game/SubSystem/script/windows/WindowActionShader.h"
#include "game/SubSystem/script/windows/WindowActionShake.h"
#include "game/SubSystem/script/windows/WindowActionSrcMove.h"
#include "game/SubSystem/script/windows/WindowActionStretch.h"
#include "game/SubSystem/script/windows/WindowActionVideo.h"
#include "game/SubSystem/script/windows/WindowActionWave.h"
#include "game/SubSystem/script/windows/WindowActionZMove.h"

IWindowAction::~IWindowAction() = default;

// Walks from this link along m_next, adding one hop to the caller's depth each time, and attaches
// the action to the first link that has no follower. Example: called with depth 0 on an occupant
// with two followers, it checks at depths 0, 1 and 2 and hangs the action on the second follower.
// Once the count passes kMaxChainDepth, the action is dropped without notice.
void IWindowAction::Append(const boost::shared_ptr<IWindowAction>& action, int depth) {
  // An empty action resets only this link's follower, so every action queued after this link
  // leaves the chain with it.
  if (!action) {
    m_next.reset();
    return;
  }
  IWindowAction* link = this;
  while (true) {
    if (depth > kMaxChainDepth) return;
    if (!link->m_next) {
      link->m_next = action;
      return;
    }
    link = link->m_next.get();
    ++depth;
  }
}

boost::shared_ptr<IWindowAction> LoadWindowAction(Qor::CSaveStream& stream, CTaskVelWindow* window) {
  uint8_t kind = 0xFF;
  // A failed read and the empty-slot marker 0xFF both give no action, and no record is read for
  // them.
  if (!stream.ReadByte(kind) || kind == 0xFF) return {};
  boost::shared_ptr<IWindowAction> action;
  switch (kind) {
    case ACTION_MOVE:
      action = boost::make_shared<CWindowActionMove>(window);
      break;
    case ACTION_ALPHA:
      action = boost::make_shared<CWindowActionAlpha>(window);
      break;
    case ACTION_STRETCH:
      action = boost::make_shared<CWindowActionStretch>(window);
      break;
    case ACTION_ROTATE:
      action = boost::make_shared<CWindowActionRotate>(window);
      break;
    case ACTION_SHAKE:
      action = boost::make_shared<CWindowActionShake>(window);
      break;
    case ACTION_CUSTOM_DRAW_SLOT:
    case ACTION_WAVE:
      action = boost::make_shared<CWindowActionWave>(window);
      break;
    case ACTION_FLASH:
      action = boost::make_shared<CWindowActionFlash>(window);
      break;
    case ACTION_CHANGE:
      action = boost::make_shared<CWindowActionChange>(window);
      break;
    case ACTION_FRAME_ANIM:
      action = boost::make_shared<CWindowActionFrameAnim>(window);
      break;
    case ACTION_MOZAIC:
      action = boost::make_shared<CWindowActionMozaic>(window);
      break;
    case ACTION_SPIRAL:
      action = boost::make_shared<CWindowActionSpiral>(window);
      break;
    case ACTION_AFTER_IMAGE:
      action = boost::make_shared<CWindowActionAfterImage>(window);
      break;
    case ACTION_SCROLL:
      action = boost::make_shared<CWindowActionScroll>(window);
      break;
    case ACTION_SRC_MOVE:
      action = boost::make_shared<CWindowActionSrcMove>(window);
      break;
    case ACTION_Z_MOVE:
      action = boost::make_shared<CWindowActionZMove>(window);
      break;
    case ACTION_VIDEO:
      action = boost::make_shared<CWindowActionVideo>(window);
      break;
    // Any kind not listed gives no action and reads no record.
    default:
      return {};
  }
  action->Load(stream);
  // A frame animation whose table is not there (it failed to load, or an old record names
  // none) could never advance: it is dropped.
  if (kind == ACTION_FRAME_ANIM && !static_cast<CWindowActionFrameAnim&>(*action).IsLoaded()) return {};
  return action;
}
