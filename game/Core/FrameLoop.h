// The game thread: it runs everything of the game except the window's events. Each frame it
// waits for the frame pacer's slot on the quit event, polls input, runs the update pass and,
// unless the device is lost or the frame is three or more periods late, draws and presents.
//
// The core knows nothing of scripts, maps or drawing: the program's entry registers them
// through GameThreadHooks (the script manager, the map system's factory, the script's end hook)
// and an IFrameRenderer (the drawing of a frame and the device work). Everything here runs on
// the game thread, except where a comment names the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "game/Core/ManualResetEvent.h"
#include "game/Core/Screen.h"
#include "game/Core/Task.h"

namespace Qor {

class IStdFPSWait;

// Where the composed 640x480 image goes in the back buffer (left, top, right, bottom).
struct ViewportRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const ViewportRect&) const = default;
};

// The drawing device's answer to whether it can draw.
enum class DeviceStatus { Ok, Lost, NotReset };

// The drawing of a frame and the device work, filled by the drawing area.
class IFrameRenderer {
public:
  virtual ~IFrameRenderer() = default;
  // Once, before the first frame: the composition sprite batch, the shared effect, the
  // frame-rate overlay.
  virtual void OnThreadStart() = 0;
  // The scene into the scene target, the composition (screen trail, overlay) into the
  // composed target, the composed image into the viewport of the back buffer, Present.
  // False when Present failed (the device is then lost).
  virtual bool DrawFrame(CTaskManager& tasks, const ViewportRect& viewport) = 0;
  // Also called on the main thread: it must only read the device's state.
  virtual DeviceStatus TestDevice() = 0;
  // Changes the back buffer (resetting a lost device), then restores the textures and texts.
  virtual void ChangeMode(int32_t width, int32_t height, bool exclusive, int32_t depth16) = 0;
  // Once, after the systems, tasks and script manager are gone.
  virtual void OnThreadEnd() = 0;
};

struct GameThreadHooks {
  // Builds the script manager for the thread's life; it is destroyed after the task manager.
  std::function<std::shared_ptr<void>()> makeScriptSystem;
  // The first system (the map system): ChangeSystem builds it at the thread's start.
  CTaskManager::SystemFactory firstSystem;
  // The script's end hook, run when the quit event ends the loop.
  std::function<void()> runEndHook;
  // Null: frames are updated but never drawn.
  std::shared_ptr<IFrameRenderer> renderer;
};

// Device work that the main thread hands over (F5, Alt+Enter, resetting a lost device); the
// game thread does it between frames. Later requests replace earlier ones not yet taken.
class CDisplayMailbox {
public:
  struct Mode {
    int32_t width = kScreenWidth;
    int32_t height = kScreenHeight;
    bool exclusive = false;
    int32_t depth16 = 0;
  };
  struct Work {
    bool changeMode = false;  // ChangeMode with mode
    bool reset = false;       // reset a lost device with mode, if it can be reset
    Mode mode;
    ViewportRect viewport;
  };

  // Main thread.
  void SetViewport(const ViewportRect& viewport);
  void PostModeChange(const Mode& mode, const ViewportRect& viewport);
  void PostReset(const Mode& mode);

  // Game thread: the pending work (the viewport is always the latest).
  Work Take();

private:
  std::mutex m_mutex;
  Work m_work;
};

// What the game thread shares with the main window.
struct GameThreadContext {
  IStdFPSWait* pacer = nullptr;           // started before the thread; polled only here
  CManualResetEvent* quitEvent = nullptr;  // set by the main thread when the window closes
  std::atomic<bool>* deviceLost = nullptr; // set on a failed Present, cleared after a reset
  CDisplayMailbox* display = nullptr;
  std::function<void()> quitWindow;       // marks the window for closing and wakes it
};

// The thread's body: start, frames, end. Returns 0.
int RunGameThread(const GameThreadHooks& hooks, const GameThreadContext& context);

}  // namespace Qor
