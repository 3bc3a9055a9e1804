// Variable blocks, references of every scope, array growth and limits, string sharing, list
// assignments and the saved form of a block.
#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ByteWriter.h"

using namespace QorTest;

namespace {

class Variables : public ScriptTestBed {
protected:
  // Loads a global script whose function 0 is the body and runs its first tick.
  boost::shared_ptr<CVelProcess> Run(VrbScript script, const std::function<void(VrbFunction&)>& body,
                                     int16_t locals = 0) {
    auto& f = script.Function(0, locals);
    body(f);
    f.Yield();
    LoadGlobal(script);
    task = Start(GlobalFn(0));
    task->GetProcess()->Run();
    return task->GetProcess();
  }

  boost::shared_ptr<CTaskVelProcess> task;
};

VrbScript Block() {
  VrbScript s;
  s.Counts(2, 2, 2, 2, 2, 2);
  return s;
}

}  // namespace

TEST_F(Variables, WindowObjectsAreNumberedInVariableOrder) {
  CVelVariable block({0, 0, 0, 5, 0, 0, 0}, {1, 0, 1, 4, 1});
  ASSERT_EQ(block.classes.size(), 5u);
  EXPECT_EQ(block.classes[0]->GetId(), 50001);
  EXPECT_EQ(block.classes[1]->GetType(), CVelClass::TYPE_NULL);
  EXPECT_EQ(block.classes[1]->GetId(), 50001);
  EXPECT_EQ(block.classes[2]->GetId(), 50003);
  EXPECT_EQ(block.classes[3]->GetType(), CVelClass::TYPE_GAUGE);
  EXPECT_EQ(block.classes[3]->GetId(), 50001);
  EXPECT_EQ(block.classes[4]->GetId(), 50005);
  // A kind outside 0 to 4, or a kind missing from a short list, leaves the variable empty; a
  // negative count means no variables.
  CVelVariable odd({-3, 1, 0, 3, 0, 0, 0}, {7, 2});
  EXPECT_TRUE(odd.ints.empty());
  EXPECT_FALSE(odd.classes[0]);
  EXPECT_EQ(odd.classes[1]->GetType(), CVelClass::TYPE_SELECT);
  EXPECT_FALSE(odd.classes[2]);
}

TEST_F(Variables, ReferencesOfEveryScope) {
  WriteScript("0003.vrb", VrbScript().Counts(2, 0, 0));
  manager->LoadGlobalScript(Qor::MakePath(Qor::FolderKind::Map, "missing.vrb"));
  LoadGlobal(Block());
  manager->LoadMapScript(3);
  // Global 1 := 11, map 1 := 22, local 0 := 33, then a map reference with scope code 3.
  Run(Block(), [](VrbFunction& f) {
    f.Var(vrb::IntRef, VScope::Global, 1).Int(11).Op(vrb::AssignInt);
    f.Var(vrb::IntRef, VScope::Map, 1).Int(22).Op(vrb::AssignInt);
    f.Op(vrb::DeclInt).I16(0).Var(vrb::IntRef, VScope::Local, 0).Int(33).Op(vrb::AssignInt);
    f.Var(vrb::IntValue, VScope::Local, 0);
  }, 1);
  EXPECT_EQ(Globals().ints[1], 11);
  EXPECT_EQ(manager->GetMapVariables()->ints[1], 22);
  const auto& stack = task->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(*stack[1].IfInt(), 33);

  SetIntByRef(MakeVariableRef(VAR_INT, 3, 0, false, -1), 44);
  EXPECT_EQ(manager->GetMapVariables()->ints[0], 44);
  // Out-of-range indexes read as defaults and ignore writes.
  SetIntByRef(MakeVariableRef(VAR_INT, SCOPE_GLOBAL, 9, false, -1), 5);
  EXPECT_EQ(GetIntByRef(MakeVariableRef(VAR_INT, SCOPE_GLOBAL, 9, false, -1)), 0);
  EXPECT_EQ(*GetStringByRef(MakeVariableRef(VAR_STRING, SCOPE_MAP, 40, false, -1)), "");
  EXPECT_FALSE(GetClassByRef(MakeVariableRef(VAR_CLASS, SCOPE_GLOBAL, 0, false, -1)));
}

