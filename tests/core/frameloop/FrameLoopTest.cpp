// The game thread's frame loop with a fake system, a fake pacer and a fake device.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/Core/FrameLoop.h"
#include "game/Core/Input.h"
#include "interfaces/IQorStd.h"
#include "tests/support/FakeKeyboard.h"

namespace {

using Qor::DeviceStatus;

// What happened, in order, across the fakes.
struct Journal {
  // Each entry is one whole event name; tests compare the full sequence, so an extra or reordered
  // event fails them.
  std::vector<std::string> events;
  void Add(const std::string& e) { events.push_back(e); }
  // Counts exact matches only, so Count("draw") does not include the "system draw" entries.
  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
};

class FakePacer : public Qor::CQorObject<Qor::IStdFPSWait> {
public:
  // Frames past the end of skips are never skipped; an empty skips vector skips nothing.
  bool IsSkip() override { return frame < skips.size() && skips[frame]; }
  void Start(uint32_t) override {}
  void Stop() override {}
  // The first call leaves frame at 0 and each later call moves it on by one, so after the first
  // call frame is always waits - 1.
  uint32_t Wait() override {
    ++waits;
    if (waits > 1) ++frame;
    return 0;
  }
  std::vector<bool> skips;
  size_t frame = 0;
  int waits = 0;
};

class FakeRenderer : public Qor::IFrameRenderer {
public:
  explicit FakeRenderer(Journal& journal) : m_journal(journal) {}
  void OnThreadStart() override { m_journal.Add("start"); }
  // tasks.Draw() runs before the "draw" entry is added, so anything it logs comes first in the
  // journal; returning presentWorks lets a test make the present fail.
  bool DrawFrame(Qor::CTaskManager& tasks, const Qor::ViewportRect& viewport) override {
    tasks.Draw();
    lastViewport = viewport;
    m_journal.Add("draw");
    return presentWorks;
  }
  DeviceStatus TestDevice() override { return status; }
  // The entry spells out every argument: (1024, 768, true, 1) logs "mode 1024x768 exclusive 16".
  // Only NotReset turns into Ok, so a Lost status survives a mode change.
  void ChangeMode(int32_t width, int32_t height, bool exclusive, int32_t depth16) override {
    m_journal.Add("mode " + std::to_string(width) + "x" + std::to_string(height) + (exclusive ? " exclusive" : "") +
                  (depth16 ? " 16" : ""));
    if (status == DeviceStatus::NotReset) status = DeviceStatus::Ok;
  }
  void OnThreadEnd() override { m_journal.Add("end"); }

  bool presentWorks = true;
  DeviceStatus status = DeviceStatus::Ok;
  Qor::ViewportRect lastViewport;

private:
  Journal& m_journal;
};

// A system that runs a scripted action on each of its updates.
class FakeSystem : public Qor::CSystem {
public:
  // onUpdate receives the number of earlier updates, starting at 0.
  FakeSystem(Journal& journal, std::function<void(int frame, FakeSystem&)> onUpdate)
      : m_journal(journal), m_onUpdate(std::move(onUpdate)) {}
  void Update() override {
    m_journal.Add("update");
    if (m_onUpdate) m_onUpdate(m_frame, *this);
    // Incremented after the callback, so the first callback sees frame 0.
    ++m_frame;
  }
  void Draw() override { m_journal.Add("system draw"); }

private:
  Journal& m_journal;
  std::function<void(int, FakeSystem&)> m_onUpdate;
  int m_frame = 0;
};

class FrameLoopTest : public ::testing::Test {
protected:
  // Each test gets fresh fakes. makeScriptSystem hands back a null pointer whose deleter still
  // runs when the last copy goes, so "scripts gone" marks when the loop drops the script object.
  void SetUp() override {
    renderer = std::make_shared<FakeRenderer>(journal);
    context.pacer = &pacer;
    context.quitEvent = &quit;
    context.deviceLost = &deviceLost;
    context.display = &display;
    context.quitWindow = [this] { journal.Add("quit window"); };
    hooks.renderer = renderer;
    hooks.runEndHook = [this] { journal.Add("end hook"); };
    hooks.makeScriptSystem = [this] {
      journal.Add("scripts made");
      return std::shared_ptr<void>(nullptr, [this](void*) { journal.Add("scripts gone"); });
    };
  }
  // The system quits through the quit event after the given number of updates.
  void QuitAfter(int frames, std::function<void(int, FakeSystem&)> extra = nullptr) {
    // extra runs before the quit check, on the same update. With frames = 2 the quit event is set
    // during the second update (frame 1).
    hooks.firstSystem = [this, frames, extra] {
      new FakeSystem(journal, [this, frames, extra](int frame, FakeSystem& system) {
        if (extra) extra(frame, system);
        if (frame + 1 == frames) quit.Set();
      });
    };
  }
  // Runs the whole game thread function on the test's own thread and returns its exit code.
  int Run() { return Qor::RunGameThread(hooks, context); }

