// Message boxes: a test sink sees the Shift-JIS texts; without a display the text goes to
// standard error in UTF-8; a request to end the program closes a box shown by a process of its
// own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/MessageBox.h"

namespace {

using Qor::Platform::MessageBoxIcon;

TEST(MessageBox, ASinkReceivesTheShiftJisBytes) {
  std::vector<std::string> seen;
  Qor::Platform::SetMessageBoxSink([&](const std::string& title, const std::string& text, MessageBoxIcon icon) {
    seen.push_back(title + "|" + text + "|" + std::to_string(static_cast<int>(icon)));
  });
  // "エラー"
  Qor::Platform::ShowMessageBox("\x83G\x83\x89\x81[", "a\nb", MessageBoxIcon::Warning);
  Qor::Platform::SetMessageBoxSink(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "\x83G\x83\x89\x81[|a\nb|1");
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardErrorInUtf8) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  testing::internal::CaptureStderr();
  // "エラー", "でばっぐ"
  Qor::Platform::ShowMessageBox("\x83G\x83\x89\x81[", "\x82\xC5\x82\xCE\x82\xC1\x82\xAE", MessageBoxIcon::Information);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"), std::string::npos) << out;  // エラー
  EXPECT_NE(out.find("\xE3\x81\xA7\xE3\x81\xB0\xE3\x81\xA3\xE3\x81\x90"), std::string::npos) << out;  // でばっぐ
}

int g_hangUpNotes = -1;
void NoteHangUp(int) { [[maybe_unused]] const ssize_t written = ::write(g_hangUpNotes, "H", 1); }

TEST(MessageBox, ARequestToEndKillsTheBoxProcessOutright) {
  // The box is a process of its own, as SDL's are, that heeds no request it may ignore (a box
  // started under nohup ignores hang-ups) and never closes by itself. When the program is asked
  // to end (SIGTERM, SIGINT, or a hang-up of its terminal), that process is killed outright, not
  // asked first and given a while, and the box's thread has reaped it before the call returns.
  // A wait that nobody wakes fails the case after a deadline of its own.
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    int ready[2];
    int notes[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(notes, O_CLOEXEC | O_NONBLOCK), 0);
    struct Seen {
      std::atomic<pid_t> box {0};
      bool reaped = false;
      int status = 0;
      bool hungUp = false;
    };
    auto seen = std::make_shared<Seen>();
    Qor::Platform::SetMessageBoxSink(
        [seen, ready, notes, number](const std::string&, const std::string&, MessageBoxIcon) {
          const pid_t box = ::fork();
          if (box < 0) return;
          if (box == 0) {
            // A test process that a signal ends takes its box along, as no box may outlive it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            g_hangUpNotes = notes[1];
            struct sigaction hangUp {};
            hangUp.sa_handler = &NoteHangUp;
            sigemptyset(&hangUp.sa_mask);
            ::sigaction(SIGHUP, &hangUp, nullptr);
            [[maybe_unused]] const ssize_t written = ::write(ready[1], "R", 1);
            for (;;) ::pause();
          }
          seen->box = box;
          char byte = 0;
          if (::read(ready[0], &byte, 1) == 1) ::kill(::getpid(), number);
          int status = 0;
          while (::waitpid(box, &status, 0) < 0 && errno == EINTR) {}
          seen->hungUp = ::read(notes[0], &byte, 1) == 1;
          seen->status = status;
          seen->reaped = true;
        });
    auto shown = std::async(std::launch::async,
                            [] { return Qor::Platform::ShowMessageBox("", "box", MessageBoxIcon::Information); });
    if (shown.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the request to end did not stop the wait for the box";
      if (const pid_t box = seen->box; box > 0) ::kill(box, SIGKILL);  // lets the wait finish
    }
    EXPECT_FALSE(shown.get());
    Qor::Platform::SetMessageBoxSink(nullptr);
    EXPECT_TRUE(seen->reaped);
    EXPECT_TRUE(WIFSIGNALED(seen->status) && WTERMSIG(seen->status) == SIGKILL) << seen->status;
    EXPECT_FALSE(seen->hungUp);
    for (int fd : {ready[0], ready[1], notes[0], notes[1]}) ::close(fd);
  }
}

}  // namespace
