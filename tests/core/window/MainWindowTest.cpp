// The main window under SDL's offscreen video driver: F5 and Alt+Enter arrive as window-system
// events; the sizes, the viewport, the window itself and the device work handed to the game
// thread are checked. Then the loop with its game thread, ended by closing the window and by
// the scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "game/Core/Common.h"
#include "game/Core/GMain.h"
#include "game/Core/QorHelp.h"
#include "platform/window/Events.h"
#include "platform/window/Window.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::DeviceStatus;
using Qor::ViewportRect;
using Qor::Platform::WindowEventType;
using Qor::Platform::WindowKey;
using Size = CGMain::Size;

class FakePacer : public Qor::CQorObject<Qor::IStdFPSWait> {
public:
  bool IsSkip() override { return false; }
  void Start(uint32_t fps) override { started = fps; }
  void Stop() override {}
  uint32_t Wait() override { return 1; }
  uint32_t started = 0;
};

class FakeRenderer : public Qor::IFrameRenderer {
public:
  void OnThreadStart() override {}
  bool DrawFrame(Qor::CTaskManager&, const ViewportRect&) override {
    ++frames;
    return true;
  }
  DeviceStatus TestDevice() override { return status; }
  void ChangeMode(int32_t, int32_t, bool, int32_t) override {}
  void OnThreadEnd() override {}
  std::atomic<DeviceStatus> status {DeviceStatus::Ok};
  std::atomic<int> frames {0};
};

// A window whose start-up returns only once the game thread has asked it to quit, as happens
// when a game ends on its first frames while a busy machine delays the main thread.
class LateStartWindow : public CGMain {
public:
  bool OnInit() override {
    if (!CGMain::OnInit()) return false;
    for (int i = 0; i < 10000 && !IsQuitting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quitDuringStart = IsQuitting();
    return true;
  }
  bool OnIdle() override {
    // A loop that turns after the game asked to quit has lost the request and would wait for
    // ever: note it and end the loop.
    if (!IsQuitting()) {
      lostQuit = true;
      Quit();
    }
    return CGMain::OnIdle();
  }
  bool quitDuringStart = false;
  bool lostQuit = false;
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Qor::Platform::StartVideo());
    ASSERT_TRUE(Qor::Platform::GetDesktopInfo(desktop));
    SDL_FlushAll();
  }
  void TearDown() override {
    window.reset();
    Qor::Platform::StopVideo();
  }
  static void SDL_FlushAll() {
    Qor::Platform::WindowEvent event;
    while (Qor::Platform::PollWindowEvent(event)) {
    }
  }
  void Open(bool fullScreen, int32_t screenSize = 0) {
    holder.SetFullScreen(fullScreen);
    common.screenSize = screenSize;
    if (lateStart) {
      window = std::make_unique<LateStartWindow>();
    } else {
      window = std::make_unique<CGMain>();
    }
    // No OpenGL surface: nothing here draws.
    ASSERT_TRUE(window->Open("\x83\x65\x83\x58\x83\x67", false));  // "テスト"
    EXPECT_EQ(holder.GetMainWindow(), window->GetHWND());
    window->DispatchQueuedEvents();
  }
  void Key(WindowKey key, bool alt, bool repeat = false) {
    Qor::Platform::PushKeyDown(key, alt, repeat, window->GetNativeWindow()->GetId());
    window->DispatchQueuedEvents();
  }
  Size NativeSize() const {
    Size size;
    window->GetNativeWindow()->GetClientSize(size.width, size.height);
    return size;
  }

  QorTest::TempGameFolder folder;
  Qor::CQorHelp holder {folder.Path(), folder.Path() + "System"};
  CCommon common;
  std::unique_ptr<CGMain> window;
  bool lateStart = false;
  Qor::Platform::DisplayInfo desktop;
};

TEST_F(MainWindowTest, FiveF5PressesReturnTo640x480) {
  Open(false);
  EXPECT_EQ(window->GetClientSize(), (Size {640, 480}));
  EXPECT_EQ(*window->GetViewport(), (ViewportRect {0, 0, 640, 480}));
  EXPECT_EQ(NativeSize(), (Size {640, 480}));

  const Size sizes[] = {{960, 720}, {1280, 960}, {1600, 1200}, {1920, 1440}, {640, 480}};
  for (int i = 0; i < 5; ++i) {
    Key(WindowKey::F5, false, i == 2);  // key repeat cycles as well
    const Size& size = sizes[i];
    EXPECT_EQ(common.screenSize, i + 1);
    EXPECT_EQ(window->GetScaledSize(), size) << i;
    EXPECT_EQ(window->GetClientSize(), size) << i;
    EXPECT_EQ(*window->GetViewport(), (ViewportRect {0, 0, size.width, size.height})) << i;
    EXPECT_EQ(NativeSize(), size) << i;
    Qor::CDisplayMailbox::Work work = window->GetDisplayMailbox().Take();
    EXPECT_TRUE(work.changeMode) << i;
    EXPECT_EQ(work.mode.width, size.width);
    EXPECT_EQ(work.mode.height, size.height);
    EXPECT_FALSE(work.mode.exclusive);
    EXPECT_EQ(work.viewport, (ViewportRect {0, 0, size.width, size.height}));
  }
  window->Destroy();
  EXPECT_EQ(window->GetHWND(), nullptr);
  EXPECT_EQ(holder.GetMainWindow(), nullptr);
}

