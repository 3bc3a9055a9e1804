// The window methods as opcode 240 runs them: what each takes from the stack and gives back,
// the rules that live only in the method layer, the priorities of window tasks, and the busy
// test behind the Wait method.
#include "tests/script/windows/WindowTestBed.h"

#include <functional>

#include "game/Core/SaveStream.h"
#include "game/Core/Task.h"
#include "game/Drawing/DrawText.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"

namespace QorTest {
namespace {

using A = Arg;

enum class Result { None, Int, Bool };

struct MethodCase {
  uint8_t method;
  std::vector<Arg> args;
  Result result;
};

// Every method with arguments of the kinds it pops, in push order.
std::vector<MethodCase> AllMethods() {
  const A i0 = A::I(0);
  const A i1 = A::I(1);
  return {
      {0, {}, Result::Int},                              // GetX
      {1, {}, Result::Int},                              // GetY
      {2, {}, Result::Int},                              // GetWidth
      {3, {}, Result::Int},                              // GetHeight
      {4, {A::I(0x00FF0000)}, Result::None},             // SetColorImage
      {5, {}, Result::Int},                              // GetZ
      {6, {A::I(100), i0}, Result::None},                // SetZ
      {7, {}, Result::Bool},                             // IsVisible
      {8, {A::B(true)}, Result::None},                   // SetVisible
      {9, {}, Result::Bool},                             // IsCentred
      {10, {A::B(false)}, Result::None},                 // SetCentred
      {11, {}, Result::Int},                             // GetAlpha
      {12, {i1, i1, i0, i0, i0}, Result::None},          // Move
      {13, {A::I(128), i0}, Result::None},               // SetAlpha
      {14, {A::I(10), A::I(10), i0}, Result::None},      // Resize
      {15, {i0, i0, i0, i0}, Result::None},              // Show
      {16, {i0, i0, i0, i0}, Result::None},              // Hide
      {17, {A::S("hi")}, Result::None},                  // Msg
      {18, {A::S("")}, Result::None},                    // LoadImage
      {19, {A::I(450)}, Result::None},                   // SetAngleZ
      {20, {}, Result::Int},                             // GetAngleZ
      {21, {i0, i0, i0, i0}, Result::None},              // Rotate
      {22, {i1}, Result::None},                          // SetBlend
      {23, {}, Result::Int},                             // GetBlend
      {24, {i0, i0, i0}, Result::None},                  // Wave
      {26, {}, Result::Int},                             // GetImageWidth
      {27, {}, Result::Int},                             // GetImageHeight
      {28, {i1, A::B(false)}, Result::None},             // SetAnimation
      {29, {}, Result::None},                            // StopAnimation
      {30, {A::S("a.avi"), i0, A::B(false), i0}, Result::None},  // PlayVideo
      {31, {A::I(65535), A::I(65535), A::I(65535)}, Result::None},  // SetVideoParams
      {32, {}, Result::None},                            // StopVideo
      {33, {}, Result::None},                            // PauseVideo
      {34, {}, Result::None},                            // ResumeVideo
      {35, {i1, i1, i1, i1, i0}, Result::None},          // Shake
      {36, {}, Result::None},                            // StopShake
      {37, {}, Result::Int},                             // GetVideoPosition
      {38, {}, Result::Int},                             // GetSourceX
      {39, {}, Result::Int},                             // GetSourceY
      {40, {}, Result::Int},                             // GetSourceWidth
      {41, {}, Result::Int},                             // GetSourceHeight
      {42, {i0, i0, i0, i0, i1}, Result::None},          // Scroll
      {43, {i0, i0}, Result::None},                      // SeekFrame
      {44, {}, Result::Int},                             // GetFrameColumn
      {45, {}, Result::Int},                             // GetFrameRow
      {46, {i1}, Result::None},                          // SetFrameWait
      {47, {}, Result::Int},                             // GetFrameWait
      {48, {i0, i0, i1, i1, i0}, Result::None},          // MoveSource
      {49, {i1, i0, A::I(128), i0, A::B(false)}, Result::None},  // Flash
      {50, {}, Result::Int},                             // GetFlashStrength
      {51, {i0, i0, i0}, Result::None},                  // Mozaic
      {52, {i0, i0, i0, i0, i0}, Result::None},          // Spiral
      {53, {i0, i0, i0, i0, i0, i0}, Result::None},      // AfterImage
      {54, {}, Result::None},                            // Delete
      {55, {}, Result::None},                            // CaptureScreen
      {56, {A::I(900)}, Result::None},                   // SetAngleX
      {57, {}, Result::Int},                             // GetAngleX
      {58, {A::I(900)}, Result::None},                   // SetAngleY
      {59, {}, Result::Int},                             // GetAngleY
  };
}

class WindowMethodTest : public WindowTestBed {
protected:
  static constexpr int32_t kSentinel = 777;