TEST_F(Variables, ArraysGrowOnReferenceAccessOnly) {
  Run(Block(), [](VrbFunction& f) {
    // Reading element 9 through a reference lengthens the array to 10 entries.
    f.Int(9).Var(vrb::IntElementRef, VScope::Global, 0).Int(0).Op(vrb::Add).Op(vrb::Drop);
    // A value read of element 30 does not.
    f.Int(30).Var(vrb::IntElement, VScope::Global, 0).Op(vrb::Drop);
    // Storing through element 5 of bool array 1 grows it to 6.
    f.Int(5).Var(vrb::BoolElementRef, VScope::Global, 1).Bool(true).Op(vrb::AssignBool);
    // Element -1 names the whole array; a negative element in a value read is outside.
    f.Int(-1).Var(vrb::IntElementRef, VScope::Global, 1).Op(vrb::ArrayLength);
    f.Int(-1).Var(vrb::IntElement, VScope::Global, 0);
  });
  EXPECT_EQ(Globals().intArrays[0], IntArray(10, 0));
  EXPECT_EQ(Globals().boolArrays[1], BoolArray({false, false, false, false, false, true}));
  const auto& stack = task->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(*stack[0].IfInt(), 0);
  EXPECT_EQ(*stack[1].IfInt(), 0);
}

TEST_F(Variables, ArrayGrowthStopsAt65535Elements) {
  Run(Block(), [](VrbFunction& f) {
    f.Int(65534).Var(vrb::IntElementRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt);
    f.Int(65535).Var(vrb::IntElementRef, VScope::Global, 1).Int(1).Op(vrb::AssignInt);
    f.Int(0x7FFFFFF0).Var(vrb::StringElementRef, VScope::Global, 0).Op(vrb::StrLength);
    f.Var(vrb::BoolArrayRef, VScope::Global, 0).Int(70000).Op(vrb::ArrayResize);
  });
  EXPECT_EQ(Globals().intArrays[0].size(), 65535u);
  EXPECT_TRUE(Globals().intArrays[1].empty());
  EXPECT_TRUE(Globals().stringArrays[0].empty());
  EXPECT_TRUE(Globals().boolArrays[0].empty());
  EXPECT_TRUE(LogHas("refused"));
}

TEST_F(Variables, ResizeAndLength) {
  auto p = Run(Block(), [](VrbFunction& f) {
    f.Var(vrb::StringArrayRef, VScope::Global, 1).Int(3).Op(vrb::ArrayResize);
    f.Var(vrb::StringArrayRef, VScope::Global, 1).Op(vrb::ArrayLength);
    f.Var(vrb::IntArrayRef, VScope::Global, 0).Int(4).Op(vrb::ArrayResize);
    f.Var(vrb::IntArrayRef, VScope::Global, 0).Int(-2).Op(vrb::ArrayResize);
    f.Var(vrb::IntArrayRef, VScope::Global, 0).Op(vrb::ArrayLength);
    f.Var(vrb::ClassRef, VScope::Global, 0).Op(vrb::ArrayLength);
    f.Var(vrb::IntArrayRef, VScope::Global, 7).Op(vrb::ArrayLength);
    // Local arrays: declared, filled by a list assignment, measured.
    f.Op(vrb::DeclIntArray).I16(0).Int(1).Int(2).Var(vrb::IntArrayRef, VScope::Local, 0).Op(vrb::AssignIntList).U32(2);
    f.Var(vrb::IntArrayRef, VScope::Local, 0).Op(vrb::ArrayLength);
    f.Var(vrb::IntArrayRef, VScope::Local, 1).Op(vrb::ArrayLength);
  }, 2);
  std::vector<int32_t> lengths;  // the values above the two locals
  for (size_t i = 2; i < p->GetStack().size(); ++i) {
    if (const int32_t* v = p->GetStack()[i].IfInt()) lengths.push_back(*v);
  }
  EXPECT_EQ(lengths, (std::vector<int32_t> {3, 0, -1, -1, 2, -1}));
  ASSERT_EQ(Globals().stringArrays[1].size(), 3u);
  EXPECT_EQ(*Globals().stringArrays[1][2], "");
}

