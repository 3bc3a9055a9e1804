// The sixty window methods: the arguments are popped last first with the typed pops, then the
// window object; the method works on the object's window task (made on first use, except by
// Hide and Delete) and pushes its result. Units: angles, wave values, shake speeds and spiral
// strengths in tenths; move accelerations and scroll speeds and factors in hundredths.
#include "game/SubSystem/script/windows/WindowMethods.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/SystemTexts.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/windows/TaskVelWindow.h"
#include "game/SubSystem/script/waits/VMPWaitAction.h"
#include "game/SubSystem/script/variables/VariableAccess.h"
#include "game/SubSystem/script/objects/VelClass.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

using ScriptTime::TruncToInt;

using namespace WindowMethod;

// Script integers become floats: Tenths(455) is 45.5 and Hundredths(150) is 1.5.
float Tenths(int32_t v) { return static_cast<float>(v) * 0.1f; }
float Hundredths(int32_t v) { return static_cast<float>(v) * 0.01f; }
// Back to tenths, truncated: an angle of 45.57 gives 455.
int32_t AngleResult(float angle) { return TruncToInt(angle * 10.0f); }
// A Show or Hide kind outside 0..3 is 0.
int32_t TransitionKind(int32_t kind) { return kind >= 0 && kind <= 3 ? kind : 0; }

// The scope word of an object's variable in error messages.
const char* ScopeWord(int scope) {
  // Scopes 0, 1 and 2 have a word; any other scope gives an empty string.
  switch (scope) {
    case 0: return Qor::Texts::kScopeGlobal;
    case 1: return Qor::Texts::kScopeMap;
    case 2: return Qor::Texts::kScopeLocal;
    default: return "";
  }
}

using Qor::Texts::kLoadImageError;
using Qor::Texts::kMsgError;
using Qor::Texts::kShowHideError;

// In debug mode, the error a Show, Hide, Msg or LoadImage ran into, with the object's variable.
void ReportMethodError(const char* format, int scope, int id, const std::exception& error) {
  // Nothing is logged without the common singleton or outside debug mode. The format receives the
  // scope word, the variable id and the error text, in that order.
  const CCommon* common = CCommon::GetSingleton();
  if (common == nullptr || !common->debugMode) return;
  ScriptLogWrite((boost::format(format) % ScopeWord(scope) % id % error.what()).str());
}

// Runs the work of a method that may meet a runtime error (from the message markup or an
// image); the error is reported and the tick goes on.
template <class Work>
void Guarded(const char* format, int scope, int id, Work&& work) {
  // Only std::runtime_error is caught; any other exception leaves the method.
  try {
    work();
  } catch (const std::runtime_error& error) {
    ReportMethodError(format, scope, id, error);
  }
}

// Returns false and adds a wait on the popped reference only when that reference names a window
// object whose task is busy. Every other case returns true, so the tick goes on.
bool Wait(CVelProcess& p) {
  // An empty stack gives nothing to wait for.
  if (p.GetStack().empty()) return true;
  const VariableRef ref = p.PopClassRef();
  if (ref.GetType() != VAR_CLASS) return true;
  VelClassPtr object = GetClassByRef(ref);
  if (!object || object->GetType() != CVelClass::TYPE_WINDOW) return true;
  if (!static_cast<CVelClassWindow&>(*object).GetWindow()->IsBusy()) return true;
  p.AddWait(boost::make_shared<CVMPWaitAction>(ref));
  return false;
}

// The holder keeps the object alive while the raw pointer is in use. The pointer is null when the
// holder is empty.
CVelClassWindow* PopWindowObject(CVelProcess& p, VelClassPtr& holder) {
  holder = GetWindowByStack(p);
  return static_cast<CVelClassWindow*>(holder.get());
}

// Pushes what a getter gives when there is no window object.
void PushMissing(CVelProcess& p, uint8_t method) {
  // Keeps the stack balanced: the two flag getters push false, every other getter pushes 0, and
  // methods that are not getters push nothing.
  switch (method) {
    case IS_VISIBLE:
    case IS_CENTRED:
      p.PushBool(false);
      return;
    case GET_X: case GET_Y: case GET_WIDTH: case GET_HEIGHT: case GET_Z: case GET_ALPHA: case GET_ANGLE_Z:
    case GET_BLEND: case GET_IMAGE_WIDTH: case GET_IMAGE_HEIGHT: case GET_VIDEO_POSITION: case GET_SOURCE_X:
    case GET_SOURCE_Y: case GET_SOURCE_WIDTH: case GET_SOURCE_HEIGHT: case GET_FRAME_COLUMN: case GET_FRAME_ROW:
    case GET_FRAME_WAIT: case GET_FLASH_STRENGTH: case GET_ANGLE_X: case GET_ANGLE_Y:
      p.PushInt(0);
      return;
    default:
      return;
  }
}

