/*
 * Runs the main window's side of the game. Open sizes the window from the configured screen size
 * step, centres the scaled image in the client area and hands the viewport to the display mailbox.
 * OnInit then starts the frame pacer and the game thread. Window events change only shared state:
 * focus flags, the quit request, and mode or viewport work posted to the mailbox for the game
 * thread to do between frames. m_quitEvent, m_deviceLost, m_display and m_active are shared with
 * the game thread. OnExit or the destructor sets the quit event and joins the thread before the
 * window goes away.
 */
#include "game/Core/GMain.h"

#include <system_error>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/QorHelp.h"

namespace {

// Indexed by the screen size step modulo 5, so the steps cycle 1.0, 1.5, 2.0, 2.5 and 3.0 times
// the image size; step 7, for example, gives index 2 and a scale of 2.0.
constexpr float kScales[5] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
constexpr uint32_t kFramesPerSecond = 60;

// ScreenSize + 1 without the overflow that signed arithmetic leaves undefined.
int32_t NextStep(int32_t step) { return static_cast<int32_t>(static_cast<uint32_t>(step) + 1u); }

}  // namespace

CGMain::CGMain() = default;

// Setting the quit event ends the game thread's wait, and joining before Destroy keeps the thread
// from using members that are about to go.
CGMain::~CGMain() {
  // The game thread normally ended in OnExit; a start-up that never ran the loop has none.
  if (m_gameThread.joinable()) {
    m_quitEvent.Set();
    m_gameThread.join();
  }
  // The foreground query captures this, so it is cleared before the object dies.
  if (Qor::CInput* input = Qor::CInput::GetSingleton()) input->SetForegroundQuery(nullptr);
  Destroy();
}

void CGMain::Destroy() {
  Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  // The main window is cleared only while it is still this window.
  if (holder != nullptr && GetHWND() != nullptr && holder->GetMainWindow() == GetHWND()) holder->SetMainWindow(nullptr);
  Qor::CGWindow::Destroy();
}

CGMain::Size CGMain::ScaledSizeFor(int32_t screenSize) {
  int32_t index = screenSize % 5;
  // A negative step, such as one that NextStep wrapped, still maps into 0..4: -1 % 5 is -1, plus 5
  // gives index 4, a scale of 3.0.
  if (index < 0) index += 5;
  float scale = kScales[index];
  return Size {static_cast<int32_t>(scale * kImageWidth), static_cast<int32_t>(scale * kImageHeight)};
}

Qor::ViewportRect CGMain::CenteredViewport(Size client, Size scaled) {
  Qor::ViewportRect rect;
  // Each size is halved separately. A 1920x1080 client with a 1280x960 image gives left 320 and
  // top 60.
  rect.left = client.width / 2 - scaled.width / 2;
  rect.top = client.height / 2 - scaled.height / 2;
  rect.right = rect.left + scaled.width;
  rect.bottom = rect.top + scaled.height;
  return rect;
}

CGMain::Size CGMain::FullScreenClientSize() const {
  const CCommon* common = CCommon::GetSingleton();
  // Exclusive full screen keeps the image's own size; otherwise the desktop size is used, falling
  // back to the image size when it cannot be read.
  if (common != nullptr && common->dxFullScreen) return Size {kImageWidth, kImageHeight};
  Qor::Platform::DisplayInfo desktop;
  if (Qor::Platform::GetDesktopInfo(desktop) && desktop.width > 0 && desktop.height > 0) {
    return Size {desktop.width, desktop.height};
  }
  return Size {kImageWidth, kImageHeight};
}

Qor::CDisplayMailbox::Mode CGMain::CurrentMode() const {
  const CCommon* common = CCommon::GetSingleton();
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  bool fullScreen = holder != nullptr && holder->IsFullScreen();
  Qor::CDisplayMailbox::Mode mode;
  mode.width = m_client.width;
  mode.height = m_client.height;
  mode.exclusive = fullScreen && common != nullptr && common->dxFullScreen;
  mode.depth16 = common != nullptr ? common->display16Bit : 0;
  return mode;
}

bool CGMain::IsDeviceLostNow() const {
  // Without a renderer the device never counts as lost.
  return m_hooks.renderer && m_hooks.renderer->TestDevice() == Qor::DeviceStatus::Lost;
}

bool CGMain::Open(const std::string& title, bool openGL) {
  const CCommon* common = CCommon::GetSingleton();
  Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  m_scaled = ScaledSizeFor(common != nullptr ? common->screenSize : 0);
  m_currentScaled = m_scaled;
  bool fullScreen = holder != nullptr && holder->IsFullScreen();
  m_client = fullScreen ? FullScreenClientSize() : m_scaled;

  Qor::WindowCreateInfo info;
  info.className = "TavMainWindow";
  info.title = title;
  info.fullScreen = fullScreen;
  info.width = m_client.width;
  info.height = m_client.height;
  info.openGL = openGL;
  if (!Create(info)) return false;
  Qor::Platform::DisableScreenSaver();

  // The viewport is posted before the game thread starts, so its first Take already has it.
  m_viewport = CenteredViewport(m_client, m_scaled);
  m_display.SetViewport(m_viewport);
  if (holder != nullptr) holder->SetMainWindow(GetHWND());
  if (Qor::CInput* input = Qor::CInput::GetSingleton()) {
    input->SetForegroundQuery([this] { return IsForeground(); });
  }
  return true;
}