  Journal journal;
  FakePacer pacer;
  Qor::CManualResetEvent quit;
  std::atomic<bool> deviceLost {false};
  Qor::CDisplayMailbox display;
  std::shared_ptr<FakeRenderer> renderer;
  Qor::GameThreadHooks hooks;
  Qor::GameThreadContext context;
};

// Shows the shutdown order: the end hook runs before the window is told to quit, and the script
// object outlives both until just before "end".
TEST_F(FrameLoopTest, QuitEventEndsTheLoopAfterTheEndHook) {
  QuitAfter(2);
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> expected = {
      "scripts made", "start", "update", "system draw", "draw", "update", "system draw", "draw",
      "end hook", "quit window", "scripts gone", "end"};
  EXPECT_EQ(journal.events, expected);
}

// The second and third frames are marked late: all four updates run, but only the first and last
// frames draw.
TEST_F(FrameLoopTest, LateFramesSkipDrawingButUpdate) {
  pacer.skips = {false, true, true, false};
  QuitAfter(4);
  Run();
  EXPECT_EQ(journal.Count("update"), 4);
  EXPECT_EQ(journal.Count("draw"), 2);
}

// Leaving through ReturnSystem instead of the quit event skips the end hook but still asks the
// window to quit once.
TEST_F(FrameLoopTest, ScriptsEndingTheGameStopWithoutAnotherFrame) {
  hooks.firstSystem = [this] {
    new FakeSystem(journal, [](int frame, FakeSystem& system) {
      if (frame == 1) system.GetManager()->ReturnSystem();
    });
  };
  Run();
  EXPECT_EQ(journal.Count("update"), 2);
  EXPECT_EQ(journal.Count("draw"), 1);
  EXPECT_EQ(journal.Count("end hook"), 0);
  EXPECT_EQ(journal.Count("quit window"), 1);
}

TEST_F(FrameLoopTest, FailedPresentStopsDrawingUntilTheDeviceIsReset) {
  // Starts with a failing present; frame 1 makes presents work again and sets NotReset, which
  // ChangeMode turns back to Ok.
  renderer->presentWorks = false;
  QuitAfter(5, [this](int frame, FakeSystem&) {
    if (frame == 1) {
      renderer->presentWorks = true;
      renderer->status = DeviceStatus::NotReset;
      display.PostReset(Qor::CDisplayMailbox::Mode {800, 600, false, 0});
    }
  });
  Run();
  // The first frame draws and fails; the second is not drawn (its update asks for the reset);
  // the third resets the device before its update and draws again.
  const std::vector<std::string> expected = {
      "scripts made", "start", "update", "system draw", "draw", "update", "mode 800x600", "update", "system draw",
      "draw", "update", "system draw", "draw", "update", "system draw", "draw",
      "end hook", "quit window", "scripts gone", "end"};
  EXPECT_EQ(journal.events, expected);
  // A reset that succeeds leaves the shared lost flag clear.
  EXPECT_FALSE(deviceLost.load());
}

// Two changes posted in one update: the later one replaces the earlier one, and its viewport
// reaches DrawFrame.
TEST_F(FrameLoopTest, ModeChangesAndViewportArriveBetweenFrames) {
  display.SetViewport(Qor::ViewportRect {0, 0, 640, 480});
  QuitAfter(2, [this](int frame, FakeSystem&) {
    if (frame == 0) {
      display.PostModeChange(Qor::CDisplayMailbox::Mode {1024, 768, true, 1}, Qor::ViewportRect {192, 144, 832, 624});
      display.PostModeChange(Qor::CDisplayMailbox::Mode {960, 720, false, 0}, Qor::ViewportRect {0, 0, 960, 720});
    }
  });
  Run();
  // Only the latest request is done, once.
  EXPECT_EQ(journal.Count("mode 960x720"), 1);
  EXPECT_EQ(journal.Count("mode 1024x768 exclusive 16"), 0);
  EXPECT_EQ(renderer->lastViewport, (Qor::ViewportRect {0, 0, 960, 720}));
}

TEST_F(FrameLoopTest, ModeChangeAskedWhileTheThreadStartsIsDoneBeforeTheFirstFrame) {
  // F5 pressed while the global script still runs: the window has its new size already.
  display.PostModeChange(Qor::CDisplayMailbox::Mode {960, 720, false, 0}, Qor::ViewportRect {0, 0, 960, 720});
  // The mode entry sits between "start" and the first "update".
  QuitAfter(1);
  Run();
  const std::vector<std::string> expected = {"scripts made", "start", "mode 960x720", "update", "system draw",
                                             "draw", "end hook", "quit window", "scripts gone", "end"};
  EXPECT_EQ(journal.events, expected);
  EXPECT_EQ(renderer->lastViewport, (Qor::ViewportRect {0, 0, 960, 720}));
}

// ChangeMode never turns Lost into Ok, and the flag stays set, so no frame draws.
TEST_F(FrameLoopTest, ResetIsNotTriedWhileTheDeviceCannotBeReset) {
  deviceLost = true;
  renderer->status = DeviceStatus::Lost;
  display.PostReset(Qor::CDisplayMailbox::Mode {});
  QuitAfter(2);
  Run();
  EXPECT_EQ(journal.Count("draw"), 0);
  EXPECT_TRUE(deviceLost.load());
}

// With no renderer there is no "start", "draw" or "end". The second run has no first system, so no
// update happens, yet the window is still asked to quit.
TEST_F(FrameLoopTest, WithoutRendererOrSystemNothingBreaks) {
  hooks.renderer = nullptr;
  QuitAfter(3);
  Run();
  EXPECT_EQ(journal.Count("update"), 3);
  EXPECT_EQ(journal.Count("draw"), 0);

  journal.events.clear();
  hooks.firstSystem.clear();
  Run();
  EXPECT_EQ(journal.Count("update"), 0);
  EXPECT_EQ(journal.Count("quit window"), 1);
}

// A keyboard with one key held throughout, to see the poll happen each frame.
TEST_F(FrameLoopTest, InputIsPolledBeforeEachUpdate) {
  // Key stays down for the whole run. IsPressed is true only on the poll where the key goes down,
  // so the false on the second update shows that a new poll ran before it.
  std::array<uint8_t, 256> keys {};
  keys[0x2C] = 0x80;
  Qor::CInput input(QorTest::NewKeyboardRoot(keys));
  ASSERT_TRUE(input.Init());
  input.SetForegroundQuery([] { return true; });
  std::vector<bool> pressed;
  QuitAfter(2, [&](int, FakeSystem&) { pressed.push_back(input.IsPressed(4, 1)); });
  Run();
  EXPECT_EQ(pressed, (std::vector<bool> {true, false}));
}

}  // namespace
