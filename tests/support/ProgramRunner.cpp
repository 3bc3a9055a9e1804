#include "tests/support/ProgramRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/support/TempGameFolder.h"

extern char** environ;

namespace QorTest {

namespace {

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The programs started and not yet waited for. A test that stops early (a failed assertion, an
// exception) would otherwise leave its game playing on after the test's folders are gone; holding
// the test program's output open, it also keeps ctest waiting on a test program that has ended.
std::mutex g_startedMutex;
std::vector<pid_t> g_started;

void Started(pid_t pid) {
  std::lock_guard lock(g_startedMutex);
  g_started.push_back(pid);
}

// waitpid, and the program's end noted once it has been waited for.
pid_t Reap(pid_t pid, int* status, int options) {
  const pid_t done = waitpid(pid, status, options);
  if (done == pid) {
    std::lock_guard lock(g_startedMutex);
    std::erase(g_started, pid);
  }
  return done;
}

// At the end of each test: every program it started and left running is ended, and the test fails.
class EndProgramsLeftRunning : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    std::vector<pid_t> left;
    {
      std::lock_guard lock(g_startedMutex);
      left.swap(g_started);
    }
    for (pid_t pid : left) {
      // Still this process's child until it is waited for (its number cannot go to another
      // process before), so a program the test waited for by itself is never signalled here.
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      ADD_FAILURE() << "the test left the program " << pid << " running; it was killed";
    }
  }
};

[[maybe_unused]] const bool g_endProgramsLeftRunning = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new EndProgramsLeftRunning);
  return true;
}();

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath,
                   const std::vector<std::string>& extraEnv, const StartConditions& conditions) {
  std::vector<std::string> replaced = extraEnv;
  auto isReplaced = [&replaced](const std::string& entry) {
    for (const std::string& r : replaced) {
      if (entry.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) == 0) return true;
    }
    return false;
  };
  if (!isReplaced("ASAN_OPTIONS=")) replaced.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!isReplaced(*e)) env.emplace_back(*e);
  }
  env.insert(env.end(), replaced.begin(), replaced.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore = args;
  argStore.insert(argStore.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The program hears the signals that end it as a program started from a terminal does, even
  // when the test runner ignores some of them; those it is to start with ignored are ignored here
  // while it starts (an ignored signal stays ignored across the start of a program).
  std::vector<int> ignored = conditions.ignoredSignals;
  if (conditions.fileSizeLimit != 0) ignored.push_back(SIGXFSZ);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    if (std::find(ignored.begin(), ignored.end(), number) == ignored.end()) sigaddset(&defaults, number);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::pair<int, struct sigaction>> kept;
  for (int number : ignored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    kept.emplace_back(number, (struct sigaction) {});
    sigaction(number, &ignore, &kept.back().second);
  }
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  for (const auto& [number, action] : kept) sigaction(number, &action, nullptr);
  if (error == 0) Started(pid);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0 && conditions.fileSizeLimit != 0) {
    // Set as the program starts, long before it saves anything.
    const rlimit limit {conditions.fileSizeLimit, conditions.fileSizeLimit};
    if (prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) != 0) {
      kill(pid, SIGKILL);
      WaitForExit(pid);
      return -1;
    }
  }
  return error == 0 ? pid : -1;
}

std::vector<std::string> DiskAudioEnvironment(const std::string& recordingPath) {
  return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recordingPath};
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (Reap(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCodeOf(status);
}

int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t done = Reap(pid, &status, WNOHANG);
    if (done == pid) return ExitCodeOf(status);
    if (done < 0 && errno != EINTR) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  Reap(pid, &status, 0);
  return -1;
}

bool WaitForText(const TempGameFolder& folder, const std::string& name, const std::string& text, pid_t pid) {
  for (int i = 0; i < 1200; ++i) {
    if (folder.Exists(name) && folder.ReadFile(name).find(text) != std::string::npos) return true;
    int status = 0;
    if (Reap(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace QorTest
