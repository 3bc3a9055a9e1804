// One reset puts every piece of process-wide state back to where a fresh process starts.
#include <gtest/gtest.h>

#include "game/Core/Archive.h"
#include "game/Core/File.h"
#include "game/Core/FileCache.h"
#include "game/Core/Path.h"
#include "game/Core/PluginRegistry.h"
#include "game/Core/ProcessState.h"
#include "game/Drawing/TextStyle.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "platform/dialog/MessageBox.h"
#include "platform/files/GameFiles.h"
#include "tests/support/ArchivePacker.h"
#include "tests/support/TempGameFolder.h"

namespace {

// Each piece of process-wide state is first moved away from where a fresh process starts, so that
// the single ResetProcessState call below must undo every one of them for the checks to pass.
TEST(ProcessState, OneResetRestoresEveryPiece) {
  QorTest::TempGameFolder folder;
  Qor::Platform::SetGameRoot(folder.Path());
  Qor::SetDataRoot(folder.Path());
  QorTest::ArchivePacker packer;
  packer.Add("inside.txt", "x");
  folder.WriteFile("Packages/a.dat", packer.Build());
  // ASSERT rather than EXPECT: the later AreArchivesEnabled check is only meaningful if an archive
  // really was mounted before the reset.
  ASSERT_TRUE(Qor::MountArchive(Qor::MakePath(Qor::FolderKind::Packages, "a.dat")));
  // A font size of 20 differs from the default of 16, so GetDefaultStyle().size after the reset
  // shows that the loaded sheet was dropped.
  folder.WriteFile("style.css", "default{font-size:20;}");
  Qor::LoadStyleSheet();
  Qor::CFileCache::Get().SetLimit(5);
  // The folder is read before it is changed, because the reset is expected to bring back this
  // value rather than any fixed one.
  const std::string pluginFolder = Qor::CPluginRegistry::GetPluginFolder();
  Qor::CPluginRegistry::SetPluginFolder(folder.Path());
  ExclusiveProcessStack::Push(3);
  int boxes = 0;
  // The sink counts every box; after the reset the sink must be gone, so the box shown below must
  // not reach the counter.
  Qor::Platform::SetMessageBoxSink([&](const std::string&, const std::string&, Qor::Platform::MessageBoxIcon) { ++boxes; });

  Qor::ResetProcessState();

  EXPECT_EQ(Qor::Platform::GetGameRoot(), "./");
  EXPECT_EQ(Qor::GetDataRoot(), "");
  EXPECT_FALSE(Qor::AreArchivesEnabled());
  EXPECT_TRUE(Qor::IsStyleTableEmpty());
  EXPECT_EQ(Qor::GetDefaultStyle().size, 16);
  EXPECT_EQ(Qor::CFileCache::Get().GetLimit(), Qor::CFileCache::kDefaultLimit);
  EXPECT_TRUE(Qor::CFileCache::Get().GetKeys().empty());
  EXPECT_EQ(Qor::CPluginRegistry::GetPluginFolder(), pluginFolder);
  EXPECT_TRUE(ExclusiveProcessStack::IsEmpty());
  Qor::Platform::ShowMessageBox("t", "to standard error", Qor::Platform::MessageBoxIcon::Information);
  EXPECT_EQ(boxes, 0);
}

}  // namespace