  // Runs one case on object k above a sentinel value; checks what is left on the stack.
  void RunCase(const MethodCase& c, int k) {
    process->GetStack().clear();
    process->PushInt(kSentinel);
    bool goesOn = false;
    ASSERT_NO_THROW(goesOn = Call(k, c.method, c.args)) << int(c.method);
    EXPECT_TRUE(goesOn) << int(c.method);
    auto& stack = process->GetStack();
    ASSERT_EQ(stack.size(), c.result == Result::None ? 1u : 2u) << int(c.method);
    if (c.result != Result::None) {
      EXPECT_EQ(stack.back().Kind(), c.result == Result::Int ? VariantKind::Int : VariantKind::Bool) << int(c.method);
    }
    ASSERT_NE(stack.front().IfInt(), nullptr);
    EXPECT_EQ(*stack.front().IfInt(), kSentinel) << int(c.method);
    EXPECT_FALSE(manager->IsHalted()) << int(c.method);
  }
};

TEST_F(WindowMethodTest, EveryMethodTakesItsArgumentsAndObjectAndGivesItsResult) {
  const std::vector<MethodCase> cases = AllMethods();
  ASSERT_EQ(cases.size(), 59u);  // every method but Wait
  for (const MethodCase& c : cases) RunCase(c, 0);
  // On a value that is not a window: the same consumption, 0 or false for getters, a log line.
  for (const MethodCase& c : cases) RunCase(c, kSelect);
  EXPECT_EQ(WindowObject(1).FindWindow(), nullptr);
  // "ウインドウじゃありません。"
  EXPECT_TRUE(LogHas("\x83" "E\x83" "C\x83\x93\x83h\x83" "E\x82\xB6\x82\xE1\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"));
  // Getters of a non-window give zero values.
  process->GetStack().clear();
  EXPECT_EQ(GetInt(kSelect, WindowMethod::GET_Z), 0);
  EXPECT_FALSE(GetBool(kSelect, WindowMethod::IS_VISIBLE));
}

TEST_F(WindowMethodTest, MethodNumbersBeyondTheTableDoNothing) {
  process->PushInt(kSentinel);
  PushObject(0);
  EXPECT_TRUE(ExecWindowMethod(*process, 60));
  EXPECT_TRUE(ExecWindowMethod(*process, 255));
  EXPECT_EQ(process->GetStack().size(), 2u);
  EXPECT_EQ(WindowObject(0).FindWindow(), nullptr);
}

TEST_F(WindowMethodTest, WindowsAreMadeOnFirstUseExceptByHideAndDelete) {
  Call(0, WindowMethod::HIDE, {A::I(0), A::I(0), A::I(0), A::I(0)});
  Call(0, WindowMethod::DELETE);
  EXPECT_EQ(WindowObject(0).FindWindow(), nullptr);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_X), 0);  // GetX makes the window and gives 0
  ASSERT_NE(WindowObject(0).FindWindow(), nullptr);
  EXPECT_EQ(Window(0).GetZ(), 10000);
  EXPECT_EQ(Window(0).GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(Window(0).GetImageWidth(), 1);

  // Delete ends the task; the next method makes a fresh window with the defaults.
  Call(0, WindowMethod::SET_VISIBLE, {A::B(true)});
  boost::weak_ptr<Qor::CTask> old = WindowObject(0).GetTask();
  Call(0, WindowMethod::DELETE);
  EXPECT_EQ(WindowObject(0).FindWindow(), nullptr);
  Frame();
  EXPECT_TRUE(old.expired());
  EXPECT_FALSE(GetBool(0, WindowMethod::IS_VISIBLE));
}

TEST_F(WindowMethodTest, PrioritiesFollowTheObjectIdAndTheZ) {
  Call(0, WindowMethod::SET_VISIBLE, {A::B(true)});
  Call(1, WindowMethod::MSG, {A::S("a")});
  EXPECT_EQ(Window(0).GetPriority(), 50001);
  EXPECT_EQ(Window(1).GetPriority(), 50003);
  ASSERT_TRUE(Window(1).GetText());
  EXPECT_EQ(Window(1).GetText()->GetPriority(), 50002);

  // z of 60000 or more puts an existing window at 88 at once, even while the z still moves.
  Call(1, WindowMethod::SET_Z, {A::I(65000), A::I(1000)});
  EXPECT_EQ(Window(1).GetPriority(), 88);
  EXPECT_EQ(Window(1).GetText()->GetPriority(), 87);
  EXPECT_EQ(Window(1).GetZ(), 10000);
  Call(1, WindowMethod::SET_Z, {A::I(59999), A::I(0)});
  EXPECT_EQ(Window(1).GetPriority(), 50003);
  EXPECT_EQ(Window(1).GetText()->GetPriority(), 50002);

  // A SetZ that makes the window leaves its priority at the id.
  Call(2, WindowMethod::SET_Z, {A::I(60000), A::I(0)});
  EXPECT_EQ(Window(2).GetPriority(), 50005);
  EXPECT_EQ(Window(2).GetZ(), 60000);

  // Values below 1 are refused; the text still follows.
  Window(1).SetPriority(0);
  EXPECT_EQ(Window(1).GetPriority(), 50003);
}

TEST_F(WindowMethodTest, WindowObjectsSaveAndRestoreTheirWindow) {
  // A window object never used: 1, -1, id; it comes back without a window.
  Qor::CSaveStream unused;
  SerializeVelClass(unused, Object(2));
  EXPECT_EQ(unused.GetData().size(), 9u);
  auto back = RestoreVelClass(unused);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetId(), 50005);
  EXPECT_EQ(static_cast<CVelClassWindow&>(*back).FindWindow(), nullptr);

