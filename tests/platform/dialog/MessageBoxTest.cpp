// Message boxes: a test sink sees the Shift-JIS texts; without a display the text goes to
// standard error in UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
