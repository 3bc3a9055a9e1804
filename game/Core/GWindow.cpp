#include "game/Core/GWindow.h"

#include "game/Core/GDebug.h"

namespace Qor {

CGWindow::CGWindow() = default;

CGWindow::~CGWindow() { Destroy(); }

void* CGWindow::GetHWND() const { return m_window ? m_window->GetHandle() : nullptr; }

void CGWindow::Quit() {
  m_quit.store(true);
  // The loop may be waiting for an event: give it one so that it turns at once.
  Platform::PushWakeUp();
}

bool CGWindow::Create(const WindowCreateInfo& info) {
  if (m_window) return false;
  Platform::NativeWindow::Params params;
  params.title = info.title;
  params.width = info.width;
  params.height = info.height;
  params.fullScreen = info.fullScreen;
  params.openGL = info.openGL;
  std::string error;
  m_window = Platform::NativeWindow::Create(params, &error);
  if (!m_window) {
    DebugPrintf("Window %s could not be created: %s\n", info.className.c_str(), error.c_str());
    return false;
  }
  m_foreground.store(m_window->HasInputFocus());
  return true;
}

int CGWindow::Run() {
  // OnInit may start threads that quit before it returns (a game that ends on its first
  // frames): their request must survive, so the flag is cleared before OnInit, never after.
  m_quit.store(false);
  if (!OnInit()) m_quit.store(true);
  while (!m_quit.load()) {
    Platform::WindowEvent event;
    if (Platform::PollWindowEvent(event)) {
      m_idle = true;
      Dispatch(event);
    } else if (m_idle) {
      if (!OnIdle()) m_idle = false;
    } else if (Platform::WaitWindowEventTimeout(event, 1000)) {
      m_idle = true;
      Dispatch(event);
    }
  }
  return OnExit();
}

void CGWindow::Dispatch(const Platform::WindowEvent& event) {
  if (event.type == Platform::WindowEventType::FocusGained) m_foreground.store(true);
  if (event.type == Platform::WindowEventType::FocusLost) m_foreground.store(false);
  WndProc(event);
}

void CGWindow::Destroy() {
  if (!m_window) return;
  m_window->Hide();
  m_window.reset();
  m_foreground.store(false);
}

int CGWindow::WndProc(const Platform::WindowEvent& event) {
  if (event.type == Platform::WindowEventType::CloseRequest) Quit();
  return 0;
}

}  // namespace Qor