// The getters: no argument, one result.
bool ExecGetter(CVelProcess& p, uint8_t method) {
  // This first switch decides whether the method is a getter before anything is popped, so other
  // methods still find their arguments on the stack.
  switch (method) {
    case GET_X: case GET_Y: case GET_WIDTH: case GET_HEIGHT: case GET_Z: case IS_VISIBLE: case IS_CENTRED:
    case GET_ALPHA: case GET_ANGLE_Z: case GET_BLEND: case GET_IMAGE_WIDTH: case GET_IMAGE_HEIGHT:
    case GET_VIDEO_POSITION: case GET_SOURCE_X: case GET_SOURCE_Y: case GET_SOURCE_WIDTH: case GET_SOURCE_HEIGHT:
    case GET_FRAME_COLUMN: case GET_FRAME_ROW: case GET_FRAME_WAIT: case GET_FLASH_STRENGTH: case GET_ANGLE_X:
    case GET_ANGLE_Y:
      break;
    default:
      return false;
  }
  VelClassPtr holder;
  CVelClassWindow* object = PopWindowObject(p, holder);
  if (object == nullptr) {
    PushMissing(p, method);
    return true;
  }
  CTaskVelWindow& w = *object->GetWindow();
  switch (method) {
    case GET_X: p.PushInt(w.GetX()); break;
    case GET_Y: p.PushInt(w.GetY()); break;
    case GET_WIDTH: p.PushInt(w.GetWidth()); break;
    case GET_HEIGHT: p.PushInt(w.GetHeight()); break;
    case GET_Z: p.PushInt(w.GetZ()); break;
    case IS_VISIBLE: p.PushBool(w.IsVisible()); break;
    case IS_CENTRED: p.PushBool(w.IsCentred()); break;
    // Alpha is the top byte of the colour: 0x80FFFFFF gives 128.
    case GET_ALPHA: p.PushInt(static_cast<int32_t>(w.GetColor() >> 24)); break;
    case GET_ANGLE_Z: p.PushInt(AngleResult(w.GetAngleZ())); break;
    case GET_BLEND: p.PushInt(w.GetBlendType()); break;
    case GET_IMAGE_WIDTH: p.PushInt(w.GetImageWidth()); break;
    case GET_IMAGE_HEIGHT: p.PushInt(w.GetImageHeight()); break;
    case GET_VIDEO_POSITION: p.PushInt(w.GetVideoPosition()); break;
    case GET_SOURCE_X: p.PushInt(w.GetSourceX()); break;
    case GET_SOURCE_Y: p.PushInt(w.GetSourceY()); break;
    case GET_SOURCE_WIDTH: p.PushInt(w.GetSourceWidth()); break;
    case GET_SOURCE_HEIGHT: p.PushInt(w.GetSourceHeight()); break;
    case GET_FRAME_COLUMN: p.PushInt(w.GetFrameColumn()); break;
    case GET_FRAME_ROW: p.PushInt(w.GetFrameRow()); break;
    // Frames to milliseconds, truncated: without a frame animation -1 gives -16.
    case GET_FRAME_WAIT: p.PushInt(ScriptTime::WrapMul(w.GetFrameWait(), 1000) / 60); break;
    // A window without a drawer reports a strength of 0.
    case GET_FLASH_STRENGTH: p.PushInt(w.GetDrawer() ? w.GetDrawer()->flashStrength : 0); break;
    case GET_ANGLE_X: p.PushInt(AngleResult(w.GetAngleX())); break;
    case GET_ANGLE_Y: p.PushInt(AngleResult(w.GetAngleY())); break;
    default: break;
  }
  return true;
}

