// The file operations of scripts: names stay inside the game folder, copies never overwrite,
// moves and renames refuse an existing destination, folders are recognised by their last
// character (never by the second byte of a double-byte character).
#include <sys/stat.h>

#include "game/SubSystem/script/objects/FileOperations.h"
#include "tests/script/engine/ScriptTestBed.h"

namespace QorTest {
namespace {

class FileOps : public ScriptTestBed {
protected:
  void SetUp() override {
    ScriptTestBed::SetUp();
    folder.WriteFile("data/a.txt", std::string("A"));
    folder.WriteFile("a.txt", std::string("root"));
    folder.MakeFolder("backup");
    Qor::Platform::FlushDirectoryCache();
  }
};

TEST_F(FileOps, UnsafeNamesAreRefusedByEveryOperation) {
  struct Case {
    std::string name;
    bool unsafe;
    bool acceptable;
  };
  const Case cases[] = {
      {"data/../data/a.txt", true, false},
      {"..\\a.txt", true, false},
      {"c:a.txt", true, false},
      {"a|b.txt", true, false},
      {"a<b.txt", true, false},
      {"a>b.txt", true, false},
      {"a\"b.txt", true, false},
      {"/tmp/a.txt", false, false},
      {"\\a.txt", false, false},
      {"", false, false},
      // The second byte of these double-byte characters is 0x7C or 0x5C: no bar, no separator.
      {"\x83|.txt", false, true},
      {"\x83\\.txt", false, true},
      {"data/a.txt", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUnsafeFileName(c.name), c.unsafe);
    EXPECT_EQ(IsAcceptableFileName(c.name), c.acceptable);
    if (c.acceptable) continue;
    EXPECT_FALSE(ScriptFileExists(c.name));
    EXPECT_FALSE(ScriptDeleteFile(c.name));
    EXPECT_FALSE(ScriptCopyFile(c.name, "backup/"));
    EXPECT_FALSE(ScriptCopyFile("data/a.txt", c.name));
    EXPECT_FALSE(ScriptMoveFile(c.name, "backup"));
    EXPECT_FALSE(ScriptMoveFile("data/a.txt", c.name));
    EXPECT_FALSE(ScriptRenameFile(c.name, "b.txt"));
    EXPECT_FALSE(ScriptRenameFile("data/a.txt", c.name));
  }
  EXPECT_EQ(folder.ReadFile("data/a.txt"), "A");
  EXPECT_FALSE(folder.Exists("backup/a.txt"));
  EXPECT_TRUE(LogHas("Script file name refused: a|b.txt"));

  // Names with those double-byte characters are ordinary files.
  EXPECT_TRUE(ScriptCopyFile("data/a.txt", "\x83|.txt"));
  EXPECT_TRUE(ScriptFileExists("\x83|.txt"));
  EXPECT_TRUE(folder.Exists("\xE3\x83\x9D.txt"));
}

TEST_F(FileOps, CopyMoveRenameDeleteAndExists) {
  // A folder destination takes the source's name after its last "/".
  EXPECT_TRUE(ScriptCopyFile("data/a.txt", "backup\\"));
  EXPECT_EQ(folder.ReadFile("backup/a.txt"), "A");
  EXPECT_EQ(folder.ReadFile("data/a.txt"), "A");
  // Never over an existing file; a source without "/" has no name to append.
  folder.WriteFile("data/a.txt", std::string("changed"));
  EXPECT_FALSE(ScriptCopyFile("data/a.txt", "backup/"));
  EXPECT_EQ(folder.ReadFile("backup/a.txt"), "A");
  EXPECT_FALSE(ScriptCopyFile("a.txt", "backup\\"));
  EXPECT_TRUE(ScriptCopyFile("a.txt", "backup/b.txt"));
  EXPECT_EQ(folder.ReadFile("backup/b.txt"), "root");
  // A destination ending in a double-byte character whose second byte is 0x5C names a file.
  EXPECT_TRUE(ScriptCopyFile("a.txt", "\x83\\"));
  EXPECT_TRUE(folder.Exists("\xE3\x82\xBD"));
  // Into a missing folder: nothing.
  EXPECT_FALSE(ScriptCopyFile("a.txt", "nowhere/c.txt"));

  // Moves keep the name after the source's last "/"; an existing destination is refused.
  folder.WriteFile("data/m.txt", std::string("M"));
  EXPECT_TRUE(ScriptMoveFile("data/m.txt", "backup"));
  EXPECT_EQ(folder.ReadFile("backup/m.txt"), "M");
  EXPECT_FALSE(folder.Exists("data/m.txt"));
  EXPECT_FALSE(ScriptMoveFile("data/a.txt", "backup/"));
  EXPECT_EQ(folder.ReadFile("data/a.txt"), "changed");
  EXPECT_EQ(folder.ReadFile("backup/a.txt"), "A");
  EXPECT_FALSE(ScriptMoveFile("a.txt", "backup"));

  // Renames stay in the old path's folder.
  folder.WriteFile("save/old.dat", std::string("O"));
  folder.WriteFile("save/other.dat", std::string("X"));
  EXPECT_TRUE(ScriptRenameFile("save/old.dat", "new.dat"));
  EXPECT_EQ(folder.ReadFile("save/new.dat"), "O");
  EXPECT_FALSE(ScriptRenameFile("save/other.dat", "new.dat"));
  EXPECT_EQ(folder.ReadFile("save/new.dat"), "O");
  EXPECT_EQ(folder.ReadFile("save/other.dat"), "X");
  EXPECT_FALSE(ScriptRenameFile("a.txt", "b.txt"));

  EXPECT_TRUE(ScriptFileExists("save/new.dat"));
  EXPECT_TRUE(ScriptFileExists("SAVE\\NEW.DAT"));
  EXPECT_TRUE(ScriptFileExists("backup"));
  EXPECT_TRUE(ScriptDeleteFile("save/new.dat"));
  EXPECT_FALSE(ScriptDeleteFile("save/new.dat"));
  EXPECT_FALSE(ScriptFileExists("save/new.dat"));
  EXPECT_FALSE(ScriptDeleteFile("backup"));
  // A read-only file stays, as the Windows call leaves it.
  folder.WriteFile("save/locked.dat", std::string("L"));
  ASSERT_EQ(::chmod(folder.PathOf("save/locked.dat").c_str(), 0444), 0);
  EXPECT_FALSE(ScriptDeleteFile("save/locked.dat"));
  EXPECT_EQ(folder.ReadFile("save/locked.dat"), "L");
}

TEST_F(FileOps, ProgramFoldersAreNeverWritten) {
  folder.WriteFile("System/QorStd6.so", std::string("module"));
  Qor::Platform::SetProtectedFolders({folder.PathOf("System")});
  EXPECT_FALSE(ScriptDeleteFile("System/QorStd6.so"));
  EXPECT_FALSE(ScriptCopyFile("a.txt", "System/x.so"));
  EXPECT_FALSE(ScriptMoveFile("data/a.txt", "System"));
  EXPECT_FALSE(ScriptRenameFile("System/QorStd6.so", "y.so"));
  EXPECT_EQ(folder.ReadFile("System/QorStd6.so"), "module");
  EXPECT_FALSE(folder.Exists("System/x.so"));
  EXPECT_TRUE(folder.Exists("data/a.txt"));
}

TEST_F(FileOps, OpcodesTakeTheirNamesInStackOrder) {
  VrbScript global;
  global.Counts(0, 6, 0);
  auto& f = global.Function();
  f.Var(vrb::BoolRef, VScope::Global, 0).Str("data/a.txt").Str("backup\\").Op(64).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 1).Str("backup/a.txt").Str("c.txt").Op(66).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 2).Str("backup/c.txt").Str("data").Op(65).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 3).Str("data/c.txt").Op(89).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 4).Str("data/c.txt").Op(63).Op(vrb::AssignBool);
  f.Var(vrb::BoolRef, VScope::Global, 5).Str("data/c.txt").Op(89).Op(vrb::AssignBool);
  f.Return();
  LoadGlobal(global);
  Start(GlobalFn(0));
  Frame();
  EXPECT_EQ(Globals().bools, (BoolArray {true, true, true, true, true, false}));
  EXPECT_EQ(folder.ReadFile("data/a.txt"), "A");
  EXPECT_FALSE(folder.Exists("backup/a.txt"));
}

}  // namespace
}  // namespace QorTest