bool CGMain::OnInit() {
  Qor::IStdFPSWait* pacer = nullptr;
  if (m_pacerFactory) {
    pacer = m_pacerFactory();
  } else if (Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton(); holder && holder->GetStd()) {
    pacer = static_cast<Qor::IStdFPSWait*>(holder->GetStd()->CreateInstance(&Qor::IID_IStdFPSWait));
  }
  if (pacer == nullptr) {
    // Unpaced, the loop would spin: the game does not start.
    Qor::DebugPrintf("The frame pacer could not be made\n");
    return false;
  }
  m_pacer.Adopt(pacer);
  // The pacer runs before the thread starts, as the game thread's context requires.
  m_pacer->Start(kFramesPerSecond);

  m_quitEvent.Reset();
  Qor::GameThreadContext context;
  context.pacer = m_pacer.Get();
  context.quitEvent = &m_quitEvent;
  context.deviceLost = &m_deviceLost;
  context.display = &m_display;
  context.quitWindow = [this] { Quit(); };
  try {
    // The thread gets copies of the hooks and the context. The context's pointers name members of
    // this object, which is why every exit path joins the thread.
    m_gameThread = std::thread([hooks = m_hooks, context] { Qor::RunGameThread(hooks, context); });
  } catch (const std::system_error&) {
    Qor::DebugPrintf("The game thread could not be started\n");
    return false;
  }
  return true;
}

bool CGMain::OnIdle() {
  // While the device stays lost and the window is active, a reset is posted on each idle pass.
  // Each new post replaces the one not yet taken.
  if (m_deviceLost.load() && m_active.load()) m_display.PostReset(CurrentMode());
  return false;
}

int CGMain::OnExit() {
  // The event is set before the join, because the game loop only ends on this event.
  m_quitEvent.Set();
  // A loop that never started its game thread ran no game: that is a failed start.
  if (!m_gameThread.joinable()) return 1;
  m_gameThread.join();
  return 0;
}

int CGMain::DispatchQueuedEvents() {
  int count = 0;
  Qor::Platform::WindowEvent event;
  // Drains every pending event and returns how many were dispatched.
  while (Qor::Platform::PollWindowEvent(event)) {
    Dispatch(event);
    ++count;
  }
  return count;
}

int CGMain::WndProc(const Qor::Platform::WindowEvent& event) {
  using Qor::Platform::WindowEventType;
  using Qor::Platform::WindowKey;
  switch (event.type) {
    case WindowEventType::Minimized:
      // m_active gates the reset requests that OnIdle posts.
      m_active.store(false);
      break;
    case WindowEventType::Maximized:
    case WindowEventType::FocusGained:
      m_active.store(true);
      break;
    case WindowEventType::FocusLost:
      m_active.store(false);
      break;
    case WindowEventType::CloseRequest:
      Quit();
      break;
    case WindowEventType::KeyDown:
      // F5 with Alt held is a system key, which the size cycle does not see.
      if (event.key == WindowKey::F5 && !event.alt) CycleWindowSize();
      if (event.key == WindowKey::Return && event.alt) {
        const CCommon* common = CCommon::GetSingleton();
        if (common == nullptr || common->fullScreenAllowed) ToggleFullScreen();
      }
      break;
    default:
      break;
  }
  return 0;
}

void CGMain::CycleWindowSize() {
  CCommon* common = CCommon::GetSingleton();
  int32_t step = 0;
  if (common != nullptr) {
    common->screenSize = NextStep(common->screenSize);
    step = common->screenSize;
  }
  Size scaled = ScaledSizeFor(step);
  // While the device is lost, the step and m_currentScaled still advance, but the window, m_scaled
  // and the device are left alone.
  m_currentScaled = scaled;
  if (IsDeviceLostNow()) return;

  m_scaled = scaled;
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  bool fullScreen = holder != nullptr && holder->IsFullScreen();
  if (!fullScreen) {
    m_client = scaled;
    if (m_window) m_window->SetWindowed(scaled.width, scaled.height);
  }
  m_viewport = CenteredViewport(m_client, m_scaled);
  // In full screen the client keeps the desktop size, so only the viewport moves; in a window the
  // back buffer must change size too.
  if (fullScreen) {
    // In full screen only the viewport changes.
    m_display.SetViewport(m_viewport);
  } else {
    m_display.PostModeChange(CurrentMode(), m_viewport);
  }
}

void CGMain::ToggleFullScreen() {
  // A lost device ignores the toggle entirely, so the full-screen flag is left unchanged.
  if (IsDeviceLostNow()) return;
  Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  bool fullScreen = !(holder != nullptr && holder->IsFullScreen());
  if (holder != nullptr) holder->SetFullScreen(fullScreen);

  // Leaving full screen restores the client to the current scaled size.
  m_client = fullScreen ? FullScreenClientSize() : m_scaled;
  m_viewport = CenteredViewport(m_client, m_scaled);
  m_display.PostModeChange(CurrentMode(), m_viewport);
  if (m_window) {
    if (fullScreen) {
      m_window->SetFullScreen();
    } else {
      m_window->SetWindowed(m_scaled.width, m_scaled.height);
    }
  }
}