TEST_F(MainWindowTest, AltEnterTogglesFullScreenAndBack) {
  Open(false, 1);
  Key(WindowKey::Return, true);
  EXPECT_TRUE(holder.IsFullScreen());
  const Size screen {desktop.width, desktop.height};
  EXPECT_EQ(window->GetClientSize(), screen);
  EXPECT_EQ(window->GetScaledSize(), (Size {960, 720}));
  ViewportRect centred = CGMain::CenteredViewport(screen, {960, 720});
  EXPECT_EQ(*window->GetViewport(), centred);
  EXPECT_TRUE(window->GetNativeWindow()->IsFullScreen());
  EXPECT_EQ(NativeSize(), screen);
  Qor::CDisplayMailbox::Work work = window->GetDisplayMailbox().Take();
  EXPECT_TRUE(work.changeMode);
  EXPECT_EQ(work.mode.width, screen.width);
  EXPECT_FALSE(work.mode.exclusive);

  // F5 in full screen changes only the viewport.
  Key(WindowKey::F5, false);
  EXPECT_EQ(window->GetClientSize(), screen);
  EXPECT_EQ(*window->GetViewport(), CGMain::CenteredViewport(screen, {1280, 960}));
  work = window->GetDisplayMailbox().Take();
  EXPECT_FALSE(work.changeMode);
  EXPECT_EQ(work.viewport, CGMain::CenteredViewport(screen, {1280, 960}));

  // Back to a window of the scaled size.
  Key(WindowKey::Return, true);
  EXPECT_FALSE(holder.IsFullScreen());
  EXPECT_FALSE(window->GetNativeWindow()->IsFullScreen());
  EXPECT_EQ(window->GetClientSize(), (Size {1280, 960}));
  EXPECT_EQ(*window->GetViewport(), (ViewportRect {0, 0, 1280, 960}));
  EXPECT_EQ(NativeSize(), (Size {1280, 960}));
  work = window->GetDisplayMailbox().Take();
  EXPECT_TRUE(work.changeMode);
  EXPECT_EQ(work.mode.width, 1280);
}

TEST_F(MainWindowTest, ExclusiveFullScreenKeepsA640x480BackBuffer) {
  common.dxFullScreen = true;
  Open(true, 1);
  EXPECT_EQ(window->GetClientSize(), (Size {640, 480}));
  EXPECT_EQ(*window->GetViewport(), (ViewportRect {-160, -120, 800, 600}));
  Key(WindowKey::F5, false);
  EXPECT_EQ(*window->GetViewport(), (ViewportRect {-320, -240, 960, 720}));
  // Leaving and entering full screen again asks for the exclusive mode.
  Key(WindowKey::Return, true);
  Key(WindowKey::Return, true);
  Qor::CDisplayMailbox::Work work = window->GetDisplayMailbox().Take();
  EXPECT_TRUE(work.changeMode);
  EXPECT_TRUE(work.mode.exclusive);
  EXPECT_EQ(work.mode.width, 640);
}

TEST_F(MainWindowTest, KeysThatDoNothing) {
  common.fullScreenAllowed = false;
  Open(false);
  Key(WindowKey::Return, true);   // full screen not allowed
  Key(WindowKey::Return, false);  // Enter alone
  Key(WindowKey::F5, true);       // Alt+F5 is a system key
  Key(WindowKey::Other, false);
  EXPECT_FALSE(holder.IsFullScreen());
  EXPECT_EQ(common.screenSize, 0);
  EXPECT_EQ(window->GetClientSize(), (Size {640, 480}));
  EXPECT_FALSE(window->GetDisplayMailbox().Take().changeMode);
}

