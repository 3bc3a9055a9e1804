// The interpreter, one short assembled script per case: operators, strings, Format, arrays,
// locals and calls, stack clean-up and malformed bytecode.
#include <climits>
#include <functional>

#include "tests/script/engine/ScriptTestBed.h"

using namespace QorTest;

namespace {

class Interpreter : public ScriptTestBed {
protected:
  // Global function 0 is the body followed by a yield; its first tick runs and the process (still
  // alive) is returned. Global function 1, if given, is callable from it.
  boost::shared_ptr<CVelProcess> Run(const std::function<void(VrbFunction&)>& body, int16_t locals = 0,
                                     VrbScript script = VrbScript()) {
    auto& main = script.Function(0, locals);
    body(main);
    main.Yield();
    LoadGlobal(script);
    task = Start(GlobalFn(0));
    EXPECT_TRUE(task->GetProcess()) << "global function 0 did not resolve";
    if (!task->GetProcess()) return {};
    process = task->GetProcess();
    process->Run();
    return process;
  }

  // The value on top of the stack after running the body.
  Variant Top(const std::function<void(VrbFunction&)>& body, VrbScript script = VrbScript()) {
    auto p = Run(body, 0, std::move(script));
    if (!p || p->GetStack().empty()) return Variant::String(MakePoolString("<empty stack>"));
    return p->GetStack().back();
  }

  static int32_t AsInt(const Variant& v) {
    const int32_t* i = v.IfInt();
    return i != nullptr ? *i : -999999;
  }
  static int AsBool(const Variant& v) {
    const bool* b = v.IfBool();
    return b != nullptr ? (*b ? 1 : 0) : -1;
  }
  static std::string AsString(const Variant& v) {
    const VelString* s = v.IfString();
    return s != nullptr ? **s : "<not a string>";
  }

  boost::shared_ptr<CTaskVelProcess> task;
  boost::shared_ptr<CVelProcess> process;
};

struct IntCase {
  uint8_t op;
  int32_t a;
  int32_t b;
  int32_t expected;
};

}  // namespace

TEST_F(Interpreter, IntegerOperatorsWrapAndHaveDefinedEdges) {
  const IntCase cases[] = {
      {vrb::Add, INT_MAX, 1, INT_MIN},      {vrb::Mul, 65536, 65536, 0},      {vrb::Sub, INT_MIN, 1, INT_MAX},
      {vrb::Div, 7, -2, -3},                {vrb::Div, -7, 2, -3},            {vrb::Div, 7, 0, 0},
      {vrb::Div, INT_MIN, -1, INT_MIN},     {vrb::Mod, 7, -2, 1},             {vrb::Mod, -7, 2, -1},
      {vrb::Mod, 7, 0, 0},                  {vrb::Mod, INT_MIN, -1, 0},       {vrb::Pow, 2, 31, INT_MIN},
      {vrb::Pow, 2, -1, 0},                 {vrb::Pow, 0, 0, 1},              {vrb::Pow, -2, 3, -8},
      {vrb::Pow, 3, 4, 81},                 {vrb::Pow, -2, 31, INT_MIN},      {vrb::Pow, 0, -1, INT_MIN},
      {vrb::Shl, 1, 33, 2},                 {vrb::Shl, 1, 31, INT_MIN},       {vrb::Shl, 3, -1, INT_MIN},
      {vrb::Sar, -8, 1, -4},                {vrb::Sar, -1, 63, -1},           {vrb::Sar, INT_MIN, 32, INT_MIN},
      {vrb::And, 12, 10, 8},                {vrb::Or, 12, 10, 14},            {vrb::Xor, 12, 10, 6},
  };
  for (const auto& c : cases) {
    Variant top = Top([&](VrbFunction& f) { f.Int(c.a).Int(c.b).Op(c.op); });
    EXPECT_EQ(AsInt(top), c.expected) << "op " << int(c.op) << " a " << c.a << " b " << c.b;
  }
}

