// The saved forms of waits and the factory that reads them back.
#include <boost/make_shared.hpp>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/VMPWalk.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "game/SubSystem/script/waits/VMPKeyWait.h"
#include "game/SubSystem/script/waits/VMPTaskWait.h"
#include "game/SubSystem/script/waits/VMPWait.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"

namespace {
// Saves older than this carry three more ints and a byte after a walk's event id.
constexpr uint32_t kWalkLayoutVersion = 3;
}  // namespace

// Reads a kind byte, then that kind's fields, and rebuilds the matching wait. Any failed read or
// an unknown kind returns an empty pointer.
boost::shared_ptr<CVelMiniProcess> LoadMiniProcess(Qor::CSaveStream& stream, CVelProcess& process) {
  uint8_t kind = 0xFF;
  if (!stream.ReadByte(kind)) return {};
  CScriptManager* manager = CScriptManager::GetSingleton();
  switch (kind) {
    case CVelMiniProcess::KIND_WALK: {
      int32_t id = -1;
      if (!stream.ReadInt(id)) return {};
      const uint32_t version = CScriptManager::LoadedSaveVersion();
      // Older saves hold three ints and a byte after the id. They are read and dropped so the
      // stream stays aligned, and any failed read ends the load.
      if (version < kWalkLayoutVersion) {
        int32_t ignored = 0;
        uint8_t ignoredByte = 0;
        if (!stream.ReadInt(ignored) || !stream.ReadInt(ignored) || !stream.ReadInt(ignored) ||
            !stream.ReadByte(ignoredByte)) {
          return {};
        }
      }
      boost::shared_ptr<CTaskEventBase> event;
      // An id of -1, or no script manager, gives a walk with an empty event.
      if (manager != nullptr && id != -1) event = manager->GetEvent(id);
      return boost::make_shared<CVMPWalk>(event);
    }
    case CVelMiniProcess::KIND_WAIT_ACTION: {
      VariableRef ref;
      // The variable reference is read as its raw 8 bytes.
      if (!stream.Read8Bytes(ref)) return {};
      return boost::make_shared<CVMPWaitAction>(ref);
    }
    case CVelMiniProcess::KIND_WAIT: {
      int32_t frames = 0;
      if (!stream.ReadInt(frames)) return {};
      return CVMPWait::FromFrames(frames);
    }
    case CVelMiniProcess::KIND_KEY_WAIT: {
      int32_t frames = 0;
      int32_t mode = 0;
      int32_t mask = 0;
      int32_t config = 0;
      if (!stream.ReadInt(frames) || !stream.ReadInt(mode) || !stream.ReadInt(mask) || !stream.ReadInt(config)) {
        return {};
      }
      // The key wait is bound to the process being loaded. The mask is read as a signed int and
      // passed on as unsigned.
      return boost::make_shared<CVMPKeyWait>(process, frames, mode, static_cast<uint32_t>(mask), config);
    }
    case CVelMiniProcess::KIND_TASK_WAIT:
      // The task cannot be found again: the wait is done at once.
      return boost::make_shared<CVMPTaskWait>(boost::weak_ptr<Qor::CTask>());
    default:
      return {};
  }
}