TEST_F(MainWindowTest, LostDeviceHoldsTheWindow) {
  Open(false);
  auto renderer = std::make_shared<FakeRenderer>();
  Qor::GameThreadHooks hooks;
  hooks.renderer = renderer;
  window->SetGameThreadHooks(hooks);
  renderer->status = DeviceStatus::Lost;

  Key(WindowKey::F5, false);
  EXPECT_EQ(common.screenSize, 1);  // the step advances
  EXPECT_EQ(window->GetCurrentScaledSize(), (Size {960, 720}));
  EXPECT_EQ(window->GetScaledSize(), (Size {640, 480}));
  EXPECT_EQ(NativeSize(), (Size {640, 480}));
  Key(WindowKey::Return, true);
  EXPECT_FALSE(holder.IsFullScreen());
  EXPECT_FALSE(window->GetDisplayMailbox().Take().changeMode);

  // A lost device is reset only while the window is active.
  window->SetDeviceLost(true);
  window->OnIdle();
  EXPECT_FALSE(window->GetDisplayMailbox().Take().reset);
  Qor::Platform::PushWindowState(WindowEventType::FocusGained, window->GetNativeWindow()->GetId());
  window->DispatchQueuedEvents();
  EXPECT_TRUE(window->IsActive());
  EXPECT_TRUE(window->IsForeground());
  EXPECT_FALSE(window->OnIdle());
  Qor::CDisplayMailbox::Work work = window->GetDisplayMailbox().Take();
  EXPECT_TRUE(work.reset);
  EXPECT_EQ(work.mode.width, 640);

  Qor::Platform::PushWindowState(WindowEventType::Minimized, window->GetNativeWindow()->GetId());
  window->DispatchQueuedEvents();
  EXPECT_FALSE(window->IsActive());
  Qor::Platform::PushWindowState(WindowEventType::FocusLost, window->GetNativeWindow()->GetId());
  window->DispatchQueuedEvents();
  EXPECT_FALSE(window->IsForeground());
  window->OnIdle();
  EXPECT_FALSE(window->GetDisplayMailbox().Take().reset);
}

// A system that counts its updates and, when asked, ends the game on its second one.
class CountingSystem : public Qor::CSystem {
public:
  CountingSystem(std::atomic<int>& updates, bool endsTheGame) : m_updates(updates), m_ends(endsTheGame) {}
  void Update() override {
    if (++m_updates == 2 && m_ends) GetManager()->ReturnSystem();
  }
  void Draw() override {}

private:
  std::atomic<int>& m_updates;
  bool m_ends;
};

class WindowLoopTest : public MainWindowTest {
protected:
  int RunLoop(bool scriptsEndTheGame, bool closeFirst = false) {
    Open(false);
    if (closeFirst) Qor::Platform::PushCloseRequest(window->GetNativeWindow()->GetId());
    auto renderer = std::make_shared<FakeRenderer>();
    Qor::GameThreadHooks hooks;
    hooks.renderer = renderer;
    hooks.firstSystem = [this, scriptsEndTheGame] { new CountingSystem(updates, scriptsEndTheGame); };
    hooks.runEndHook = [this] { ++endHooks; };
    window->SetGameThreadHooks(hooks);
    window->SetPacerFactory([this] {
      pacer = new FakePacer;
      return pacer;
    });
    return window->Run();
  }
  std::atomic<int> updates {0};
  std::atomic<int> endHooks {0};
  FakePacer* pacer = nullptr;
};

TEST_F(WindowLoopTest, ClosingTheWindowEndsTheGameThreadInOrder) {
  EXPECT_EQ(RunLoop(false, true), 0);
  EXPECT_EQ(endHooks.load(), 1);
  EXPECT_TRUE(window->IsQuitting());
  ASSERT_NE(window->GetPacer(), nullptr);
  EXPECT_EQ(pacer->started, 60u);
}

TEST_F(WindowLoopTest, ScriptsEndingTheGameCloseTheWindowAtOnce) {
  // No event is queued: the game thread's quit wakes the loop.
  EXPECT_EQ(RunLoop(true), 0);
  EXPECT_EQ(updates.load(), 2);
  EXPECT_EQ(endHooks.load(), 0);
}

TEST_F(WindowLoopTest, AGameThatEndsBeforeTheLoopStartsStillClosesIt) {
  lateStart = true;
  EXPECT_EQ(RunLoop(true), 0);
  auto& late = static_cast<LateStartWindow&>(*window);
  EXPECT_TRUE(late.quitDuringStart);
  EXPECT_FALSE(late.lostQuit);
  EXPECT_EQ(updates.load(), 2);
}

TEST_F(WindowLoopTest, NoPacerNoGame) {
  Open(false);
  window->SetPacerFactory([]() -> Qor::IStdFPSWait* { return nullptr; });
  EXPECT_EQ(window->Run(), 1);  // a failed start, which the program ends with 1
  EXPECT_EQ(window->GetPacer(), nullptr);
}

}  // namespace