TEST_F(Interpreter, ComparisonsAndBooleanOperators) {
  const IntCase cases[] = {
      {vrb::Eq, 3, 3, 1}, {vrb::Ne, 3, 3, 0}, {vrb::Gt, -1, -2, 1}, {vrb::Ge, 2, 2, 1},
      {vrb::Lt, INT_MIN, INT_MAX, 1}, {vrb::Le, 3, 2, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsBool(Top([&](VrbFunction& f) { f.Int(c.a).Int(c.b).Op(c.op); })), c.expected) << int(c.op);
  }
  const IntCase bools[] = {
      {vrb::BoolEq, 1, 1, 1}, {vrb::BoolNe, 1, 0, 1}, {vrb::BoolAnd, 1, 0, 0}, {vrb::BoolOr, 0, 1, 1},
  };
  for (const auto& c : bools) {
    EXPECT_EQ(AsBool(Top([&](VrbFunction& f) { f.Bool(c.a).Bool(c.b).Op(c.op); })), c.expected) << int(c.op);
  }
  EXPECT_EQ(AsBool(Top([](VrbFunction& f) { f.Bool(false).Op(vrb::Not); })), 1);
  EXPECT_EQ(AsBool(Top([](VrbFunction& f) { f.Int(0).Op(vrb::IsZero); })), 1);
  EXPECT_EQ(AsBool(Top([](VrbFunction& f) { f.Int(-5).Op(vrb::IsZero); })), 0);
}

TEST_F(Interpreter, StringComparisonIsByUnsignedBytes) {
  struct Case {
    const char* a;
    uint8_t op;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", vrb::StrLt, "abd", 1}, {"ab", vrb::StrLt, "abc", 1},   {"\x80", vrb::StrGt, "z", 1},
      {"abc", vrb::StrEq, "abc", 1}, {"abc", vrb::StrNe, "abc", 0},  {"b", vrb::StrGe, "abc", 1},
      {"", vrb::StrLe, "", 1},       {"\x82\xA0", vrb::StrGt, "\x7F", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsBool(Top([&](VrbFunction& f) { f.Str(c.a).Str(c.b).Op(c.op); })), c.expected) << c.a << " " << c.b;
  }
  EXPECT_EQ(AsString(Top([](VrbFunction& f) { f.Str("ab").Str("\x82\xA0").Op(vrb::Concat); })), "ab\x82\xA0");
}

TEST_F(Interpreter, WideCharacterStringFunctions) {
  const std::string aiu = "\x82\xA0\x82\xA2\x82\xA4";  // three double-byte characters
  EXPECT_EQ(AsInt(Top([&](VrbFunction& f) { f.Str(aiu).Op(vrb::StrLength); })), 3);
  EXPECT_EQ(AsInt(Top([&](VrbFunction& f) { f.Str("a" + aiu + "b").Op(vrb::StrLength); })), 5);
  // A trail byte 0x5C is part of its character.
  EXPECT_EQ(AsInt(Top([&](VrbFunction& f) { f.Str("\x95\x5C").Op(vrb::StrLength); })), 1);
  // Single bytes eight at a time, and double-byte characters across those eights; a lead byte with
  // no trail after it counts alone.
  const std::pair<std::string, int32_t> lengths[] = {
      {"abcdefgh", 8},  {"abcdefgh\x82", 9},          {"abcdefg\x82\xA0", 8},  {"abcdefg\x82\xA0" "abcdefgh", 16},
      {"\x82", 1},      {"\x82\x7F", 2},             {"abcdefghijklmnop\x82\xA0" "q", 18},
  };
  for (const auto& [text, length] : lengths) {
    const std::string& written = text;  // (clang 14 lets a lambda capture no structured binding)
    EXPECT_EQ(AsInt(Top([&](VrbFunction& f) { f.Str(written).Op(vrb::StrLength); })), length) << text;
  }

  struct Sub {
    std::string s;
    int32_t start;
    int32_t count;
    std::string expected;
  } subs[] = {
      {aiu, 1, -1, "\x82\xA2\x82\xA4"}, {aiu, -5, 1, "\x82\xA0"}, {aiu, 3, 2, ""}, {aiu, 9, 1, ""},
      {"abcdef", 2, 3, "cde"},
  };
  for (const auto& c : subs) {
    EXPECT_EQ(AsString(Top([&](VrbFunction& f) { f.Str(c.s).Int(c.start).Int(c.count).Op(vrb::SubString); })),
              c.expected)
        << c.start << " " << c.count;
  }

  struct Find {
    std::string s;
    std::string needle;
    int32_t start;
    uint8_t op;
    int32_t expected;
  } finds[] = {
      {"abc", "", 1, vrb::Find, 1},        {"abc", "", 3, vrb::Find, 3},          {"abc", "", 4, vrb::Find, -1},
      {"abcabc", "bc", 2, vrb::Find, 4},   {"abcabc", "bc", -3, vrb::Find, 1},    {aiu, "\x82\xA4", 0, vrb::Find, 2},
      {"abc", "x", -1, vrb::FindReverse, -1}, {"abcabc", "bc", -1, vrb::FindReverse, 4},
      {"abcabc", "bc", 3, vrb::FindReverse, 1}, {aiu, "\x82\xA0", -1, vrb::FindReverse, 0},
      // A needle that is the second half of a double-byte character does not match inside it.
      {"\x82\x61", "a", 0, vrb::Find, -1},
  };
  for (const auto& c : finds) {
    EXPECT_EQ(AsInt(Top([&](VrbFunction& f) { f.Str(c.s).Str(c.needle).Int(c.start).Op(c.op); })), c.expected)
        << c.s << " / " << c.needle << " @" << c.start;
  }
}