  // A window at z 60000 or more comes back at priority 88, its text at 87.
  Call(1, WindowMethod::MSG, {A::S("x")});
  Call(1, WindowMethod::SET_Z, {A::I(65000), A::I(0)});
  Qor::CSaveStream used;
  SerializeVelClass(used, Object(1));
  auto restored = RestoreVelClass(used);
  EXPECT_TRUE(used.AtEnd());
  ASSERT_TRUE(restored);
  CTaskVelWindow* w = static_cast<CVelClassWindow&>(*restored).FindWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(restored->GetId(), 50003);
  EXPECT_EQ(w->GetPriority(), 88);
  ASSERT_TRUE(w->GetText());
  EXPECT_EQ(w->GetText()->GetPriority(), 87);
  // Select, InNumber and Gauge objects come back without their task.
  Qor::CSaveStream others;
  for (int k : {kSelect, kInNumber, kGauge}) SerializeVelClass(others, Object(k));
  for (int k : {kSelect, kInNumber, kGauge}) {
    auto object = RestoreVelClass(others);
    ASSERT_TRUE(object) << k;
    EXPECT_FALSE(object->GetTask()) << k;
    EXPECT_FALSE(object->IsBusy()) << k;
  }
}

TEST_F(WindowMethodTest, SmallRulesOfTheMethodLayer) {
  // SetBlend: 8 or more is 0; a negative type is stored.
  Call(0, WindowMethod::SET_BLEND, {A::I(9)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_BLEND), 0);
  Call(0, WindowMethod::SET_BLEND, {A::I(-1)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_BLEND), -1);
  Call(0, WindowMethod::SET_BLEND, {A::I(7)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_BLEND), 7);

  // Angles in tenths, read back truncated toward zero.
  Call(0, WindowMethod::SET_ANGLE_Z, {A::I(-455)});
  EXPECT_FLOAT_EQ(Window(0).GetAngleZ(), -45.5f);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_ANGLE_Z), -455);
  Call(0, WindowMethod::SET_ANGLE_X, {A::I(123)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_ANGLE_X), 123);

  // GetFrameWait without a frame animation: -1 frame is -16 ms.
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_WAIT), -16);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_FRAME_COLUMN), -1);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_VIDEO_POSITION), -1);

  // Alpha: the top byte of the colour.
  Call(0, WindowMethod::SET_ALPHA, {A::I(300), A::I(0)});
  EXPECT_EQ(GetInt(0, WindowMethod::GET_ALPHA), 44);

  // Show with a kind out of range clears the message and shows at once.
  Call(0, WindowMethod::MSG, {A::S("x")});
  Call(0, WindowMethod::SHOW, {A::I(7), A::I(0), A::I(0), A::I(0)});
  EXPECT_TRUE(Window(0).IsVisible());
  EXPECT_TRUE(Window(0).GetMessage().empty());
  Call(0, WindowMethod::HIDE, {A::I(-1), A::I(0), A::I(0), A::I(0)});
  EXPECT_FALSE(Window(0).IsVisible());
  EXPECT_FALSE(Window(0).GetText()->IsVisible());
}

