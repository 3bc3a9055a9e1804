// The test programs' leak check: a leak inside a library the leak list (tests/lsan.supp) names is
// suppressed even when the library was unloaded long before the check runs (the software GL
// driver is, with its EGL display); a leak of a library the list does not name still fails the
// program, unloaded or not.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "tests/support/ProgramRunner.h"
#include "tests/support/TempGameFolder.h"

namespace {

// The sanitizer's runtime, where it is a library of its own: what is preloaded comes after it.
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/libasan.so") != std::string::npos) *static_cast<std::string*>(out) = name;
        return 0;
      },
      &found);
  return found;
}

std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool IsLoaded(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

// This test program, running no test, with a library preloaded whose constructor has the leaking
// library leave its block and unloads it before main: the program's exit code, its standard error.
std::pair<int, std::string> RunWithLeakBeforeMain(const char* library, const char* call) {
  QorTest::TempGameFolder folder;
  const std::string runtime = SanitizerRuntime();
  const std::string preload = (runtime.empty() ? "" : runtime + ":") + QOR_LEAK_LOADER;
  const pid_t pid = QorTest::StartProgram(ThisProgram(), {"--gtest_filter=-*"}, folder.PathOf("stderr.txt"),
                                          {"LD_PRELOAD=" + preload, std::string("QOR_LEAK_LIBRARY=") + library,
                                           std::string("QOR_LEAK_CALL=") + call, "ASAN_OPTIONS=detect_leaks=1"});
  if (pid < 0) return {-1, "the program could not be started"};
  const int code = QorTest::WaitForExit(pid, std::chrono::seconds(120));
  return {code, folder.ReadFile("stderr.txt")};
}

TEST(LeakCheck, OnlyLeaksOfTheLibrariesTheListNamesAreSuppressedWhenTheyAreUnloadedBeforeTheCheck) {
  struct Case {
    const char* library;
    const char* call;
    bool reported;
  };
  const Case cases[] = {
      {QOR_LEAK_NAMED, "QorLeakKeep", false},
      {QOR_LEAK_NAMED, "QorLeakLose", false},
      {QOR_LEAK_UNNAMED, "QorLeakKeep", true},
      {QOR_LEAK_UNNAMED, "QorLeakLose", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.call);
    const auto [code, output] = RunWithLeakBeforeMain(c.library, c.call);
    if (c.reported) {
      EXPECT_NE(code, 0);
      EXPECT_NE(output.find("Direct leak of 128 byte(s) in 1 object(s) allocated from"), std::string::npos) << output;
    } else {
      EXPECT_EQ(code, 0) << output;
      EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    }
  }
}

// The way the GL tests meet it: a library the list names, loaded, leaking and unloaded during a
// test, stays loaded to the end, so the leak check at this program's end finds its block suppressed;
// a library the list does not name is unloaded as asked.
TEST(LeakCheck, ALibraryTheListNamesStaysLoadedAfterItIsUnloaded) {
  std::thread([] {
    void* named = dlopen(QOR_LEAK_NAMED, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(named, nullptr) << dlerror();
    auto* lose = reinterpret_cast<void (*)()>(dlsym(named, "QorLeakLose"));
    ASSERT_NE(lose, nullptr);
    lose();
    EXPECT_EQ(dlclose(named), 0);
    void* unnamed = dlopen(QOR_LEAK_UNNAMED, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(unnamed, nullptr) << dlerror();
    EXPECT_EQ(dlclose(unnamed), 0);
  }).join();
  EXPECT_TRUE(IsLoaded(QOR_LEAK_NAMED));
  EXPECT_FALSE(IsLoaded(QOR_LEAK_UNNAMED));
}

}  // namespace