TEST_F(Interpreter, FormatFeedsArgumentsAndReportsFailuresInItsResult) {
  const std::string tooFew =
      "Format\x8D\x5C\x95\xB6\x82\xCC\x89\xF0\x90\xCD\x82\xC9\x8E\xB8\x94s\x81"
      "B(\x83p\x83\x89\x83\x81\x81[\x83^\x95s\x91\xAB)";
  const std::string malformed =
      "Format\x8D\x5C\x95\xB6\x82\xCC\x89\xF0\x90\xCD\x82\xC9\x8E\xB8\x94s\x81"
      "B(\x83t\x83H\x81[\x83}\x83"
      "b\x83g\x82\xAA\x95s\x90\xB3)";
  VrbScript vars;
  vars.Counts(1, 0, 0);
  struct Case {
    std::function<void(VrbFunction&)> body;
    std::string expected;
  } cases[] = {
      {[](VrbFunction& f) { f.Str("%1% %2%").Int(5).Str("x").Op(vrb::Format).U8(2); }, "5 x"},
      {[](VrbFunction& f) { f.Str("%1% %2%").Int(5).Op(vrb::Format).U8(1); }, tooFew},
      {[](VrbFunction& f) { f.Str("%1%").Int(1).Int(2).Op(vrb::Format).U8(2); }, "1"},
      {[](VrbFunction& f) { f.Str("%d-%s").Bool(true).Str("y").Op(vrb::Format).U8(2); }, "1-y"},
      {[](VrbFunction& f) { f.Str("abc%").Op(vrb::Format).U8(0); }, malformed},
      // A reference feeds the variable's value (global int 0 holds 0).
      {[](VrbFunction& f) { f.Str("[%1%]").Var(vrb::IntRef, VScope::Global, 0).Op(vrb::Format).U8(1); }, "[0]"},
      // More values asked for than the stack holds: the deepest value is the format.
      {[](VrbFunction& f) { f.Str("plain").Op(vrb::Format).U8(9); }, "plain"},
      // Widths are honoured up to a bound; a width or precision beyond it would ask for a
      // result of gigabytes and makes the format malformed. Digits outside directives are text.
      {[](VrbFunction& f) { f.Str("[%5d|%-3s]").Int(7).Str("a").Op(vrb::Format).U8(2); }, "[    7|a  ]"},
      {[](VrbFunction& f) { f.Str("%1$2147483647d").Int(7).Op(vrb::Format).U8(1); }, malformed},
      {[](VrbFunction& f) { f.Str("%.99999999f").Int(7).Op(vrb::Format).U8(1); }, malformed},
      {[](VrbFunction& f) { f.Str("%|1000000000t|x").Op(vrb::Format).U8(0); }, malformed},
      {[](VrbFunction& f) { f.Str("%1%99999999 100%%").Int(7).Op(vrb::Format).U8(1); }, "799999999 100%"},
  };
  for (const auto& c : cases) {
    auto p = Run(c.body, 0, vars);
    ASSERT_EQ(p->GetStack().size(), 1u);
    EXPECT_EQ(AsString(p->GetStack().back()), c.expected);
  }
}

