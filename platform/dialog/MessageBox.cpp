#include "platform/dialog/MessageBox.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/text/Cp932.h"

namespace Qor::Platform {
namespace {

struct SinkState {
  std::mutex mutex;
  MessageBoxSink sink;
};

SinkState& State() {
  static SinkState state;
  return state;
}

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A desktop is there to show the box: a display server is named and the video driver (chosen
// or forced) is not one of the headless ones.
bool DisplayAvailable() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                            std::strcmp(driver, "evdev") == 0))
    return false;
  return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

// The signal that asked the program to end while a box was up (0: none). A lock-free atomic,
// which a signal handler may store to.
std::atomic<int> g_endSignal {0};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe through which the signal handler wakes the wait for the box at once (a handler may
// write but never notify). Made with the first box and kept for the process, so that a handler
// running late on another thread never writes to a descriptor that was closed and reused.
// Non-blocking at both ends: a full pipe already holds a wake-up.
struct WakePipe {
  int read = -1;
  int write = -1;
};
std::atomic<int> g_wakeWrite {-1};

WakePipe& GetWakePipe() {
  static WakePipe pipe = [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return WakePipe {};
    return WakePipe {fds[0], fds[1]};
  }();
  return pipe;
}

// Empties a non-blocking pipe.
void Drain(int fd) {
  char bytes[64];
  while (fd >= 0 && ::read(fd, bytes, sizeof bytes) > 0) {}
}

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, kEndSignals.size()> g_previousActions {};

void OnEndSignal(int number, siginfo_t* info, void* context) {
  g_endSignal.store(number);
  if (const int fd = g_wakeWrite.load(); fd >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(fd, "!", 1);
    errno = saved;
  }
  for (size_t i = 0; i < kEndSignals.size(); ++i) {
    if (kEndSignals[i] != number) continue;
    const struct sigaction& previous = g_previousActions[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      if (previous.sa_sigaction != nullptr) previous.sa_sigaction(number, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(number);
    }
  }
}

bool IsIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Hears the requests to end the program for as long as a box is up; a signal that the program
// was started with ignored stays ignored.
class EndSignalWatch {
public:
  EndSignalWatch() {
    g_endSignal.store(0);
    Drain(GetWakePipe().read);
    g_wakeWrite.store(GetWakePipe().write);
    for (size_t i = 0; i < kEndSignals.size(); ++i) {
      if (::sigaction(kEndSignals[i], nullptr, &g_previousActions[i]) != 0 || IsIgnored(g_previousActions[i])) continue;
      struct sigaction action {};
      action.sa_sigaction = &OnEndSignal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      m_installed[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
  }
  ~EndSignalWatch() {
    for (size_t i = 0; i < kEndSignals.size(); ++i) {
      if (m_installed[i]) ::sigaction(kEndSignals[i], &g_previousActions[i], nullptr);
    }
    g_wakeWrite.store(-1);
  }
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;

  bool EndRequested() const { return g_endSignal.load() != 0; }
  // Becomes readable when an end is requested.
  int WakeFd() const { return GetWakePipe().read; }

private:
  std::array<bool, kEndSignals.size()> m_installed {};
};

// One box at a time: the watch's saved actions are process-wide.
std::mutex& BoxMutex() {
  static std::mutex mutex;
  return mutex;
}

// A box that is shown by the thread's child processes (SDL shows its X11 box in a forked child
// and a Wayland one through zenity): those children are sent the signal.
bool CloseBoxProcesses(pid_t thread, int number) {
  // Opened close-on-exec like every descriptor of the program: another thread may be starting a
  // program at this moment.
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string list;
  char block[512];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) list.append(block, static_cast<size_t>(got));
  ::close(fd);
  bool any = false;
  for (const char* at = list.c_str(); *at != '\0';) {
    char* next = nullptr;
    const long child = std::strtol(at, &next, 10);
    if (next == at) break;
    if (child > 0 && ::kill(static_cast<pid_t>(child), number) == 0) any = true;
    at = next;
  }
  return any;
}

// What a box runs on its own thread: done is set, and a byte written into the pipe, when the box
// was dismissed. Shared with a box thread that may outlive the wait.
struct BoxRun {
  BoxRun() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      doneRead = fds[0];
      doneWrite = fds[1];
    }
  }
  ~BoxRun() {
    if (doneRead >= 0) ::close(doneRead);
    if (doneWrite >= 0) ::close(doneWrite);
  }
  BoxRun(const BoxRun&) = delete;
  BoxRun& operator=(const BoxRun&) = delete;

  std::mutex mutex;
  bool done = false;
  pid_t thread = 0;
  int doneRead = -1;
  int doneWrite = -1;
};

// Waits until one of the descriptors is readable, or the time is up (negative: no limit). Without
// a pipe (none could be made) it only naps, and the caller looks again.
void WaitForEither(int first, int second, int timeoutMs) {
  if (first < 0 || second < 0) timeoutMs = timeoutMs < 0 ? 20 : std::min(timeoutMs, 20);
  std::array<pollfd, 2> fds {pollfd {first, POLLIN, 0}, pollfd {second, POLLIN, 0}};
  while (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno == EINTR) {}
}

void ShowOnDesktopOrStderr(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  std::string utf8Title = Cp932ToUtf8(title);
  std::string utf8Text = Cp932ToUtf8(text);
  if (DisplayAvailable()) {
    Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, utf8Title.c_str(), utf8Text.c_str(), nullptr) == 0) return;
    // A box closed because the program is ending is not shown again as text.
    if (g_endSignal.load() != 0) return;
  }
  const char* kind = icon == MessageBoxIcon::Error ? "error" : icon == MessageBoxIcon::Warning ? "warning" : "information";
  std::fprintf(stderr, "[%s] %s\n%s\n", kind, utf8Title.c_str(), utf8Text.c_str());
  std::fflush(stderr);
}

}  // namespace

