// The program's main window: its initialisation starts the frame pacer and the game thread,
// its idle hook asks for a lost device to be reset, its window procedure handles activation,
// closing, the full-screen toggle (Alt+Enter) and the window-size cycle (F5); its exit joins
// the game thread.
//
// The window changes on the main thread; the device work that follows (mode changes, the
// texture and text restore) is handed to the game thread and done between frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "game/Core/FrameLoop.h"
#include "game/Core/GWindow.h"
#include "game/Core/ManualResetEvent.h"
#include "game/Core/Screen.h"
#include "game/Core/Singleton.h"
#include "interfaces/IQorStd.h"
#include "interfaces/QorPtr.h"

class CGMain : public Qor::CGWindow, public Qor::singleton<CGMain> {
public:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
  };
  // Makes a frame pacer (count 1), or null.
  using PacerFactory = std::function<Qor::IStdFPSWait*()>;

  static constexpr int32_t kImageWidth = Qor::kScreenWidth;
  static constexpr int32_t kImageHeight = Qor::kScreenHeight;

  CGMain();
  ~CGMain() override;

  // Start-up: the sizes from the settings (CCommon's ScreenSize and DXFullScreen, the module
  // holder's full-screen flag), the window "TavMainWindow" with the title, the viewport; the
  // window is stored in the module holder and installed as the input object's foreground.
  // False when the window cannot be created.
  bool Open(const std::string& title, bool openGL = true);

  // The scaled image size of a window-size step: 640x480 times {1, 1.5, 2, 2.5, 3}[step mod 5],
  // the remainder taken non-negative (-1 selects 3.0).
  static Size ScaledSizeFor(int32_t screenSize);
  // A rectangle of the scaled size centred in the client area (halves truncated towards zero).
  static Qor::ViewportRect CenteredViewport(Size client, Size scaled);

  // Main-thread view of the sizes (the game thread draws with the viewport it was handed).
  virtual const Qor::ViewportRect* GetViewport() const { return &m_viewport; }
  virtual Size GetClientSize() const { return m_client; }
  virtual void SetClientSize(Size size) { m_client = size; }
  virtual Size GetScaledSize() const { return m_scaled; }
  virtual void SetScaledSize(Size size) { m_scaled = size; }
  // The scaled size of the current window-size step (advances with F5 even while the device is
  // lost, when the window itself stays).
  Size GetCurrentScaledSize() const { return m_currentScaled; }

  // Registered by the program's entry before Run.
  void SetGameThreadHooks(Qor::GameThreadHooks hooks) { m_hooks = std::move(hooks); }
  // Replaces the standard module's pacer (tests).
  void SetPacerFactory(PacerFactory factory) { m_pacerFactory = std::move(factory); }

  bool IsActive() const { return m_active.load(); }
  bool IsDeviceLost() const { return m_deviceLost.load(); }
  void SetDeviceLost(bool lost) { m_deviceLost.store(lost); }
  Qor::CDisplayMailbox& GetDisplayMailbox() { return m_display; }
  Qor::IStdFPSWait* GetPacer() const { return m_pacer.Get(); }

  // Also forgets the window in the module holder.
  void Destroy() override;
  bool OnInit() override;
  bool OnIdle() override;
  // Sets the quit event and joins the game thread: 0, or 1 when no game thread was started.
  int OnExit() override;
  int WndProc(const Qor::Platform::WindowEvent& event) override;

  // Dispatches every event already queued, without idle work (tests drive the window this way).
  int DispatchQueuedEvents();

private:
  void CycleWindowSize();
  void ToggleFullScreen();
  bool IsDeviceLostNow() const;
  Size FullScreenClientSize() const;
  Qor::CDisplayMailbox::Mode CurrentMode() const;

  Qor::QorPtr<Qor::IStdFPSWait> m_pacer;
  PacerFactory m_pacerFactory;
  Qor::GameThreadHooks m_hooks;
  std::atomic<bool> m_deviceLost {false};
  std::atomic<bool> m_active {false};
  std::thread m_gameThread;
  Qor::CManualResetEvent m_quitEvent;
  Qor::CDisplayMailbox m_display;
  Qor::ViewportRect m_viewport;
  Size m_client {kImageWidth, kImageHeight};
  Size m_scaled {kImageWidth, kImageHeight};
  Size m_currentScaled {kImageWidth, kImageHeight};
};
