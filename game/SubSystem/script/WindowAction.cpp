#include "game/SubSystem/script/WindowAction.h"

#include <boost/make_shared.hpp>
#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/TaskVelWindow.h"
#include "game/SubSystem/script/WindowActionAfterImage.h"
#include "game/SubSystem/script/WindowActionAlpha.h"
#include "game/SubSystem/script/WindowActionChange.h"
#include "game/SubSystem/script/WindowActionFlash.h"
#include "game/SubSystem/script/WindowActionFrameAnim.h"
#include "game/SubSystem/script/WindowActionMove.h"
#include "game/SubSystem/script/WindowActionRotate.h"
#include "game/SubSystem/script/WindowActionScroll.h"
#include "game/SubSystem/script/WindowActionShader.h"
#include "game/SubSystem/script/WindowActionShake.h"
#include "game/SubSystem/script/WindowActionSrcMove.h"
#include "game/SubSystem/script/WindowActionStretch.h"
#include "game/SubSystem/script/WindowActionWave.h"
#include "game/SubSystem/script/WindowActionZMove.h"

IWindowAction::~IWindowAction() = default;

void IWindowAction::Append(const boost::shared_ptr<IWindowAction>& action, int depth) {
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

namespace {

void SkipBytes(Qor::CSaveStream& stream, size_t count) {
  uint8_t byte = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!stream.ReadByte(byte)) return;
  }
}

// Reads past the record of a kind that this program cannot make yet; false for a byte that
// names no kind.
bool SkipEffectRecord(Qor::CSaveStream& stream, uint8_t kind, const char*& name) {
  switch (kind) {
    case ACTION_VIDEO: {
      name = "video";
      SkipBytes(stream, 4 * 3 + 1 + 4);
      std::string ignored;
      stream.ReadString(ignored);
      SkipBytes(stream, 4 * 2);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

boost::shared_ptr<IWindowAction> LoadWindowAction(Qor::CSaveStream& stream, CTaskVelWindow* window) {
  uint8_t kind = 0xFF;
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
    default: {
      const char* name = nullptr;
      if (SkipEffectRecord(stream, kind, name) && window != nullptr) window->ReportUnavailable(kind, name);
      return {};
    }
  }
  action->Load(stream);
  // A frame animation whose table is not there (it failed to load, or an old record names
  // none) could never advance: it is dropped.
  if (kind == ACTION_FRAME_ANIM && !static_cast<CWindowActionFrameAnim&>(*action).IsLoaded()) return {};
  return action;
}
