// The shared variable file: ranges of globals swapped with the file's values while it is open,
// swapped back and (when asked) written back on close, by the script, by opening another file
// or by the script manager's end.
#include "game/SubSystem/script/variables/SharedVariableFile.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/SaveFileWriter.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/files/GameFiles.h"

namespace QorTest {
namespace {

class SharedVariables : public ScriptTestBed {
protected:
  void SetUp() override {
    ScriptTestBed::SetUp();
    VrbScript global;
    global.Counts(13, 4, 3, 2, 1, 1);
    global.Function().Return();
    LoadGlobal(global);
    for (int i = 0; i < 13; ++i) Globals().ints[i] = 0;
    Globals().ints[10] = 1;
    Globals().ints[11] = 2;
    Globals().ints[12] = 3;
  }

  // A file: magic 5, a kept word, a block without objects, and trailing bytes.
  static std::string File(const SaveBlock& block, const std::string& tail = "") {
    SaveFileWriter w;
    w.Raw().U16(5).U32(0xCAFEF00Du);
    w.Block(block, false);
    w.Raw().Text(tail);
    return w.Str();
  }
  // What a write-back holds: the file's block sized like the global block.
  static SaveBlock GlobalSized(SaveBlock block) {
    block.bools.resize(4, false);
    block.strings.resize(3);
    block.intArrays.resize(2);
    block.boolArrays.resize(1);
    block.stringArrays.resize(1);
    return block;
  }
  static SaveBlock IntsBlock() {
    SaveBlock block;
    block.ints.assign(13, 0);
    block.ints[10] = 7;
    block.ints[11] = 8;
    block.ints[12] = 9;
    return block;
  }
  void OpenInts(const std::string& name, bool writeBack) {
    manager->OpenSharedVariables(name, 10, -1, -1, -1, -1, -1, 3, writeBack);
  }
  std::vector<int32_t> Ints(size_t from, size_t count) {
    return std::vector<int32_t>(Globals().ints.begin() + from, Globals().ints.begin() + from + count);
  }
};

TEST_F(SharedVariables, SwapAndWriteBack) {
  folder.WriteFile("share.dat", File(IntsBlock(), "tail"));
  OpenInts("share.dat", true);
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {7, 8, 9}));
  Globals().ints[11] = 50;
  manager->CloseSharedVariables();
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {1, 2, 3}));
  SaveBlock expected = IntsBlock();
  expected.ints[11] = 50;
  EXPECT_EQ(folder.ReadFile("share.dat"), File(GlobalSized(expected), "tail"));

  // A second close finds no file.
  manager->CloseSharedVariables();
  EXPECT_TRUE(LogHas("Error at CScriptManager.cpp[877]\r\n"));
}

TEST_F(SharedVariables, TheCloseReturnsOnceItsWriteBackHasLandedAndSaysWhenItFailed) {
  // The write back lands off the game's thread, but the close waits for it: a slow disk delays
  // the close, never what the file holds after it, and a failed write back is logged by the close.
  folder.WriteFile("share.dat", File(IntsBlock()));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    Qor::Platform::SetFileFlush([fails](int fd) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return fails ? -1 : ::fsync(fd);
    });
    OpenInts("share.dat", true);
    Globals().ints[11] = fails ? 60 : 50;
    manager->CloseSharedVariables();
    Qor::Platform::SetFileFlush(nullptr);
    std::ifstream onDisk(folder.PathOf("share.dat"), std::ios::binary);  // looked at without waiting
    SaveBlock expected = IntsBlock();
    expected.ints[11] = 50;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(onDisk), std::istreambuf_iterator<char>()),
              File(GlobalSized(expected)));
    EXPECT_EQ(LogHas("Failed to write the file: share.dat\n"), fails);
  }
}

TEST_F(SharedVariables, WithoutWriteBackTheFileStaysAsItWas) {
  const std::string original = File(IntsBlock(), "tail");
  folder.WriteFile("share.dat", original);
  OpenInts("share.dat", false);
  Globals().ints[10] = 70;
  manager->CloseSharedVariables();
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {1, 2, 3}));
  EXPECT_EQ(folder.ReadFile("share.dat"), original);
}

TEST_F(SharedVariables, AnotherOpenOrTheManagersEndCloses) {
  folder.WriteFile("one.dat", File(IntsBlock()));
  folder.WriteFile("two.dat", File(IntsBlock()));
  OpenInts("one.dat", true);
  Globals().ints[12] = 90;
  OpenInts("two.dat", true);
  SaveBlock one = IntsBlock();
  one.ints[12] = 90;
  EXPECT_EQ(folder.ReadFile("one.dat"), File(GlobalSized(one)));
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {7, 8, 9}));

  Globals().ints[10] = 40;
  manager.reset();
  SaveBlock two = IntsBlock();
  two.ints[10] = 40;
  EXPECT_EQ(folder.ReadFile("two.dat"), File(GlobalSized(two)));
}