TEST_F(Variables, ListAssignmentsKeepValuesOfTheArraysKind) {
  Run(Block(), [](VrbFunction& f) {
    f.Int(1).Str("text").Int(2).Var(vrb::IntArrayRef, VScope::Global, 0).Op(vrb::AssignIntList).U32(3);
    f.Str("a").Str("\x82\xA0").Var(vrb::StringArrayRef, VScope::Global, 0).Op(vrb::AssignStringList).U32(2);
    f.Bool(true).Int(4).Bool(false).Var(vrb::BoolArrayRef, VScope::Global, 0).Op(vrb::AssignBoolList).U32(3);
    // More values asked for than the stack holds: all of them are taken.
    f.Int(8).Var(vrb::IntArrayRef, VScope::Global, 1).Op(vrb::AssignIntList).U32(1000);
  });
  EXPECT_EQ(Globals().intArrays[0], IntArray({1, 2}));
  ASSERT_EQ(Globals().stringArrays[0].size(), 2u);
  EXPECT_EQ(*Globals().stringArrays[0][1], "\x82\xA0");
  EXPECT_EQ(Globals().boolArrays[0], BoolArray({true, false}));
  EXPECT_EQ(Globals().intArrays[1], IntArray({8}));
  EXPECT_TRUE(task->GetProcess()->GetStack().empty());
}

TEST_F(Variables, StringValuesShareTheVariablesText) {
  auto p = Run(Block(), [](VrbFunction& f) {
    f.Var(vrb::StringRef, VScope::Global, 0).Str("old").Op(vrb::AssignString);
    // A value read earlier shows a later assignment.
    f.Var(vrb::StringValue, VScope::Global, 0);
    f.Var(vrb::StringRef, VScope::Global, 0).Str("new").Op(vrb::AssignString);
    // An element value keeps its text alive when the array is resized away.
    f.Var(vrb::StringArrayRef, VScope::Global, 0).Int(2).Op(vrb::ArrayResize);
    f.Int(1).Var(vrb::StringElementRef, VScope::Global, 0).Str("kept").Op(vrb::AssignString);
    f.Int(1).Var(vrb::StringElement, VScope::Global, 0);
    f.Var(vrb::StringArrayRef, VScope::Global, 0).Int(0).Op(vrb::ArrayResize);
    // Local strings: declared, assigned, copied; the copy shares the local's text.
    f.Op(vrb::DeclString).I16(0).Var(vrb::StringRef, VScope::Local, 0).Str("l1").Op(vrb::AssignString);
    f.Var(vrb::StringValue, VScope::Local, 0);
    f.Var(vrb::StringRef, VScope::Local, 0).Str("l2").Op(vrb::AssignString);
  }, 1);
  const auto& stack = p->GetStack();
  ASSERT_EQ(stack.size(), 4u);  // local 0 and the three values
  EXPECT_EQ(**stack[1].IfString(), "new");
  EXPECT_EQ(**stack[2].IfString(), "kept");
  EXPECT_EQ(**stack[3].IfString(), "l2");
  EXPECT_TRUE(Globals().stringArrays[0].empty());
}