// Show, Hide, Msg and LoadImage: the object's variable is noted for the error message.
void ExecTextOrImage(CVelProcess& p, uint8_t method) {
  // Show and Hide take a kind, two values and a time, popped in reverse order. Msg and LoadImage
  // take one string.
  int32_t kind = 0, p1 = 0, p2 = 0, ms = 0;
  VelString text;
  if (method == SHOW || method == HIDE) {
    ms = p.GetIntByStack();
    p2 = p.GetIntByStack();
    p1 = p.GetIntByStack();
    // The kind was pushed first, so it comes off last.
    kind = TransitionKind(p.GetIntByStack());
  } else {
    text = p.GetStringByStack();
  }
  // The id and scope are read while the object is still on top of the stack, before it is popped.
  const int id = GetClassID(p);
  const int scope = p.GetClassScope();
  VelClassPtr holder;
  CVelClassWindow* object = PopWindowObject(p, holder);
  if (object == nullptr) return;
  switch (method) {
    case SHOW:
      Guarded(kShowHideError, scope, id, [&] {
        CTaskVelWindow& w = *object->GetWindow();
        // Showing clears any message text first. A positive time runs a transition; otherwise the
        // window appears at once.
        w.Msg(std::string());
        if (ms > 0) {
          w.ShowChange(kind, p1, p2, ms);
        } else {
          w.SetVisible(true);
        }
      });
      break;
    case HIDE:
      Guarded(kShowHideError, scope, id, [&] {
        // Hide looks the window up without creating one, so hiding an object that has no window
        // does nothing.
        CTaskVelWindow* w = object->FindWindow();
        if (w == nullptr) return;
        if (ms > 0) {
          w->HideChange(kind, p1, p2, ms);
        } else {
          w->SetVisible(false);
        }
      });
      break;
    case MSG:
      Guarded(kMsgError, scope, id, [&] {
        CTaskVelWindow& w = *object->GetWindow();
        // Msg always makes the window visible. Only a text that differs from the current message
        // resets the size to 0 by 0 and sets the new text; sending the same text again leaves the
        // window as it is.
        if (!w.IsVisible()) w.SetVisible(true);
        if (*text != w.GetMessage()) {
          w.SetSize(0, 0);
          w.Msg(*text);
        }
      });
      break;
    default:
      Guarded(kLoadImageError, scope, id, [&] { object->GetWindow()->LoadImage(*text); });
      break;
  }
}

}  // namespace

int GetClassID(CVelProcess& process) {
  const ValueStack& stack = process.GetStack();
  if (stack.empty()) return 0;
  const Variant& top = stack.back();
  if (const VariableRef* ref = top.IfReference()) {
    if (ref->GetType() != VAR_CLASS) {
      Qor::DebugPrintf(Qor::Texts::kClassIdNotAClass);
    }
    // A reference of another type is logged, but its index is still returned.
    return static_cast<int>(ref->GetIndex());
  }
  if (top.IfInt() != nullptr) return -1;
  Qor::DebugPrintf(Qor::Texts::kClassIdNeither);
  return -1;
}