TEST_F(Interpreter, CallsPassParametersLocalsAndReturnValues) {
  VrbScript script;
  script.Counts(3, 0, 0);
  auto& main = script.Function();
  // g0 := f1(30, 12); f2 leaves nothing although it pushes; g2 := stack depth afterwards.
  main.Var(vrb::IntRef, VScope::Global, 0).Int(30).Int(12).Call(GlobalFn(1)).Op(vrb::AssignInt);
  main.Int(7).Call(GlobalFn(2));
  main.Yield();
  // f1 (2 parameters, 3 locals, returns): locals 2 to 4 start as int 0; returns a - b + l2 + l4.
  auto& f1 = script.Function(2, 3, true);
  f1.Var(vrb::IntValue, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 1).Op(vrb::Sub);
  f1.Var(vrb::IntValue, VScope::Local, 2).Op(vrb::Add).Var(vrb::IntValue, VScope::Local, 4).Op(vrb::Add);
  f1.Return();
  // f2 (1 parameter, no result) pushes values and returns.
  script.Function(1, 0, false).Int(1).Int(2).Return();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  ASSERT_TRUE(t->GetProcess()->Run());
  EXPECT_EQ(Globals().ints[0], 18);
  EXPECT_TRUE(t->GetProcess()->GetStack().empty());
}

TEST_F(Interpreter, ProcessStartedWithoutItsArgumentsGetsAValidFrame) {
  VrbScript script;
  script.Counts(1, 0, 0);
  script.Function(2, 1).Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Local, 1).Int(5).Op(vrb::Add)
      .Op(vrb::AssignInt).Yield();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  ASSERT_TRUE(t->GetProcess()->Run());
  EXPECT_EQ(Globals().ints[0], 5);
  EXPECT_EQ(t->GetProcess()->GetStack().size(), 3u);
}

TEST_F(Interpreter, StackCleanUpAndSkippedOpcodes) {
  EXPECT_EQ(Run([](VrbFunction& f) { f.Int(1).Int(2).Op(vrb::DropN).U8(3); })->GetStack().size(), 2u);
  EXPECT_EQ(Run([](VrbFunction& f) { f.Int(1).Int(2).Int(3).Op(vrb::DropN).U8(2); })->GetStack().size(), 1u);
  EXPECT_EQ(Run([](VrbFunction& f) { f.Op(vrb::Drop).Op(vrb::Drop).Int(4); })->GetStack().size(), 1u);
  // Unassigned bytes read no operand: 0, 37, 114, 130, 255 between two pushes.
  auto p = Run([](VrbFunction& f) { f.Int(1).U8(0).U8(37).U8(114).U8(130).U8(255).Int(2).Op(vrb::Add); });
  ASSERT_EQ(p->GetStack().size(), 1u);
  EXPECT_EQ(AsInt(p->GetStack().back()), 3);
}

TEST_F(Interpreter, EmptyStackPopsGiveDefaults) {
  EXPECT_EQ(AsInt(Top([](VrbFunction& f) { f.Op(vrb::Add); })), 0);
  EXPECT_EQ(AsBool(Top([](VrbFunction& f) { f.Op(vrb::Not); })), 1);
  EXPECT_EQ(AsString(Top([](VrbFunction& f) { f.Op(vrb::Concat); })), "");
}

TEST_F(Interpreter, JumpsAndLoops) {
  VrbScript script;
  script.Counts(1, 0, 0);
  // for (g0 = 0; g0 < 10; ++g0) {}
  auto& f = script.Function();
  f.Label("top").Var(vrb::IntValue, VScope::Global, 0).Int(10).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "done");
  f.Var(vrb::IntRef, VScope::Global, 0).Var(vrb::IntValue, VScope::Global, 0).Int(1).Op(vrb::Add).Op(vrb::AssignInt);
  f.JumpTo(vrb::Jump, "top").Label("done").Bool(true).JumpTo(vrb::JumpIfTrue, "end").Int(99).Label("end").Yield();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  EXPECT_EQ(Globals().ints[0], 10);
  EXPECT_TRUE(t->GetProcess()->GetStack().empty());
}

TEST_F(Interpreter, ConstantsAndLiterals) {
  auto p = Run([](VrbFunction& f) {
    f.Op(vrb::PushU16).U8(0xFF).U8(0xFF).Op(vrb::PushU8).U8(200).Int(-1).Str("\x83" "A");
  });
  const auto& stack = p->GetStack();
  ASSERT_EQ(stack.size(), 4u);
  EXPECT_EQ(AsInt(stack[0]), 65535);
  EXPECT_EQ(AsInt(stack[1]), 200);
  EXPECT_EQ(AsInt(stack[2]), -1);
  EXPECT_EQ(AsString(stack[3]), "\x83" "A");
}

