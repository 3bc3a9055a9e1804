#include "tests/support/ProgramWatch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QOR_WATCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_WATCH_SANITIZED 1
#endif
#endif

namespace QorTest {

namespace {

char g_running[512];
std::atomic<size_t> g_runningLength {0};

extern "C" void OnFatalSignal(int signal) {
  SayWhichProgram();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Say(const char* text) {
  if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

}  // namespace

void SayWhichProgram() {
  const size_t length = g_runningLength.load();
  if (length > 0 && ::write(STDERR_FILENO, g_running, length) < 0) return;
}

void NoteRunning(const std::string& text) {
  // A sanitizer build keeps the sanitizers' own handlers where they have them (they report where it
  // crashed, then the hooks below say which program ran); an abort or a trap they leave alone.
  static const bool installed = [] {
#ifdef QOR_WATCH_SANITIZED
    for (int signal : {SIGABRT, SIGILL}) std::signal(signal, &OnFatalSignal);
#else
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, &OnFatalSignal);
#endif
    return true;
  }();
  (void)installed;
  g_runningLength = 0;
  const size_t n = std::min(text.size(), sizeof g_running);
  std::memcpy(g_running, text.data(), n);
  g_runningLength = n;
}

void NoteNothingRunning() { g_runningLength = 0; }

namespace {

using Clock = std::chrono::steady_clock;

// The watch's thread, started with the first watch and never ended: it looks at the tick under
// way a few times a second, which costs the ticks nothing.
class Watchdog {
public:
  static Watchdog& Get() {
    // Never destroyed: the thread may still look at it while the process ends.
    static Watchdog* const watchdog = new Watchdog;
    return *watchdog;
  }

  void Watch(Qor::CManualResetEvent* quit) {
    std::lock_guard lock(m_mutex);
    m_quit = quit;
  }

  void Begin() {
    m_gaveUp = false;
    m_tickStart = Clock::now().time_since_epoch().count();
  }
  // Whether the tick was given up.
  bool End() {
    m_tickStart = 0;
    return m_gaveUp;
  }

private:
  Watchdog() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const int64_t start = m_tickStart;
      if (start == 0) continue;
      const auto ran = Clock::now() - Clock::time_point(Clock::duration(start));
      if (ran > TickWatch::kGiveUpAfter && !m_gaveUp) {
        std::lock_guard lock(m_mutex);
        if (m_quit != nullptr && m_tickStart == start) {
          m_gaveUp = true;
          m_quit->Set();
        }
      }
      if (ran > TickWatch::kGiveUpAfter + TickWatch::kEndAfter && m_tickStart == start) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "\nA tick ran past %lld s and did not end %lld s after the quit request: the quit check never "
                      "gave it up. The test program ends.",
                      static_cast<long long>(TickWatch::kGiveUpAfter.count()),
                      static_cast<long long>(TickWatch::kEndAfter.count()));
        Say(text);
        SayWhichProgram();
        Say("\n");
        std::_Exit(EXIT_FAILURE);
      }
    }
  }

  std::mutex m_mutex;
  Qor::CManualResetEvent* m_quit = nullptr;
  std::atomic<int64_t> m_tickStart {0};  // the tick's start on the clock; 0 while none runs
  std::atomic<bool> m_gaveUp {false};
};

}  // namespace

TickWatch::TickWatch(Qor::CManualResetEvent& quit) { Watchdog::Get().Watch(&quit); }

TickWatch::~TickWatch() { Watchdog::Get().Watch(nullptr); }

bool TickWatch::Tick(const std::function<void()>& tick) {
  Watchdog& watchdog = Watchdog::Get();
  watchdog.Begin();
  tick();
  return !watchdog.End();
}

}  // namespace QorTest

#ifdef QOR_WATCH_SANITIZED
// Hooks a program may provide: AddressSanitizer ends its report with the summary through the
// first, UndefinedBehaviorSanitizer calls the second before each report.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  if (::write(STDERR_FILENO, summary, std::strlen(summary)) < 0 || ::write(STDERR_FILENO, "\n", 1) < 0) return;
  QorTest::SayWhichProgram();
}
extern "C" void __ubsan_on_report() { QorTest::SayWhichProgram(); }
#endif