bool ExecWindowMethod(CVelProcess& p, uint8_t method) {
  // Method numbers of 60 and above are ignored, and the tick goes on.
  if (method >= kWindowMethodCount) return true;
  // Wait is the only method whose result can stop the tick.
  if (method == WAIT) return Wait(p);
  if (ExecGetter(p, method)) return true;
  if (method == SHOW || method == HIDE || method == MSG || method == LOAD_IMAGE) {
    ExecTextOrImage(p, method);
    return true;
  }

  // The setters and actions: arguments last first, then the object.
  int32_t a[6] = {};
  bool flag = false;
  VelString text;
  auto ints = [&](int n) {
    // The last argument is on top, so a is filled from its end: three arguments pushed as 1, 2, 3
    // give a[0] = 1, a[1] = 2 and a[2] = 3.
    for (int i = n - 1; i >= 0; --i) a[i] = p.GetIntByStack();
  };
  switch (method) {
    case SET_COLOR_IMAGE: case SET_ANGLE_Z: case SET_BLEND: case SET_FRAME_WAIT: case SET_ANGLE_X: case SET_ANGLE_Y:
      ints(1);
      break;
    case SET_Z: case SET_ALPHA: case SEEK_FRAME:
      ints(2);
      break;
    case RESIZE: case WAVE: case SET_VIDEO_PARAMS: case MOZAIC:
      ints(3);
      break;
    case ROTATE:
      ints(4);
      break;
    case MOVE: case SHAKE: case SCROLL: case MOVE_SOURCE: case SPIRAL:
      ints(5);
      break;
    case AFTER_IMAGE:
      ints(6);
      break;
    case SET_VISIBLE: case SET_CENTRED:
      flag = p.GetBoolByStack();
      break;
    case SET_ANIMATION:
      // The animation flag was pushed after the integer, so it comes off first.
      flag = p.GetBoolByStack();
      a[0] = p.GetIntByStack();
      break;
    case PLAY_VIDEO:
      // PlayVideo is pushed as file, start time, loop flag and loop start, so it is popped from
      // the loop start back to the file.
      a[2] = p.GetIntByStack();
      flag = p.GetBoolByStack();
      a[1] = p.GetIntByStack();
      text = p.GetStringByStack();
      break;
    case FLASH:
      // The flag is the last argument, pushed above the four integers.
      flag = p.GetBoolByStack();
      ints(4);
      break;
    default:
      break;
  }

  VelClassPtr holder;
  if (method == SET_Z) {
    // The priority follows the new z at once, also while a z move runs; only a window that
    // exists already is re-sorted.
    CVelClassWindow* object = PopWindowObject(p, holder);
    if (object == nullptr) return true;
    object->UpdatePriority(a[0]);
    object->GetWindow()->SetZ(a[0], a[1]);
    return true;
  }
  CVelClassWindow* object = PopWindowObject(p, holder);
  if (object == nullptr) return true;
  // Delete ends the object's task before GetWindow is reached, so no window is created just to
  // delete it.
  if (method == DELETE) {
    object->EndTask();
    return true;
  }
  CTaskVelWindow& w = *object->GetWindow();
  switch (method) {
    // The script integer is passed on as its unsigned bit pattern.
    case SET_COLOR_IMAGE: w.SetColorImage(static_cast<uint32_t>(a[0])); break;
    case SET_VISIBLE: w.SetVisible(flag); break;
    case SET_CENTRED: w.SetCentred(flag); break;
    // The last two move values are hundredths: 150 gives 1.5.
    case MOVE: w.Move(a[0], a[1], a[2], Hundredths(a[3]), Hundredths(a[4])); break;
    case SET_ALPHA: w.SetAlpha(a[0], a[1]); break;
    case RESIZE: w.Resize(a[0], a[1], a[2]); break;
    case SET_ANGLE_Z: w.SetAngleZ(Tenths(a[0])); break;
    case ROTATE: w.Rotate(Tenths(a[0]), Tenths(a[1]), Tenths(a[2]), a[3]); break;
    // Blend types 8 and up become 0.
    case SET_BLEND: w.SetBlendType(a[0] >= 8 ? 0 : a[0]); break;
    case WAVE: w.Wave(Tenths(a[0]), Tenths(a[1]), Tenths(a[2])); break;
    case SET_ANIMATION: w.SetAnimation(a[0], flag); break;
    case STOP_ANIMATION: w.StopAnimation(); break;
    case PLAY_VIDEO: w.PlayVideo(*text, a[1], flag, a[2]); break;
    case SET_VIDEO_PARAMS: w.SetVideoParams(a[0], a[1], a[2]); break;
    case STOP_VIDEO: w.StopVideo(); break;
    case PAUSE_VIDEO: w.PauseVideo(); break;
    case RESUME_VIDEO: w.ResumeVideo(); break;
    case SHAKE: w.Shake(a[0], a[1], Tenths(a[2]), Tenths(a[3]), a[4]); break;
    case STOP_SHAKE: w.StopShake(); break;
    case SCROLL: w.Scroll(Hundredths(a[0]), Hundredths(a[1]), Hundredths(a[2]), Hundredths(a[3]), a[4]); break;
    case SEEK_FRAME: w.SeekFrame(a[0], a[1]); break;
    case SET_FRAME_WAIT: w.SetFrameWait(a[0]); break;
    case MOVE_SOURCE: w.MoveSource(a[0], a[1], a[2], a[3], a[4]); break;
    case FLASH: w.Flash(a[0], a[1], a[2], static_cast<uint32_t>(a[3]), flag); break;
    case MOZAIC: w.Mozaic(a[0], a[1], a[2]); break;
    case SPIRAL: w.Spiral(a[0], a[1], Tenths(a[2]), Tenths(a[3]), a[4]); break;
    case AFTER_IMAGE:
      // The fourth value is tested as unsigned, so negative values become 0 as well as values of 8
      // and up: -1 is 4294967295 and gives 0.
      w.AfterImage(a[0], a[1], a[2], static_cast<uint32_t>(a[3]) >= 8 ? 0 : a[3], a[4], static_cast<uint32_t>(a[5]));
      break;
    case CAPTURE_SCREEN: w.CaptureScreen(); break;
    case SET_ANGLE_X: w.SetAngleX(Tenths(a[0])); break;
    case SET_ANGLE_Y: w.SetAngleY(Tenths(a[0])); break;
    default: break;
  }
  return true;
}