TEST_F(Interpreter, RandomStaysInItsRange) {
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(AsInt(Top([](VrbFunction& f) { f.Int(1).Op(vrb::Random); })), 0);
    const int32_t negative = AsInt(Top([](VrbFunction& f) { f.Int(-3).Op(vrb::Random); }));
    EXPECT_TRUE(negative >= -2 && negative <= 0) << negative;
    const int32_t positive = AsInt(Top([](VrbFunction& f) { f.Int(6).Op(vrb::Random); }));
    EXPECT_TRUE(positive >= 0 && positive <= 5) << positive;
  }
  EXPECT_EQ(AsInt(Top([](VrbFunction& f) { f.Int(0).Op(vrb::Random); })), 0);
}

TEST_F(Interpreter, MalformedBytecodeNeverReadsOutsideTheCode) {
  // An operand cut by the end of the code, a jump far outside and a call whose header lies past
  // the code: the process ends (or the call is skipped) without reading outside.
  VrbScript cut;
  cut.Function().Op(vrb::PushU32).U8(1).U8(2);
  LoadGlobal(cut);
  auto t1 = Start(GlobalFn(0));
  EXPECT_FALSE(t1->GetProcess()->Run());

  VrbScript far;
  far.Function().Op(vrb::Jump).U32(0x7FFFFFF0u);
  LoadGlobal(far);
  auto t2 = Start(GlobalFn(0));
  EXPECT_FALSE(t2->GetProcess()->Run());
  EXPECT_TRUE(LogHas("ran past the end of its code"));

  VrbScript badCall;
  badCall.Function().Call(GlobalFn(1)).Int(3).Yield();
  badCall.Function().Return();
  badCall.EntryOffset(1, 0x00FFFFFFu);
  LoadGlobal(badCall);
  auto t3 = Start(GlobalFn(0));
  ASSERT_TRUE(t3->GetProcess()->Run());
  EXPECT_EQ(t3->GetProcess()->GetStack().size(), 1u);

  // Local indexes outside the frame read as int 0 and are never written.
  auto p = Run([](VrbFunction& f) {
    f.Op(vrb::DeclInt).I16(-4).Op(vrb::DeclString).I16(300).Var(vrb::IntValue, VScope::Local, 200);
    f.Var(vrb::IntRef, VScope::Local, -1).Int(7).Op(vrb::AssignInt);
  });
  ASSERT_EQ(p->GetStack().size(), 1u);
  EXPECT_EQ(AsInt(p->GetStack()[0]), 0);
}

TEST_F(Interpreter, WrongKindOnTheStackStopsTheScriptSystem) {
  int halts = 0;
  manager->SetHaltHandler([&] { ++halts; });
  VrbScript script;
  script.Counts(1, 0, 0);
  script.Function().Var(vrb::IntRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt).Str("x").Int(1).Op(vrb::Add)
      .Var(vrb::IntRef, VScope::Global, 0).Int(2).Op(vrb::AssignInt).Yield();
  script.Function().Var(vrb::IntRef, VScope::Global, 0).Int(9).Op(vrb::AssignInt).Yield();
  manager->SetHook(1, static_cast<int>(GlobalFn(1)));
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  EXPECT_TRUE(t->GetProcess()->Run());
  EXPECT_EQ(Globals().ints[0], 1);  // nothing after the failing pop ran
  EXPECT_TRUE(manager->IsHalted());
  EXPECT_EQ(halts, 1);
  EXPECT_TRUE(LogHas("GetIntByStack\x8E\xB8\x94s\nFile"));
  // No script code runs any more: neither the hooks nor other processes.
  manager->RunHook(1);
  auto other = Start(GlobalFn(1));
  other->GetProcess()->Run();
  EXPECT_EQ(Globals().ints[0], 1);
}