TEST_F(SharedVariables, EveryKindAndRangesPastEitherBlock) {
  SaveBlock block;
  block.ints.assign(2, 5);                 // fewer ints than the globals
  block.bools = {true, true, true, true, true};
  block.strings = {"s0", "s1", "s2"};
  block.intArrays = {{1}, {2, 2}};
  block.boolArrays = {{true}};
  block.stringArrays = {{"x", "y"}};
  folder.WriteFile("kinds.dat", File(block, std::string("\x00\x01", 2)));
  *Globals().strings[1] = "g1";
  Globals().intArrays[1] = {9};
  manager->OpenSharedVariables("kinds.dat", 1, 2, 1, 1, 0, 0, 4, true);
  // ints: index 1 only (the file has two); bools 2 and 3; strings 1 and 2; int array 1; the rest.
  EXPECT_EQ(Globals().ints[1], 5);
  EXPECT_EQ(Globals().ints[2], 0);
  EXPECT_EQ(Globals().bools, (BoolArray {false, false, true, true}));
  EXPECT_EQ(*Globals().strings[0], "");
  EXPECT_EQ(*Globals().strings[1], "s1");
  EXPECT_EQ(*Globals().strings[2], "s2");
  EXPECT_EQ(Globals().intArrays[1], (IntArray {2, 2}));
  EXPECT_EQ(Globals().boolArrays[0], (BoolArray {true}));
  ASSERT_EQ(Globals().stringArrays[0].size(), 2u);
  EXPECT_EQ(*Globals().stringArrays[0][1], "y");

  *Globals().strings[1] = "new";
  Globals().intArrays[1].push_back(3);
  manager->CloseSharedVariables();
  EXPECT_EQ(*Globals().strings[1], "g1");
  EXPECT_EQ(Globals().intArrays[1], (IntArray {9}));
  EXPECT_TRUE(Globals().stringArrays[0].empty());
  block.strings[1] = "new";
  block.intArrays[1] = {2, 2, 3};
  // The file block is sized like the globals: its ints grow to the global count.
  block.ints = {5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  block.bools = {true, true, true, true};
  EXPECT_EQ(folder.ReadFile("kinds.dat"), File(block, std::string("\x00\x01", 2)));
}

TEST_F(SharedVariables, MissingForeignOrRefusedFilesShareNothing) {
  OpenInts("missing.dat", true);
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {1, 2, 3}));
  manager->CloseSharedVariables();
  EXPECT_FALSE(folder.Exists("missing.dat"));
  EXPECT_FALSE(LogHas("[877]"));

  SaveFileWriter foreign;
  foreign.Raw().U16(4).U32(0);
  folder.WriteFile("foreign.dat", foreign.Str());
  OpenInts("foreign.dat", true);
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {1, 2, 3}));
  manager->CloseSharedVariables();
  EXPECT_EQ(folder.ReadFile("foreign.dat"), foreign.Str());

  // Cut inside the block: nothing shared, nothing written.
  const std::string whole = File(IntsBlock());
  folder.WriteFile("cut.dat", whole.substr(0, whole.size() - 3));
  OpenInts("cut.dat", true);
  EXPECT_EQ(Ints(10, 3), (std::vector<int32_t> {1, 2, 3}));
  manager->CloseSharedVariables();
  EXPECT_EQ(folder.ReadFile("cut.dat"), whole.substr(0, whole.size() - 3));

  OpenInts("../share.dat", true);
  EXPECT_TRUE(LogHas("Shared variable file name refused: ../share.dat"));
  manager->CloseSharedVariables();
}

TEST_F(SharedVariables, OpcodesReadTheRangesFromTheCode) {
  folder.WriteFile("share.dat", File(IntsBlock()));
  VrbScript global;
  global.Counts(13, 0, 0);
  auto& f = global.Function();
  f.Str("share.dat").Bool(true).Op(87).I16(10).I16(-1).I16(-1).I16(-1).I16(-1).I16(-1).I16(3);
  f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 11).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Global, 12).Int(33).Op(vrb::AssignInt);
  f.Op(88).Return();
  LoadGlobal(global);
  Start(GlobalFn(0));
  Frame();
  EXPECT_EQ(Globals().ints[0], 8);
  EXPECT_EQ(Globals().ints[12], 0);
  SaveBlock expected = IntsBlock();
  expected.ints[12] = 33;
  EXPECT_EQ(folder.ReadFile("share.dat"), File(expected));
}

}  // namespace
}  // namespace QorTest