bool ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon) {
  MessageBoxSink sink;
  {
    std::lock_guard lock(State().mutex);
    sink = State().sink;
  }
  std::lock_guard oneBox(BoxMutex());
  // The box waits for the user on a thread of its own, so that this one can hear a request to
  // end the program meanwhile; the watch is up before the box is.
  EndSignalWatch watch;
  auto run = std::make_shared<BoxRun>();
  std::thread box([run, sink = std::move(sink), title, text, icon] {
    {
      std::lock_guard lock(run->mutex);
      run->thread = static_cast<pid_t>(::syscall(SYS_gettid));
    }
    if (sink) {
      sink(title, text, icon);
    } else {
      ShowOnDesktopOrStderr(title, text, icon);
    }
    std::lock_guard lock(run->mutex);
    run->done = true;
    if (run->doneWrite >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(run->doneWrite, "!", 1);
    }
  });

  std::unique_lock lock(run->mutex);
  // Either the box is dismissed or an end is requested; each wakes this wait at once.
  while (!run->done && !watch.EndRequested()) {
    lock.unlock();
    WaitForEither(run->doneRead, watch.WakeFd(), -1);
    lock.lock();
    // A wake-up with no request behind it is a late one from an earlier box's watch.
    if (!watch.EndRequested()) Drain(watch.WakeFd());
  }
  if (!run->done) {
    // The program is ending: the box's own processes are killed outright (a request it could
    // ignore, as a box started under nohup ignores a hang-up, would hold the end up), which lets
    // its thread reap them and finish. A box that runs inside this process cannot be closed
    // from outside and is left to the end of the process.
    const pid_t thread = run->thread;
    lock.unlock();
    const bool closing = thread != 0 && CloseBoxProcesses(thread, SIGKILL);
    lock.lock();
    if (closing) {
      // A killed process ends at once; the bound only guards against a thread that does not
      // finish after its box is gone.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!run->done && std::chrono::steady_clock::now() < limit) {
        lock.unlock();
        WaitForEither(run->doneRead, run->doneRead, 100);
        lock.lock();
      }
    }
  }
  const bool answered = !watch.EndRequested();
  const bool finished = run->done;
  lock.unlock();
  if (finished) {
    box.join();
  } else {
    box.detach();
  }
  return answered;
}

void SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard lock(State().mutex);
  State().sink = std::move(sink);
}

}  // namespace Qor::Platform