// "x = x + k" / "x = x - k" and "a <compare> b, then a conditional jump" run as single steps when
// their values are plain ints; the results, the stack and the halts are those of the opcodes.
TEST_F(Interpreter, CommonSequencesGiveTheResultsOfTheirOpcodes) {
  VrbScript script;
  script.Counts(2, 0, 0);
  auto& f = script.Function(0, 3);
  auto step = [&](VScope scope, int16_t index, uint8_t push, uint32_t k, uint8_t op) {
    f.Var(vrb::IntRef, scope, index).Var(vrb::IntValue, scope, index).Op(push);
    if (push == vrb::PushU8) f.U8(static_cast<uint8_t>(k));
    if (push == vrb::PushU16) f.I16(static_cast<int16_t>(k));
    if (push == vrb::PushU32) f.U32(k);
    f.Op(op).Op(vrb::AssignInt);
  };
  // Local 0: 0 + 200 - 40000 + 0x7FFFFFFF (wraps).
  step(VScope::Local, 0, vrb::PushU8, 200, vrb::Add);
  step(VScope::Local, 0, vrb::PushU16, 40000, vrb::Sub);
  step(VScope::Local, 0, vrb::PushU32, 0x7FFFFFFFu, vrb::Add);
  // Global 1: 5 steps of +3 in a loop counted by local 1 against local 2 (local-local compare,
  // jump if true); global 9 does not exist: its steps change nothing.
  f.Var(vrb::IntRef, VScope::Local, 2).Int(5).Op(vrb::AssignInt);
  f.Label("top").Var(vrb::IntValue, VScope::Local, 1).Var(vrb::IntValue, VScope::Local, 2).Op(vrb::Ge)
      .JumpTo(vrb::JumpIfTrue, "done");
  step(VScope::Global, 1, vrb::PushU8, 3, vrb::Add);
  step(VScope::Global, 9, vrb::PushU8, 3, vrb::Add);
  step(VScope::Local, 1, vrb::PushU8, 1, vrb::Add);
  f.JumpTo(vrb::Jump, "top").Label("done");
  // A local compared with a constant: 5 != 5 is false, so no jump.
  f.Var(vrb::IntValue, VScope::Local, 1).Op(vrb::PushU8).U8(5).Op(vrb::Ne).JumpTo(vrb::JumpIfTrue, "end");
  f.Var(vrb::IntRef, VScope::Global, 0).Int(77).Op(vrb::AssignInt);
  f.Label("end").Yield();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  const auto& stack = t->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 3u);  // the three locals and nothing else
  EXPECT_EQ(AsInt(stack[0]), static_cast<int32_t>(200u - 40000u + 0x7FFFFFFFu));
  EXPECT_EQ(AsInt(stack[1]), 5);
  EXPECT_EQ(Globals().ints[1], 15);
  EXPECT_EQ(Globals().ints[0], 77);
  EXPECT_FALSE(manager->IsHalted());
}

TEST_F(Interpreter, ASequenceOnAValueOfAnotherKindHaltsAsItsOpcodesDo) {
  VrbScript script;
  script.Counts(1, 0, 0);
  // Local 0 holds a bool: "local 0 = local 0 + 1" fails its int pop.
  script.Function(0, 1).Var(vrb::BoolRef, VScope::Local, 0).Bool(true).Op(vrb::AssignBool)
      .Var(vrb::IntRef, VScope::Local, 0).Var(vrb::IntValue, VScope::Local, 0).Op(vrb::PushU8).U8(1).Op(vrb::Add)
      .Op(vrb::AssignInt).Var(vrb::IntRef, VScope::Global, 0).Int(1).Op(vrb::AssignInt).Yield();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  EXPECT_TRUE(manager->IsHalted());
  EXPECT_EQ(Globals().ints[0], 0);
  EXPECT_TRUE(LogHas("GetIntByStack\x8E\xB8\x94s\nFile"));
}

// "a[e] = a[e] + k" runs as one step only on an element inside the array; the first write to an
// element beyond the end, and a negative element, run opcode by opcode (growing the array, or
// changing nothing).
TEST_F(Interpreter, ElementStepsGiveTheResultsOfTheirOpcodes) {
  VrbScript script;
  script.Counts(0, 0, 0, 1);
  auto& f = script.Function(0, 1);
  auto step = [&](VScope scope, int32_t e, int32_t k, uint8_t op) {
    f.Int(e).Var(vrb::IntElementRef, scope, 0).Int(e).Var(vrb::IntElementRef, scope, 0).Int(k).Op(op)
        .Op(vrb::AssignInt);
  };
  f.Op(vrb::DeclIntArray).I16(0);
  for (int n = 0; n < 2; ++n) {
    step(VScope::Global, 2, 5, vrb::Add);
    step(VScope::Global, 1, 1, vrb::Sub);
    step(VScope::Global, -1, 9, vrb::Add);
    step(VScope::Local, 0, 7, vrb::Add);
  }
  f.Int(0).Var(vrb::IntElement, VScope::Local, 0);  // the local array's element 0
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  EXPECT_EQ(Globals().intArrays[0], (std::vector<int32_t> {0, -2, 10}));
  const auto& stack = t->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 2u);  // the array local and the element read
  EXPECT_EQ(AsInt(stack[1]), 14);
  EXPECT_FALSE(manager->IsHalted());
}

