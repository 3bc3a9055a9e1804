#include "game/Core/FrameLoop.h"

#include <optional>

#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/QuitWatch.h"
#include "interfaces/IQorStd.h"

namespace Qor {

void CDisplayMailbox::SetViewport(const ViewportRect& viewport) {
  std::lock_guard lock(m_mutex);
  m_work.viewport = viewport;
}

void CDisplayMailbox::PostModeChange(const Mode& mode, const ViewportRect& viewport) {
  std::lock_guard lock(m_mutex);
  m_work.changeMode = true;
  m_work.reset = false;
  m_work.mode = mode;
  m_work.viewport = viewport;
}

void CDisplayMailbox::PostReset(const Mode& mode) {
  std::lock_guard lock(m_mutex);
  if (m_work.changeMode) return;  // the pending mode change resets the device as well
  m_work.reset = true;
  m_work.mode = mode;
}

CDisplayMailbox::Work CDisplayMailbox::Take() {
  std::lock_guard lock(m_mutex);
  Work work = m_work;
  m_work.changeMode = false;
  m_work.reset = false;
  return work;
}

namespace {

// The device work the main thread asked for since the last frame.
void DoDeviceWork(const GameThreadHooks& hooks, const GameThreadContext& context, ViewportRect& viewport) {
  if (context.display == nullptr) return;
  CDisplayMailbox::Work work = context.display->Take();
  viewport = work.viewport;
  IFrameRenderer* renderer = hooks.renderer.get();
  if (renderer == nullptr) return;
  const CDisplayMailbox::Mode& mode = work.mode;
  if (work.changeMode) {
    renderer->ChangeMode(mode.width, mode.height, mode.exclusive, mode.depth16);
    // A mode change also resets a device that was waiting for it; without this the frames
    // would never be drawn again, as nothing else would clear the flag.
    if (context.deviceLost != nullptr && context.deviceLost->load() && renderer->TestDevice() == DeviceStatus::Ok) {
      context.deviceLost->store(false);
    }
  } else if (work.reset && context.deviceLost != nullptr && context.deviceLost->load()) {
    if (renderer->TestDevice() == DeviceStatus::NotReset) {
      // The result is not consulted: a device still unusable fails its next Present again.
      renderer->ChangeMode(mode.width, mode.height, mode.exclusive, mode.depth16);
      context.deviceLost->store(false);
    }
  }
}

}  // namespace

int RunGameThread(const GameThreadHooks& hooks, const GameThreadContext& context) {
  // A script that never yields gives up its tick once the window is closed, also while the
  // first system starts it.
  CQuitWatch quitWatch(context.quitEvent);
  std::shared_ptr<void> scripts;
  if (hooks.makeScriptSystem) {
    scripts = hooks.makeScriptSystem();
  } else {
    DebugPrintf("The script system is not available\n");
  }

  std::optional<CTaskManager> tasks;
  tasks.emplace();
  if (CTaskManager::GetCurrent() == nullptr) tasks->MakeCurrent();

  IFrameRenderer* renderer = hooks.renderer.get();
  if (renderer != nullptr) {
    renderer->OnThreadStart();
  } else {
    DebugPrintf("Frame drawing is not available: frames are updated but not drawn\n");
  }

  if (hooks.firstSystem) {
    tasks->ChangeSystem(hooks.firstSystem);
  } else {
    DebugPrintf("No game system is registered\n");
  }

  // Set by each frame's device work: what the main thread asked for while this thread was
  // starting (a window-size change, say) is done before the first frame, never dropped.
  ViewportRect viewport;

  while (tasks->HasSystem()) {
    uint32_t ms = context.pacer != nullptr ? context.pacer->Wait() : 0;
    if (context.quitEvent != nullptr && context.quitEvent->Wait(ms)) {
      // The end hook runs after the request on purpose: it gets about a million instructions.
      CQuitWatch::GrantGrace(256);
      if (hooks.runEndHook) hooks.runEndHook();
      break;
    }

    DoDeviceWork(hooks, context, viewport);

    if (CInput* input = CInput::GetSingleton()) input->Poll();

    tasks->Update();
    // The scripts ended the game: the map system has run the end hook already.
    if (!tasks->HasSystem()) break;

    bool lost = context.deviceLost != nullptr && context.deviceLost->load();
    bool skip = context.pacer != nullptr && context.pacer->IsSkip();
    if (lost || skip || renderer == nullptr) continue;

    if (!renderer->DrawFrame(*tasks, viewport) && context.deviceLost != nullptr) context.deviceLost->store(true);
  }

  if (context.quitWindow) context.quitWindow();
  tasks.reset();
  scripts.reset();
  if (renderer != nullptr) renderer->OnThreadEnd();
  return 0;
}

}  // namespace Qor