TEST_F(Variables, ClassReferencesAndIdentifiers) {
  VrbScript s;
  s.Counts(0, 0, 0).ClassKinds({0, 0, 0, 0, 1});
  WriteScript("0002.vrb", VrbScript().ClassKinds({3, 0, 0, 0, 2}));
  LoadGlobal(s);
  manager->LoadMapScript(2);
  auto p = Run(s, [](VrbFunction& f) {
    f.Var(vrb::ClassRef, VScope::Map, 4).Op(vrb::ClassId);
  });
  const auto& stack = p->GetStack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_NE(stack[0].IfReference(), nullptr);
  EXPECT_EQ(*stack[1].IfInt(), (1 << 30) + 5);
  // The identifier turns back into the same class reference.
  p->GetStack().erase(p->GetStack().begin());
  VelClassPtr object = p->PopClassObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetType(), CVelClass::TYPE_SELECT);
}

TEST_F(Variables, EndingTheTaskOfObjectsChecksTheirKind) {
  VrbScript s;
  s.ClassKinds({2, 4, 1});
  auto p = Run(s, [](VrbFunction& f) {
    f.Var(vrb::ClassRef, VScope::Global, 0).Op(217);  // Select: ends its task
    f.Var(vrb::ClassRef, VScope::Global, 2).Op(219);  // a Window is not an InNumber
    f.Var(vrb::ClassRef, VScope::Global, 1).Op(218);  // Gauge
  });
  EXPECT_TRUE(p->GetStack().empty());
  EXPECT_TRUE(LogHas("\x83R\x83\x8C\x82\xCD\x90\x94\x92l\x93\xFC\x97\xCD"));  // "コレは数値入力"
  EXPECT_FALSE(Globals().classes[1]->IsBusy());
}

TEST_F(Variables, SerialisedFormAndReconciliation) {
  CVelVariable block({2, 10, 1, 2, 1, 1, 1}, {1, 7});
  block.ints = {5, -1};
  block.bools[0] = true;
  block.bools[9] = true;
  *block.strings[0] = "s";
  block.intArrays[0] = {7};
  block.stringArrays[0] = {MakePoolString("x")};
  block.boolArrays[0] = {true, false, true};
  Qor::CSaveStream stream;
  block.Serialize(stream, true);
  ByteWriter expected;
  expected.U16(2).I32(5).I32(-1).U16(1).CString("s").U16(10).U8(0x01).U8(0x02);
  expected.U16(1).U16(1).I32(7).U16(1).U16(1).CString("x").U16(1).U16(3).U8(0x05);
  expected.U16(2).U8(1).I32(-1).I32(50001).U8(0xFF);
  EXPECT_EQ(stream.GetData(), expected.Data());

  // Into a block of 1 int and 8 ints: the first entries are assigned, the rest kept.
  Qor::CSaveStream five;
  five.WriteBytes(expected.Data().data(), expected.Size());
  CVelVariable smaller({1, 1, 0, 0, 0, 0, 0}, {});
  EXPECT_TRUE(smaller.Deserialize(five, true));
  EXPECT_EQ(smaller.ints, (std::vector<int32_t> {5}));
  EXPECT_TRUE(smaller.bools[0]);

  CVelVariable larger({8, 0, 0, 2, 0, 0, 0}, {4, 0});
  larger.ints.assign(8, 3);
  Qor::CSaveStream again;
  again.WriteBytes(expected.Data().data(), expected.Size());
  EXPECT_TRUE(larger.Deserialize(again, true));
  EXPECT_EQ(larger.ints, (std::vector<int32_t> {5, -1, 3, 3, 3, 3, 3, 3}));
  // A saved Window does not replace a Gauge; the empty saved object replaces nothing.
  EXPECT_EQ(larger.classes[0]->GetType(), CVelClass::TYPE_GAUGE);

  // A stream cut anywhere ends the read without harm.
  for (size_t cut = 0; cut < expected.Size(); ++cut) {
    Qor::CSaveStream partial;
    partial.WriteBytes(expected.Data().data(), cut);
    CVelVariable target({2, 10, 1, 2, 1, 1, 1}, {1, 7});
    EXPECT_FALSE(target.Deserialize(partial, true)) << cut;
  }
}