// "t = a .. b" on string variables runs as one step that writes into t's own text: a value read
// from t before shows the new text, t may be one of its own parts, and globals take part too.
TEST_F(Interpreter, ConcatenationStepsWriteIntoTheTargetsOwnText) {
  VrbScript script;
  script.Counts(0, 0, 1);
  auto& f = script.Function(0, 3);
  for (int16_t i = 0; i < 3; ++i) f.Op(vrb::DeclString).I16(i);
  auto assign = [&](VScope scope, int16_t i, const char* text) {
    f.Var(vrb::StringRef, scope, i).Str(text).Op(vrb::AssignString);
  };
  auto concat = [&](VScope ts, int16_t t, VScope as, int16_t a, VScope bs, int16_t b) {
    f.Var(vrb::StringRef, ts, t).Var(vrb::StringValue, as, a).Var(vrb::StringValue, bs, b).Op(vrb::Concat)
        .Op(vrb::AssignString);
  };
  assign(VScope::Local, 0, "ab");
  assign(VScope::Local, 1, "cd");
  assign(VScope::Global, 0, "G");
  f.Var(vrb::StringValue, VScope::Local, 2);  // shares local 2's text: shows what is written later
  concat(VScope::Local, 2, VScope::Local, 0, VScope::Local, 1);      // "abcd"
  concat(VScope::Local, 2, VScope::Local, 2, VScope::Global, 0);     // "abcdG"
  concat(VScope::Global, 0, VScope::Local, 1, VScope::Global, 0);    // "cdG"
  concat(VScope::Local, 1, VScope::Local, 1, VScope::Local, 1);      // "cdcd"
  f.Var(vrb::StringValue, VScope::Local, 1);
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  const auto& stack = t->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 5u);  // three locals, the early read and the last read
  EXPECT_EQ(AsString(stack[2]), "abcdG");
  EXPECT_EQ(AsString(stack[3]), "abcdG");
  EXPECT_EQ(AsString(stack[4]), "cdcd");
  EXPECT_EQ(*Globals().strings[0], "cdG");
  EXPECT_FALSE(manager->IsHalted());
}

// A call into the same code borrows the caller's code; the frame that entered the code keeps it
// alive. A process paused inside such a call goes on in its old map script after the map script
// is replaced, and its next call resolves against the new one.
TEST_F(Interpreter, CallsKeepTheirCodeAcrossAMapScriptChange) {
  VrbScript global;
  global.Counts(3, 0, 0);
  // Map function 0 of each script runs when the script loads: it ends at once (it would hold the
  // other processes while it lives).
  VrbScript first;
  first.Function().Return();
  first.Function().Var(vrb::IntRef, VScope::Global, 0).Call(MapFn(3)).Op(vrb::AssignInt).Call(MapFn(2))
      .Call(MapFn(4)).Yield();
  first.Function().Yield().Var(vrb::IntRef, VScope::Global, 1).Int(5).Op(vrb::AssignInt).Return();
  first.Function(0, 0, true).Int(40).Int(2).Op(vrb::Add).Return();
  first.Function().Var(vrb::IntRef, VScope::Global, 2).Int(1).Op(vrb::AssignInt).Return();
  VrbScript second;
  second.Function().Return();
  for (int i = 0; i < 4; ++i) second.Function().Var(vrb::IntRef, VScope::Global, 2).Int(2).Op(vrb::AssignInt).Return();
  WriteScript("0001.vrb", first);
  WriteScript("0002.vrb", second);
  LoadGlobal(global);
  manager->LoadMapScript(1);
  auto t = Start(MapFn(1));
  ASSERT_TRUE(t->GetProcess()->Run());
  ASSERT_EQ(t->GetProcess()->GetFrames().size(), 2u);
  EXPECT_EQ(Globals().ints[0], 42);
  manager->LoadMapScript(2);
  ASSERT_TRUE(t->GetProcess()->Run());
  EXPECT_EQ(Globals().ints[1], 5);  // the rest of map function 2, in the old map script
  EXPECT_EQ(Globals().ints[2], 2);  // map function 4 of the new map script
}

