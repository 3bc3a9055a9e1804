// The module holder against stand-in modules: version checks, missing exports and files, the
// start-up messages, and the order in which everything is let go.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/Core/GDebug.h"
#include "game/Core/Input.h"
#include "game/Core/QorHelp.h"
#include "interfaces/IQorD3D.h"
#include "interfaces/IQorStd.h"
#include "platform/dialog/MessageBox.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TempGameFolder.h"

namespace {

// Texts received from every fake module in the process. Every read and write happens under
// g_eventMutex.
std::mutex g_eventMutex;
std::vector<std::string> g_events;

}  // namespace

// What the stand-in modules report.
extern "C" __attribute__((visibility("default"))) void QorFakeModuleEvent(const char* text) {
  // The default visibility lets the fakes' weak QorFakeModuleEvent bind to this definition once
  // they are loaded.
  std::lock_guard lock(g_eventMutex);
  g_events.emplace_back(text);
}

namespace {

using Qor::CQorHelp;
namespace fs = std::filesystem;

// "エラー"
const std::string kErrorTitle = "\x83G\x83\x89\x81[";
// "最新のQorがインストールされていません\n最新のQorをインストールして再度実行してください"
const std::string kStdMissing =
    "\x8D\xC5\x90V\x82\xCCQor\x82\xAA\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB9\x82\xF1\n\x8D\xC5\x90V\x82\xCCQor\x82\xF0\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xC4\x8D\xC4"
    "\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "DirectGraphicsの初期化に失敗しました\nDirectX9をインストールして再度実行してください"
const std::string kD3DFailed =
    "DirectGraphics\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\nDirectX9"
    "\x82\xF0\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xC4\x8D\xC4\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2";
// "Qorが正しくインストールされていません\nQorを再インストールした後、再度実行してください"
const std::string kNotInstalled =
    "Qor\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB9\x82\xF1\nQor\x82\xF0\x8D\xC4\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xBD\x8C\xE3\x81" "A\x8D\xC4"
    "\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "DirectInputの初期化に失敗しました。\n"
const std::string kInputFailed =
    "DirectInput\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\n";

// One message box the holder tried to show, captured by the sink set in SetUp.
struct Message {
  std::string title;
  std::string text;
  Qor::Platform::MessageBoxIcon icon;
};

class ModuleHolder : public QorTest::ProcessFixture {
protected:
  // Clears events left by earlier tests, then routes every message box into messages instead of
  // showing it. The lambda captures this, so messages belong to the running test.
  void SetUp() override {
    ProcessFixture::SetUp();
    {
      std::lock_guard lock(g_eventMutex);
      g_events.clear();
    }
    Qor::Platform::SetMessageBoxSink([this](const std::string& title, const std::string& text,
                                            Qor::Platform::MessageBoxIcon icon) {
      messages.push_back({title, text, icon});
    });
  }

  // Puts a stand-in under a module's file name in the module folder.
  void Install(int index, const std::string& fake) {
    // Overwriting lets a loop put a different fake under the same module file name on each pass.
    fs::copy_file(std::string(QOR_FAKE_MODULE_DIR) + "/" + fake + ".so",
                  modules.PathOf(CQorHelp::GetModuleFileName(index)), fs::copy_options::overwrite_existing);
  }
  void InstallAll() {
    Install(Qor::MODULE_STD, "fake_std");
    Install(Qor::MODULE_WIN, "fake_win");
    Install(Qor::MODULE_D3D, "fake_d3d");
    Install(Qor::MODULE_DS, "fake_ds");
    Install(Qor::MODULE_DI, "fake_di");
  }
  std::string ModuleFolder() const {
    std::string folder = modules.Path();
    // Path() ends with a separator; for example "/tmp/m/" becomes "/tmp/m".
    folder.pop_back();  // as the program gives it: no trailing separator
    return folder;
  }
  // Returns a copy taken under the lock, so callers can scan it without holding the mutex.
  static std::vector<std::string> Events() {
    std::lock_guard lock(g_eventMutex);
    return g_events;
  }
  static int CountEvents(const std::string& event) {
    int n = 0;
    // The comparison adds 1 for each equal text and 0 otherwise.
    for (const std::string& e : Events()) n += e == event;
    return n;
  }

