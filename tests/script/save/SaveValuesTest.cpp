// The script system's own records in a save: values of every kind, process records with
// frames and waits, and the exclusive-process stack.
#include <boost/make_shared.hpp>
#include <fstream>
#include <sstream>

#include "game/Core/SaveStream.h"
#include "game/SubSystem/script/variables/SaveData.h"
#include "game/SubSystem/script/waits/VMPKeyWait.h"
#include "game/SubSystem/script/waits/VMPTaskWait.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/waits/VelMiniProcess.h"
#include "tests/script/engine/ScriptTestBed.h"
#include "tests/support/ByteWriter.h"

namespace QorTest {
namespace {

// Copies the stream's whole buffer into a std::string, so written bytes compare with EXPECT_EQ
// against literals or against another stream's bytes.
std::string Bytes(const Qor::CSaveStream& stream) {
  return std::string(stream.GetData().begin(), stream.GetData().end());
}

// Builds a stream holding exactly the given bytes, so the read calls below see a prepared record,
// including damaged ones.
Qor::CSaveStream StreamOf(const std::string& bytes) {
  Qor::CSaveStream stream;
  stream.WriteBytes(bytes.data(), bytes.size());
  return stream;
}

// Reads error.txt whole in binary mode, so the message bytes are searched exactly as they were
// written.
std::string ErrorText() {
  std::ifstream file("error.txt", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SaveValues : public ScriptTestBed {};

TEST_F(SaveValues, EveryKindOfValueRoundTrips) {
  auto window = CreateVelClass(CVelClass::TYPE_WINDOW);
  window->SetId(50005);
  // This reference feeds the last case, whose trailing I32(3) matches the last argument given
  // here.
  const VariableRef ref = MakeVariableRef(VAR_STRING, SCOPE_MAP, 7, true, 3);
  struct Case {
    Variant value;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Each literal carries an explicit length because it contains 0x00 bytes, which would otherwise
  // end the string early.
  cases.push_back({Variant::Int(-2), std::string("\x00\xFE\xFF\xFF\xFF", 5)});
  // The literal is split after "\x01" because a hex escape is greedy: "\x01ab" would parse as a
  // single escape, not three characters.
  cases.push_back({Variant::String(MakePoolString("ab")), std::string("\x01" "ab\x00", 4)});
  cases.push_back({Variant::Bool(true), std::string("\x02\x01", 2)});
  // An empty object is written as the kind that restores as none.
  cases.push_back({Variant::Object(VelClassPtr()), std::string("\x03\xFF", 2)});
  cases.push_back({Variant::Object(window), std::string("\x03\x01\xFF\xFF\xFF\xFF\x55\xC3\x00\x00", 10)});
  cases.push_back({Variant::Ints(IntArrayPtr::Make(IntArray {1, 2})),
                   std::string("\x04\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 13)});
  cases.push_back({Variant::Strings(StringArrayPtr::Make(StringArray {MakePoolString("x"), MakePoolString()})),
                   std::string("\x05\x02\x00\x00\x00x\x00\x00", 8)});
  cases.push_back({Variant::Bools(BoolArrayPtr::Make(BoolArray {true, false, true})),
                   std::string("\x06\x03\x00\x00\x00\x01\x00\x01", 8)});
  ByteWriter refBytes;
  refBytes.U8(7).U32(ref.word).I32(3);
  cases.push_back({Variant::Reference(ref), refBytes.Str()});

  // Every case is checked four ways: exact bytes written, the read consuming all of them, the kind
  // kept, and a second write reproducing the same bytes.
  for (auto& c : cases) {
    // The kind number in the trace identifies the failing case.
    SCOPED_TRACE(static_cast<int>(c.value.Kind()));
    Qor::CSaveStream out;
    SerializeVariant(out, c.value);
    EXPECT_EQ(Bytes(out), c.bytes);
    Variant back = DeserializeVariant(out);
    EXPECT_TRUE(out.AtEnd());
    // An ASSERT here ends the whole test, not just this case, so the re-serialisation never runs
    // on a value of the wrong kind.
    ASSERT_EQ(back.Kind(), c.value.Kind());
    Qor::CSaveStream again;
    SerializeVariant(again, back);
    EXPECT_EQ(Bytes(again), c.bytes);
  }
  // The empty object comes back as none, the window with its id.
  Qor::CSaveStream none = StreamOf(cases[3].bytes);
  // IfObject gives a pointer to the object handle, so the dereferenced handle is tested for
  // emptiness.
  EXPECT_FALSE(*DeserializeVariant(none).IfObject());
  Qor::CSaveStream object = StreamOf(cases[4].bytes);
  Variant restored = DeserializeVariant(object);
  ASSERT_TRUE(*restored.IfObject());
  EXPECT_EQ((*restored.IfObject())->GetId(), 50005);
}

TEST_F(SaveValues, UnknownTypesAndImpossibleCountsAreContained) {
  // An unknown type reads nothing more and gives the int 0.
  Qor::CSaveStream unknown = StreamOf(std::string("\x09\x05", 2));
  Variant value = DeserializeVariant(unknown);
  ASSERT_TRUE(value.IfInt());
  EXPECT_EQ(*value.IfInt(), 0);
  // The byte after the unknown type byte must still be unread, which shows nothing past the type
  // byte was consumed.
  uint8_t next = 0;
  ASSERT_TRUE(unknown.ReadByte(next));
  EXPECT_EQ(next, 5);
  // "Variantのデシリアライズ中に不正な型(9)が見つかりました"
  EXPECT_NE(ErrorText().find("\x83" "f\x83V\x83\x8A\x83" "A\x83\x89\x83" "C\x83Y\x92\x86\x82\xC9\x95s\x90\xB3\x82\xC8\x8C^(9)"),
            std::string::npos);

  // Counts larger than what is left, or negative, fail without building anything.
  for (const std::string& bytes : {std::string("\x04\xFF\xFF\xFF\x7F\x01\x00\x00\x00", 9),
                                  std::string("\x05\x00\x00\x00\x80", 5), std::string("\x06\x10\x00\x00\x00\x01", 6),
                                  std::string("\x01" "abc", 4), std::string("\x07\x01\x02", 3)}) {
    // The last two records are cut short: a string with no terminating zero, and a kind-7
    // reference with two bytes where refBytes shows a U32 and an I32 are needed.
    Qor::CSaveStream stream = StreamOf(bytes);
    Variant out;
    EXPECT_FALSE(ReadVariant(stream, out));
  }
}

TEST_F(SaveValues, ProcessRecordsRoundTripWithFramesAndWaits) {
  VrbScript global;
  global.Counts(1, 0, 0);
  global.Function().Return();
  // The started function calls the next one, which waits 500 ms, so after one Frame the process
  // holds two frames and one wait.
  global.Function(0, 2, false).Int(7).Call(GlobalFn(2)).Return();
  global.Function(1, 1, false).Int(500).Op(vrb::WaitMs).Return();
  LoadGlobal(global);
  auto task = Start(GlobalFn(1));
  Frame();
  CVelProcess& p = *task->GetProcess();
  ASSERT_EQ(p.GetFrames().size(), 2u);
  ASSERT_EQ(p.GetWaits().size(), 1u);
  // A pushed string and three more kinds of wait make the record cover each of them, bringing the
  // total to four waits. The task wait is given an empty weak_ptr.
  p.PushString("value");
  p.AddWait(boost::make_shared<CVMPKeyWait>(p, -1, 3, 0x30u, 1));
  p.AddWait(boost::make_shared<CVMPTaskWait>(boost::weak_ptr<Qor::CTask>()));
  p.AddWait(boost::make_shared<CVMPWaitAction>(MakeVariableRef(VAR_CLASS, SCOPE_GLOBAL, 1, false, -1)));
  p.SetRepeat(true);

  Qor::CSaveStream saved;
  p.Serialize(saved);
  auto restored = CVelProcess::Deserialize(saved);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(saved.AtEnd());
  EXPECT_EQ(restored->GetId(), p.GetId());
  EXPECT_EQ(restored->GetEntryFunction(), GlobalFn(1));
  EXPECT_TRUE(restored->IsRepeat());
  EXPECT_TRUE(restored->IsGlobalFunction());
  ASSERT_EQ(restored->GetFrames().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Frames are compared by the offset of pc from entry, together with their code.
    EXPECT_EQ(restored->GetFrames()[i].pc - restored->GetFrames()[i].entry, p.GetFrames()[i].pc - p.GetFrames()[i].entry);
    EXPECT_EQ(restored->GetFrames()[i].code, p.GetFrames()[i].code);
  }
  EXPECT_EQ(restored->GetWaits().size(), 4u);
  Qor::CSaveStream again;
  restored->Serialize(again);
  // Writing the restored process again must give byte-for-byte the same record.
  EXPECT_EQ(Bytes(again), Bytes(saved));
}

TEST_F(SaveValues, RestoredFlagsAndTheExclusiveStack) {
  VrbScript global;
  global.Function().Return();
  LoadGlobal(global);
  // A process that ran its first tick without holding the game ticks alongside the exclusive
  // ones: run-now is set and its id leaves the stack.
  ExclusiveProcessStack::Get() = {4, 6};
  ByteWriter record;
  // The leading 4 equals the bottom id of the stack set just above, and after the load only 6
  // remains.
  record.I32(4).U32(GlobalFn(0)).U8(0).U8(1).U8(1).U8(1).I32(0).I32(0).I32(0).I32(0).I32(-2);
  Qor::CSaveStream stream = StreamOf(record.Str());
  auto process = CVelProcess::Deserialize(stream);
  ASSERT_TRUE(process);
  EXPECT_TRUE(process->IsRunNow());
  EXPECT_TRUE(process->IsFirstTick());
  // GetOwnerEvent is expected to be empty after the load.
  EXPECT_FALSE(process->GetOwnerEvent());
  EXPECT_EQ(ExclusiveProcessStack::Get(), (std::deque<int32_t> {6}));
  process.reset();

  // A record cut short, or with more frames than bytes, gives no process and touches neither
  // the process table nor the stack.
  ByteWriter cut;
  cut.I32(6).U32(GlobalFn(0)).U8(0).U8(0).U8(1).U8(0).I32(0).I32(0).I32(0x10000);
  Qor::CSaveStream damaged = StreamOf(cut.Str());
  EXPECT_FALSE(CVelProcess::Deserialize(damaged));
  // Twenty bytes keep 4 + 4 + four U8 fields + two I32 fields, cutting the record after the second
  // of its five trailing I32 values.
  Qor::CSaveStream shorter = StreamOf(record.Str().substr(0, 20));
  EXPECT_FALSE(CVelProcess::Deserialize(shorter));
  EXPECT_EQ(ExclusiveProcessStack::Get(), (std::deque<int32_t> {6}));

  // The saved stack: ids from the bottom to the top, each pushed once.
  ByteWriter ids;
  // The first I32 is the count 4, followed by four ids. The repeated 3 is pushed only once,
  // leaving {3, 5, 7}.
  ids.I32(4).I32(3).I32(5).I32(3).I32(7);
  Qor::CSaveStream stack = StreamOf(ids.Str());
  ASSERT_TRUE(LoadExclusiveProcesses(stack));
  EXPECT_EQ(ExclusiveProcessStack::Get(), (std::deque<int32_t> {3, 5, 7}));
  Qor::CSaveStream out;
  SaveExclusiveProcesses(out);
  // Saving writes the count first, here 3, then the ids from the bottom up.
  EXPECT_EQ(Bytes(out), ByteWriter().I32(3).I32(3).I32(5).I32(7).Str());
  // A count of 0x7FFFFFFF followed by a single id cannot be satisfied by the bytes left, so the
  // load reports failure.
  Qor::CSaveStream huge = StreamOf(ByteWriter().I32(0x7FFFFFFF).I32(1).Str());
  EXPECT_FALSE(LoadExclusiveProcesses(huge));
}

}  // namespace
}  // namespace QorTest