// The steps that cover a sequence start at its first opcode only: a jump into the middle of one
// runs the opcodes from there, with the values already on the stack.
TEST_F(Interpreter, JumpsIntoTheMiddleOfASequenceRunItsOpcodes) {
  VrbScript script;
  script.Counts(2, 0, 0);
  auto& f = script.Function(0, 1);
  // "local 0 < 3, jump if false" entered at the constant with 7 on the stack: 7 < 3 is false.
  f.Int(7).JumpTo(vrb::Jump, "compare");
  f.Var(vrb::IntValue, VScope::Local, 0).Label("compare").Int(3).Op(vrb::Lt).JumpTo(vrb::JumpIfFalse, "skip");
  f.Var(vrb::IntRef, VScope::Global, 1).Int(99).Op(vrb::AssignInt);
  // "g0 = g0 + 4" entered at its value with a reference to local 0 pushed: local 0 = g0 + 4.
  f.Label("skip").Var(vrb::IntRef, VScope::Global, 0).Int(10).Op(vrb::AssignInt);
  f.Var(vrb::IntRef, VScope::Local, 0).JumpTo(vrb::Jump, "value");
  f.Var(vrb::IntRef, VScope::Global, 0).Label("value").Var(vrb::IntValue, VScope::Global, 0).Int(4).Op(vrb::Add)
      .Op(vrb::AssignInt);
  // "local 0 + 5" entered at the constant with 1 on the stack: 1 + 5 is pushed.
  f.Int(1).JumpTo(vrb::Jump, "plus");
  f.Var(vrb::IntValue, VScope::Local, 0).Label("plus").Int(5).Op(vrb::Add).Yield();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  t->GetProcess()->Run();
  const auto& stack = t->GetProcess()->GetStack();
  ASSERT_EQ(stack.size(), 2u);  // local 0 and the sum
  EXPECT_EQ(AsInt(stack[0]), 14);
  EXPECT_EQ(AsInt(stack[1]), 6);
  EXPECT_EQ(Globals().ints[0], 10);
  EXPECT_EQ(Globals().ints[1], 0);
  EXPECT_FALSE(manager->IsHalted());
}

// "return local <operator> constant" hands the int straight to the caller when local 0's slot
// holds an int; over a string in that slot, and from a function without a result, it runs as its
// opcodes do.
TEST_F(Interpreter, ReturnsOfALocalWithAConstant) {
  VrbScript script;
  script.Counts(3, 0, 0);
  auto& main = script.Function();
  main.Var(vrb::IntRef, VScope::Global, 0).Int(41).Call(GlobalFn(1)).Op(vrb::AssignInt);
  main.Var(vrb::IntRef, VScope::Global, 1).Call(GlobalFn(2)).Op(vrb::AssignInt);
  main.Int(7).Call(GlobalFn(3));
  main.Var(vrb::IntRef, VScope::Global, 2).Int(3).Call(GlobalFn(1)).Call(GlobalFn(1)).Op(vrb::AssignInt).Yield();
  script.Function(1, 0, true).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
  script.Function(0, 2, true).Op(vrb::DeclString).I16(0).Var(vrb::IntRef, VScope::Local, 1).Int(5)
      .Op(vrb::AssignInt).Var(vrb::IntValue, VScope::Local, 1).Int(2).Op(vrb::Mul).Return();
  script.Function(1, 0, false).Var(vrb::IntValue, VScope::Local, 0).Int(1).Op(vrb::Add).Return();
  LoadGlobal(script);
  auto t = Start(GlobalFn(0));
  ASSERT_TRUE(t->GetProcess()->Run());
  EXPECT_EQ(Globals().ints[0], 42);
  EXPECT_EQ(Globals().ints[1], 10);
  EXPECT_EQ(Globals().ints[2], 5);
  EXPECT_TRUE(t->GetProcess()->GetStack().empty());
  EXPECT_FALSE(manager->IsHalted());
}