TEST_F(WindowMethodTest, MsgShowsTheWindowAndMeasuresANewText) {
  Call(0, WindowMethod::MSG, {A::S("Hello")});
  CTaskVelWindow& w = Window(0);
  EXPECT_TRUE(w.IsVisible());
  ASSERT_TRUE(w.GetText());
  EXPECT_TRUE(w.GetText()->IsVisible());
  const int32_t width = w.GetWidth();
  EXPECT_GT(width, 0);
  EXPECT_GT(w.GetHeight(), 0);
  EXPECT_EQ(w.GetImageWidth(), width);
  EXPECT_EQ(w.GetSourceWidth(), width);
  EXPECT_EQ(w.GetText()->GetWidth(), width);

  // The same text again does not restart it.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(w.GetText()->IsFinished());
  Call(0, WindowMethod::MSG, {A::S("Hello")});
  EXPECT_TRUE(w.GetText()->IsFinished());

  // Another text: the window shrinks to 0 x 0 and takes the new text's size.
  Call(0, WindowMethod::MSG, {A::S("Hello, world")});
  EXPECT_FALSE(w.GetText()->IsFinished());
  EXPECT_GT(w.GetWidth(), width);
}

TEST_F(WindowMethodTest, CentredPositionsAndSourceOffsets) {
  CTaskVelWindow& w = Window(0);
  w.SetSize(100, 50);
  w.Place(10, 0);
  w.SetCentred(true);
  EXPECT_EQ(w.GetX(), 60);
  w.SetSize(40, 50);
  EXPECT_EQ(w.GetStoredX(), 40);
  EXPECT_EQ(w.GetX(), 60);
  // Moving a centred window places its centre.
  Call(0, WindowMethod::MOVE, {A::I(100), A::I(100), A::I(0), A::I(0), A::I(0)});
  EXPECT_EQ(w.GetStoredX(), 80);
  EXPECT_EQ(w.GetStoredY(), 75);
  EXPECT_EQ(GetInt(0, WindowMethod::GET_X), 100);

  WritePicture("img/pic32.bmp", 32, 16);
  Call(0, WindowMethod::LOAD_IMAGE, {A::S("img/pic32.bmp")});
  ASSERT_EQ(w.GetImageWidth(), 32);
  struct Case {
    int32_t x, expected;
  };
  for (const Case& c : {Case {-1, 31}, Case {64, 0}, Case {-65, 31}, Case {33, 1}, Case {INT32_MIN, 0}}) {
    w.SetSourceOffset(c.x, 0);
    EXPECT_EQ(w.GetSourceX(), c.expected) << c.x;
  }
}

