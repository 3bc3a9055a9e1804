// A small window class: it creates the program's one top-level window, routes the window
// system's events to a virtual window procedure and runs the event loop with an idle hook.
// Start-up and the loop run on the main thread; Quit may be called from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "game/Core/Screen.h"
#include "platform/window/Events.h"
#include "platform/window/Window.h"

namespace Qor {

struct WindowCreateInfo {
  std::string className;  // kept for the logs; the window system needs none
  std::string title;      // Shift-JIS
  bool fullScreen = false;  // borderless over the whole screen; else windowed and centred
  int32_t width = kScreenWidth;  // client size when windowed
  int32_t height = kScreenHeight;
  bool openGL = true;
};

class CGWindow {
public:
  CGWindow();
  virtual ~CGWindow();
  CGWindow(const CGWindow&) = delete;
  CGWindow& operator=(const CGWindow&) = delete;

  // The native window (an SDL_Window), null before Create.
  virtual void* GetHWND() const;
  // Marks the loop for ending and wakes it (any thread).
  virtual void Quit();
  // False when a window already exists or creating it fails.
  virtual bool Create(const WindowCreateInfo& info);
  // The loop: OnInit, then events and the idle hook until the quit flag is set; returns
  // what OnExit returns.
  virtual int Run();
  virtual void Destroy();
  virtual bool OnInit() = 0;
  virtual bool OnIdle() = 0;
  virtual int OnExit() = 0;
  // Base: a close request quits; everything else is ignored. Returns 0.
  virtual int WndProc(const Platform::WindowEvent& event);

  bool IsQuitting() const { return m_quit.load(); }
  // Whether the window is the one receiving keyboard input (any thread).
  bool IsForeground() const { return m_foreground.load(); }
  Platform::NativeWindow* GetNativeWindow() const { return m_window.get(); }

protected:
  // One turn of the loop's dispatch: tracks the input focus, then the window procedure.
  void Dispatch(const Platform::WindowEvent& event);

  std::unique_ptr<Platform::NativeWindow> m_window;
  std::atomic<bool> m_quit {false};
  bool m_idle = true;
  std::atomic<bool> m_foreground {false};
};

}  // namespace Qor
