// The windowing-system module loaded from System/QorWin6.so: fonts, the desktop context,
// running a program without a shell, and pumping events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "interfaces/IQorWin.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/window/Events.h"
#include "platform/window/Window.h"
#include "tests/support/TempGameFolder.h"

namespace {

using Qor::IQorWin;
using Qor::IWinFont;
using Qor::WinFontDesc;

class QorWinTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The module's path is built from QOR_BIN_DIR, so the tests run against the build's own System
    // folder.
    m_library = Qor::Platform::LoadDynamicLibrary(std::string(QOR_BIN_DIR) + "/System/QorWin6.so");
    ASSERT_NE(m_library, nullptr) << Qor::Platform::LastDynamicLibraryError();
    auto create = reinterpret_cast<Qor::CreateObjectFunc>(Qor::Platform::FindLibrarySymbol(m_library, "CreateObject"));
    ASSERT_NE(create, nullptr);
    // The object comes from the library's CreateObject entry, asked for IID_QorModule, and is used
    // as the IQorWin the tests call.
    root = static_cast<IQorWin*>(create(&Qor::IID_QorModule));
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    if (root) {
      // A count of zero means the fixture held the only reference, so every font a test made must
      // be released before this point.
      EXPECT_EQ(root->Release(), 0);
    }
    // Unloading comes after the release, because root's code lives in the library.
    Qor::Platform::UnloadDynamicLibrary(m_library);
  }

  IQorWin* root = nullptr;

private:
  void* m_library = nullptr;
};

TEST_F(QorWinTest, FontWeightsSizeAndFace) {
  struct Case {
    uint32_t weightIndex;
    int32_t weight;
  };
  // Each case pairs the weight index passed in with the weight the description reports; indices 7
  // and 9 are expected to report 300, as index 0 does.
  const Case cases[] = {{0, 300}, {1, 400}, {4, 700}, {6, 900}, {7, 300}, {9, 300}};
  for (const Case& c : cases) {
    // Only width, height, weight index and the sixth argument are pinned by the checks below: 0,
    // 16, c.weightIndex, and 1 landing in underline.
    IWinFont* font = root->CreateFont("MS Gothic", 0, 16, c.weightIndex, 0, 1, 0);
    ASSERT_NE(font, nullptr) << "no font: the fonts the setup installs are missing";
    WinFontDesc description {};
    font->GetDescription(&description);
    EXPECT_EQ(description.weight, c.weight) << c.weightIndex;
    EXPECT_EQ(description.height, 16);
    EXPECT_EQ(description.underline, 1);
    EXPECT_EQ(description.italic, 0);
    EXPECT_EQ(description.quality, Qor::kFontQualityProof);
    EXPECT_STREQ(description.faceName, "MS Gothic");
    char path[512];
    // The path is written into a 512-byte buffer, and it must name a file that exists on the disk.
    ASSERT_TRUE(font->GetFilePath(path, sizeof path));
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(font->Release(), 0);
  }
  // A height of 0 is refused with a null font rather than a default size.
  EXPECT_EQ(root->CreateFont("MS Gothic", 0, 0, 4, 0, 0, 0), nullptr);
  // A face name longer than a description holds is cut.
  IWinFont* font = root->CreateFont("0123456789012345678901234567890123456789", 8, -12, 1, 1, 0, 1);
  ASSERT_NE(font, nullptr);
  WinFontDesc description {};
  font->GetDescription(&description);
  // The 40-character name comes back as 31 characters.
  EXPECT_EQ(std::strlen(description.faceName), 31u);
  EXPECT_EQ(description.width, 8);
  EXPECT_EQ(description.height, -12);
  EXPECT_EQ(description.strikeOut, 1);
  font->Release();
}

TEST_F(QorWinTest, DesktopContextIsKeptUntilReleased) {
  ASSERT_TRUE(Qor::Platform::StartVideo());
  const Qor::DesktopDC* first = root->GetDesktopDC();
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->width, 0);
  EXPECT_GT(first->height, 0);
  // A second fetch before any release returns the same pointer, not a new context.
  EXPECT_EQ(root->GetDesktopDC(), first);
  root->ReleaseDesktopDC();
  // After ReleaseDesktopDC a new fetch must still succeed and report the same width.
  const Qor::DesktopDC* again = root->GetDesktopDC();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width, first->width);
  Qor::Platform::StopVideo();
}

TEST_F(QorWinTest, RunAndWaitUsesNoShell) {
  QorTest::TempGameFolder folder;
  // A name full of shell syntax reaches the program as one argument.
  std::string target = folder.Path() + "a;b $(x) `y` *";
  const char* touch[] = {"touch", target.c_str(), nullptr};
  EXPECT_TRUE(root->RunAndWait(touch));
  EXPECT_TRUE(std::filesystem::exists(target));
  // With a shell, the ';' would have cut the name and made a file called "a".
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "a"));

  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_FALSE(root->RunAndWait(missing));
  const char* empty[] = {nullptr};
  // A list with no program, and a null list, both fail instead of running anything.
  EXPECT_FALSE(root->RunAndWait(empty));
  EXPECT_FALSE(root->RunAndWait(nullptr));

  // It waits for the end: the file the program writes exists as soon as the call returns.
  std::string late = folder.Path() + "late";
  // The path is passed as $0 to sh -c, so the 0.2 s sleep forces the touch to finish after the
  // call starts.
  const char* sleeper[] = {"sh", "-c", "sleep 0.2; touch \"$0\"", late.c_str(), nullptr};
  EXPECT_TRUE(root->RunAndWait(sleeper));
  EXPECT_TRUE(std::filesystem::exists(late));
}

TEST_F(QorWinTest, PumpMessagesWaitsItsTime) {
  ASSERT_TRUE(Qor::Platform::StartVideo());
  // The queued event gives PumpMessages a reason to return early; it still has to take the full 50
  // ms.
  Qor::Platform::PushWakeUp();  // there is an event to wait for
  auto start = std::chrono::steady_clock::now();
  root->PumpMessages(50);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(50));
  // The events stay queued for the program's own loop.
  Qor::Platform::WindowEvent event;
  // PumpMessages leaves events queued: the wake-up is still there to be polled.
  ASSERT_TRUE(Qor::Platform::PollWindowEvent(event));
  EXPECT_EQ(event.type, Qor::Platform::WindowEventType::WakeUp);
  Qor::Platform::StopVideo();
}

}  // namespace