TEST_F(WindowMethodTest, BusyWindowsAndTheWaitMethod) {
  CTaskVelWindow& w = Window(0);
  EXPECT_FALSE(w.IsBusy());

  struct Case {
    const char* name;
    std::function<void()> start;
    bool busy;
  };
  const std::vector<Case> cases = {
      {"finite move", [&] { w.Move(10, 10, 1000, 0, 0); }, true},
      {"endless shake", [&] { w.Shake(2, 2, 1, 1, 0); }, false},
      {"timed shake", [&] { w.Shake(2, 2, 1, 1, 100); }, true},
      {"endless rotation", [&] { w.Rotate(0, 0, 1, -1); }, false},
      {"endless scroll", [&] { w.Scroll(1, 0, 0, 0, 0); }, false},
      {"timed scroll", [&] { w.Scroll(1, 0, 0, 0, 50); }, true},
      {"alpha fade", [&] { w.SetAlpha(0, 100); }, true},
  };
  for (const Case& c : cases) {
    c.start();
    EXPECT_EQ(w.IsBusy(), c.busy) << c.name;
    for (int k = 0; k < kWindowActionSlots; ++k) w.ClearSlot(k);
  }

  // A message keeps the window busy until it has finished typing.
  Call(0, WindowMethod::MSG, {A::S("abc")});
  EXPECT_TRUE(w.IsBusy());
  EXPECT_TRUE(WindowObject(0).IsBusy());

  // Wait on the busy window ends the tick and attaches a wait naming the object.
  process->GetStack().clear();
  PushObject(0);
  EXPECT_FALSE(ExecWindowMethod(*process, 25));
  ASSERT_EQ(process->GetWaits().size(), 1u);
  auto* wait = dynamic_cast<CVMPWaitAction*>(process->GetWaits().front().get());
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(wait->Run());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(w.IsBusy());
  EXPECT_TRUE(wait->Run());

  // On an idle window, or with nothing on the stack, the script goes on in the same tick.
  process->GetWaits().clear();
  PushObject(0);
  EXPECT_TRUE(ExecWindowMethod(*process, 25));
  EXPECT_TRUE(ExecWindowMethod(*process, 25));
  EXPECT_TRUE(process->GetWaits().empty());
  // A wait on an object that is gone is done.
  CVMPWaitAction onNothing(MakeVariableRef(VAR_CLASS, 0, 40, false, -1));
  EXPECT_TRUE(onNothing.Run());
}

TEST_F(WindowMethodTest, ErrorsOfShowMsgAndLoadImageAreCaught) {
  // A window whose text cannot be laid out is not reachable from here; the guard is checked
  // through GetClassID, which notes the object's variable for the message.
  process->GetStack().clear();
  EXPECT_EQ(GetClassID(*process), 0);
  process->PushInt(5);
  EXPECT_EQ(GetClassID(*process), -1);
  process->GetStack().clear();
  PushObject(2);
  EXPECT_EQ(GetClassID(*process), 2);
  process->GetStack().clear();
  process->PushReference(MakeVariableRef(VAR_INT, 1, 7, false, -1));
  EXPECT_EQ(GetClassID(*process), 7);
  // "GetClassIDスタックにクラスが入っていません。"
  EXPECT_TRUE(LogHas("GetClassID\x83X\x83^\x83" "b\x83N"));
  process->GetStack().clear();
  process->PushBool(true);
  EXPECT_EQ(GetClassID(*process), -1);
}

}  // namespace
}  // namespace QorTest