  QorTest::TempGameFolder game;
  QorTest::TempGameFolder modules;
  std::vector<Message> messages;
};

TEST_F(ModuleHolder, FoldersOfTheGameAndTheModules) {
  CQorHelp holder("/some/game");
  // A trailing separator is expected to be added to the program folder given.
  EXPECT_EQ(holder.GetProgramFolder(), "/some/game/");
  EXPECT_EQ(holder.GetModuleFolder(), CQorHelp::DefaultModuleFolder());
  // The last 7 characters of the default module folder must be "/System".
  EXPECT_EQ(CQorHelp::DefaultModuleFolder().substr(CQorHelp::DefaultModuleFolder().size() - 7), "/System");
  EXPECT_EQ(CQorHelp::GetSingleton(), &holder);
  EXPECT_STREQ(CQorHelp::GetModuleFileName(Qor::MODULE_D3D), "QorD3D6.so");
  // An index past the known modules gives an empty name, not null.
  EXPECT_STREQ(CQorHelp::GetModuleFileName(5), "");
}

TEST_F(ModuleHolder, VersionsOfSixEightZeroAreAcceptedOnly) {
  // Each fake is built with a different FAKE_VERSION; only entries marked true must load.
  const std::map<std::string, bool> cases = {
      {"fake_std", true},    {"fake_v6805", true},  {"fake_v6810", false}, {"fake_v6900", false},
      {"fake_v7800", false}, {"fake_v68", false},   {"fake_vneg", false},
  };
  for (const auto& [fake, accepted] : cases) {
    SCOPED_TRACE(fake);
    Install(Qor::MODULE_STD, fake);
    // A fresh holder on each pass, so every fake is loaded into a holder with nothing loaded yet.
    CQorHelp holder(game.Path(), ModuleFolder());
    Qor::IQorInterface* root = holder.LoadModule(Qor::MODULE_STD);
    EXPECT_EQ(root != nullptr, accepted);
    EXPECT_EQ(holder.IsModuleLoaded(Qor::MODULE_STD), accepted);
    if (root != nullptr) {
      // Zero after Release means the test held the only reference to the root.
      EXPECT_EQ(root->Release(), 0);
    }
  }
}

TEST_F(ModuleHolder, MissingFilesExportsAndRootsGiveNull) {
  CQorHelp holder(game.Path(), ModuleFolder());
  EXPECT_EQ(holder.LoadModule(Qor::MODULE_WIN), nullptr);  // no file
  EXPECT_FALSE(holder.IsModuleLoaded(Qor::MODULE_WIN));
  // Indexes below zero and at MODULE_COUNT are both out of range and give null.
  EXPECT_EQ(holder.LoadModule(-1), nullptr);
  EXPECT_EQ(holder.LoadModule(Qor::MODULE_COUNT), nullptr);

  Install(Qor::MODULE_STD, "fake_no_version");
  EXPECT_EQ(holder.LoadModule(Qor::MODULE_STD), nullptr);
  EXPECT_FALSE(holder.IsModuleLoaded(Qor::MODULE_STD));
  // The library was mapped and then unmapped at once, before the holder goes, because it has no
  // version export.
  EXPECT_EQ(CountEvents("fake_no_version unloaded"), 1);

  Install(Qor::MODULE_D3D, "fake_no_create");
  EXPECT_EQ(holder.LoadModule(Qor::MODULE_D3D), nullptr);
  EXPECT_FALSE(holder.IsModuleLoaded(Qor::MODULE_D3D));

  // A module that makes no root stays loaded until the holder goes.
  Install(Qor::MODULE_DS, "fake_null_root");
  EXPECT_EQ(holder.LoadModule(Qor::MODULE_DS), nullptr);
  EXPECT_TRUE(holder.IsModuleLoaded(Qor::MODULE_DS));
}

TEST_F(ModuleHolder, ASecondLoadMakesANewRootWithoutLoadingAgain) {
  Install(Qor::MODULE_STD, "fake_std");
  {
    CQorHelp holder(game.Path(), ModuleFolder());
    Qor::IQorInterface* first = holder.LoadModule(Qor::MODULE_STD);
    Qor::IQorInterface* second = holder.LoadModule(Qor::MODULE_STD);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A second load gives a distinct root, but the library is mapped only once ("loaded" counted
    // once, "root made" twice).
    EXPECT_NE(first, second);
    EXPECT_EQ(CountEvents("fake_std loaded"), 1);
    EXPECT_EQ(CountEvents("fake_std root made"), 2);
    first->Release();
    second->Release();
  }
  // The library is unmapped exactly once, when the holder leaves its scope.
  EXPECT_EQ(CountEvents("fake_std unloaded"), 1);
}

TEST_F(ModuleHolder, AFolderTooLongForThePathFallsBackToTheBareName) {
  // A library already in the process under the name QorStd6.so answers a bare-name load.
  Qor::Platform::LibraryHandle preloaded =
      Qor::Platform::LoadDynamicLibrary(std::string(QOR_FAKE_MODULE_DIR) + "/fake_soname.so");
  ASSERT_NE(preloaded, nullptr);
  const std::string name = "QorStd6.so";
  {
    // Folder and name together reach 4094 characters: the bare name is loaded.
    CQorHelp holder(game.Path(), "/" + std::string(4094 - name.size() - 1, 'a'));
    // Here the folder is 4084 characters, a slash and 4083 letters, and with the 10-character name
    // it reaches 4094.
    Qor::IQorInterface* root = holder.LoadModule(Qor::MODULE_STD);
    ASSERT_NE(root, nullptr);
    root->Release();
  }
  {
    // One character less, with its separator: the (missing) folder is used, and nothing loads.
    CQorHelp holder(game.Path(), "/" + std::string(4094 - name.size() - 3, 'a'));
    // This folder is 4082 characters; with a separator and the 10-character name the path is 4093
    // characters, so the folder path is tried and nothing exists there.
    EXPECT_EQ(holder.LoadModule(Qor::MODULE_STD), nullptr);
  }
  Qor::Platform::UnloadDynamicLibrary(preloaded);
}

TEST_F(ModuleHolder, StartModulesKeepsEveryRootAndTheInput) {
  InstallAll();
  CQorHelp holder(game.Path(), ModuleFolder());
  ASSERT_TRUE(holder.StartModules());
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(holder.GetStd(), nullptr);
  EXPECT_NE(holder.GetD3D(), nullptr);
  EXPECT_NE(holder.GetWin(), nullptr);
  EXPECT_NE(holder.GetDS(), nullptr);
  ASSERT_NE(holder.GetInput(), nullptr);
  // Only one device, because the input fake's CreateJoypad always returns false.
  EXPECT_EQ(holder.GetInput()->GetDeviceCount(), 1u);  // the keyboard
  // The holder's input is also the process-wide CInput singleton.
  EXPECT_EQ(Qor::CInput::GetSingleton(), holder.GetInput());
  // The holder owns exactly one reference of each root.
  EXPECT_EQ(holder.GetStd()->GetRefCount(), 1);
  EXPECT_EQ(holder.GetD3D()->GetRefCount(), 1);
}

TEST_F(ModuleHolder, EachFailingStepShowsItsMessage) {
  // One failure case: which module file is removed, which input fake is installed, and the one
  // message text expected.
  struct Case {
    const char* what;
    int missing;                // index without a file, or -1
    const char* diModule;       // the input module installed
    const std::string* text;
  };
  const Case cases[] = {
      {"standard", Qor::MODULE_STD, "fake_di", &kStdMissing},
      {"direct3d", Qor::MODULE_D3D, "fake_di", &kD3DFailed},
      {"windows", Qor::MODULE_WIN, "fake_di", &kNotInstalled},
      {"sound", Qor::MODULE_DS, "fake_di", &kNotInstalled},
      {"input", Qor::MODULE_DI, "fake_di", &kNotInstalled},
      {"input fails to start", -1, "fake_di_failing", &kInputFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything is installed again on each pass, since the previous pass removed a file.
    InstallAll();
    Install(Qor::MODULE_DI, c.diModule);
    // A missing value of -1 keeps every file, so only the input fake's own failure is met.
    if (c.missing >= 0) fs::remove(modules.PathOf(CQorHelp::GetModuleFileName(c.missing)));
    messages.clear();
    CQorHelp holder(game.Path(), ModuleFolder());
    // Each case must fail with exactly one warning, under the same error title.
    EXPECT_FALSE(holder.StartModules());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kErrorTitle);
    EXPECT_EQ(messages[0].text, *c.text);
    EXPECT_EQ(messages[0].icon, Qor::Platform::MessageBoxIcon::Warning);
  }
}

TEST_F(ModuleHolder, EverythingIsLetGoInOrderAndTheLibrariesLast) {
  InstallAll();
  {
    CQorHelp holder(game.Path(), ModuleFolder());
    ASSERT_TRUE(holder.StartModules());
    // The holder's own address serves as a non-null window, since the sound fake only reports
    // whether a window is null.
    holder.SetMainWindow(&holder);
    holder.StartDirectSound();
    std::lock_guard lock(g_eventMutex);
    // Events from start-up are cleared, so only the releases made when the holder leaves its scope
    // are compared.
    g_events.clear();
  }
  // The expected order: drawing device released before its root; sound and input uninitialized
  // before their roots; the keyboard before the input root; and every library unmapped only after
  // all roots, in the order standard, windows, drawing, sound, input.
  const std::vector<std::string> expected = {
      "fake_d3d ReleaseDevice",  "fake_d3d root destroyed", "fake_ds Uninitialize",  "fake_ds root destroyed",
      "fake_di keyboard destroyed", "fake_di Uninitialize",  "fake_di root destroyed", "fake_win root destroyed",
      "fake_std root destroyed", "fake_std unloaded",       "fake_win unloaded",     "fake_d3d unloaded",
      "fake_ds unloaded",        "fake_di unloaded",
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(ModuleHolder, SoundStartsWithTheMainWindow) {
  InstallAll();
  CQorHelp holder(game.Path(), ModuleFolder());
  // Calls StartDirectSound before StartModules has loaded the sound module.
  holder.StartDirectSound();  // no sound module yet: nothing happens
  ASSERT_TRUE(holder.StartModules());
  int window = 0;
  // Any non-null address works as the window; the sound fake reports only that it got one.
  holder.SetMainWindow(&window);
  holder.StartDirectSound();
  // Exactly one, because the earlier call before StartModules reached no sound module.
  EXPECT_EQ(CountEvents("fake_ds Initialize window"), 1);
  EXPECT_EQ(holder.GetMainWindow(), &window);
}

TEST_F(ModuleHolder, TheEffectComesFromTheEffectFile) {
  InstallAll();
  // The game root and the debug log point at the game folder, so the log text lands in its
  // System.txt.
  Qor::Platform::SetGameRoot(game.Path());
  Qor::CGDebug log(game.Path());
  CQorHelp holder(game.Path(), ModuleFolder());
  ASSERT_TRUE(holder.StartModules());

  // The path uses a backslash separator and no file exists yet, so no effect is made and a line is
  // logged.
  holder.LoadEffect(game.Path() + "data\\shader.fx");
  EXPECT_EQ(holder.GetEffect(), nullptr);
  // "シェーダがありません\n"
  EXPECT_NE(game.ReadFile("System.txt").find("\x83V\x83" "F\x81[\x83_\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n"),
            std::string::npos);

  // Lines end at CR LF and each is followed by "\n"; an empty line ends the text.
  game.WriteFile("data/shader.fx", std::string("technique Mozaic\r\n{ pass }\r\n\r\nlater"));
  holder.LoadEffect(game.Path() + "data\\shader.fx");
  EXPECT_NE(holder.GetEffect(), nullptr);
  // Each CR LF becomes "\n" and reading stops at the empty line, so "later" never reaches
  // CreateEffect.
  EXPECT_EQ(CountEvents("fake_d3d CreateEffect [technique Mozaic\n{ pass }\n]"), 1);
  // The holder keeps the only reference to the effect it made.
  EXPECT_EQ(holder.GetEffect()->GetRefCount(), 1);
}

}  // namespace
