/*
 * Loads window actions from a save and chains them together. LoadWindowAction reads a kind byte,
 * builds the matching action for the window and has the action read its own record. Kinds it
 * cannot build have their records read past so that later reads stay in step, and the window is
 * told of them. Append links actions into a singly linked list through m_next, following at most
 * kMaxChainDepth links.
 */
#include "game/SubSystem/script/WindowAction.h"

#include <boost/make_shared.hpp>
#include <string>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/TaskVelWindow.h"
#include "game/SubSystem/script/WindowActionAlpha.h"
#include "game/SubSystem/script/WindowActionMove.h"
#include "game/SubSystem/script/WindowActionRotate.h"
#include "game/SubSystem/script/WindowActionScroll.h"
#include "game/SubSystem/script/WindowActionShake.h"
#include "game/SubSystem/script/WindowActionSrcMove.h"
#include "game/SubSystem/script/WindowActionStretch.h"
#include "game/SubSystem/script/WindowActionVideo.h"
#include "game/SubSystem/script/WindowActionZMove.h"

IWindowAction::~IWindowAction() = default;

// Puts action at the end of the chain that starts here. depth counts the links above this one, so
// a chain already too long is left as it is and the action is not linked.
void IWindowAction::Append(const boost::shared_ptr<IWindowAction>& action, int depth) {
  // A null action detaches everything after this link instead of appending.
  if (!action) {
    m_next.reset();
    return;
  }
  IWindowAction* link = this;
  while (true) {
    // depth grows by one for each link followed, so an append that starts at depth d looks at no
    // more than kMaxChainDepth - d + 1 links.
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

// Saves older than these versions hold the older records of the wave and the frame animation.
constexpr uint32_t kWaveRecordVersion = 16;
constexpr uint32_t kFrameAnimRecordVersion = 5;

// The version of the save being loaded, which decides the record sizes below.
uint32_t SaveVersion() {
  return CScriptManager::LoadedSaveVersion();
}

// Stops at the first failed read instead of going on to the count.
void SkipBytes(Qor::CSaveStream& stream, size_t count) {
  uint8_t byte = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!stream.ReadByte(byte)) return;
  }
}

// Consumes a stored string the way the stream holds it; the text itself is thrown away.
void SkipString(Qor::CSaveStream& stream) {
  std::string ignored;
  stream.ReadString(ignored);
}

// Reads past the record of an effect kind that this program cannot make yet; false for a byte
// that names no kind.
bool SkipEffectRecord(Qor::CSaveStream& stream, uint8_t kind, const char*& name) {
  switch (kind) {
    case ACTION_CUSTOM_DRAW_SLOT:
    case ACTION_WAVE:
      name = "wave";
      // 16 bytes from version 16 on and 4 before, matching the four values and the lone speed that
      // the wave's own Load reads.
      SkipBytes(stream, SaveVersion() >= kWaveRecordVersion ? 16 : 4);
      return true;
    case ACTION_FLASH:
      name = "flash";
      SkipBytes(stream, 41);
      return true;
    case ACTION_CHANGE:
      name = "show/hide transition";
      SkipBytes(stream, 17);
      return true;
    case ACTION_FRAME_ANIM:
      name = "frame animation";
      if (SaveVersion() >= kFrameAnimRecordVersion) {
        SkipBytes(stream, 8);
        SkipString(stream);
      } else {
        // Six 4-byte values and one byte, 25 bytes in all.
        SkipBytes(stream, 4 * 6 + 1);
      }
      return true;
    case ACTION_MOZAIC:
      name = "mosaic";
      SkipBytes(stream, 16);
      return true;
    case ACTION_SPIRAL:
      name = "spiral";
      SkipBytes(stream, 25);
      return true;
    case ACTION_AFTER_IMAGE:
      name = "after-image";
      SkipBytes(stream, 21);
      return true;
    default:
      return false;
  }
}

}  // namespace

boost::shared_ptr<IWindowAction> LoadWindowAction(Qor::CSaveStream& stream, CTaskVelWindow* window) {
  uint8_t kind = 0xFF;
  // A failed read or the kind byte 0xFF gives a null action.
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
    default: {
      const char* name = nullptr;
      // For a byte that names no kind, nothing more is read and nothing is reported. A known kind
      // is skipped, and it is reported only when a window is given.
      if (SkipEffectRecord(stream, kind, name) && window != nullptr) window->ReportUnavailable(kind, name);
      return {};
    }
  }
  // The action is built first and then reads its record, so every kind's Load runs on an object
  // already tied to the window.
  action->Load(stream);
  return action;
}
