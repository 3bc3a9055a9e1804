// The map-character commands: opcode 241 followed by a command number reads and changes a map
// event and its character. The script pushes the event number first, then the operands; the
// command pops the operands (last first), then the event number. A reading command pushes exactly
// one value, the value in the table when there is no event (or no character where it reads the
// character).
#include <boost/make_shared.hpp>
#include <cstring>

#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/VMPWalk.h"
#include "game/SubSystem/map/CharaCommands.h"
#include "game/SubSystem/script/ExclusiveProcessStack.h"
#include "game/SubSystem/script/VelProcess.h"

namespace {

constexpr uint8_t kCommandCount = 70;

// Operand kinds in push order ('i' int, 'b' bool, 's' string).
constexpr const char* kOperands[kCommandCount] = {
    "i",      "",    "iiiib", "",    "iii", "",    "",    "",    "",     "",     // 0-9
    "s",      "iib", "iib",   "iib", "iib", "",    "i",   "",    "i",    "",     // 10-19
    "",       "",    "",      "",    "",    "",    "",    "",    "b",    "i",    // 20-29
    "",       "b",   "",      "b",   "b",   "",    "",    "i",   "i",    "ii",   // 30-39
    "i",      "i",   "b",     "i",   "b",   "",    "i",   "",    "iiiiii", "",   // 40-49
    "",       "",    "ii",    "i",   "iiii", "",   "i",   "",    "i",    "",     // 50-59
    "",       "",    "",      "",    "",    "",    "b",   "",    "",     "",     // 60-69
};

struct Operands {
  int32_t i[6] = {};
  bool b[2] = {};
  VelString s;
};

// Pops the operands of a command (the last pushed first) into their places in push order.
void PopOperands(CVelProcess& process, const char* kinds, Operands& out) {
  const size_t count = std::strlen(kinds);
  int ints = 0;
  int bools = 0;
  for (size_t k = 0; k < count; ++k) {
    if (kinds[k] == 'i') ++ints;
    if (kinds[k] == 'b') ++bools;
  }
  for (size_t k = count; k-- > 0;) {
    switch (kinds[k]) {
      case 'i':
        out.i[--ints] = process.GetIntByStack();
        break;
      case 'b':
        out.b[--bools] = process.GetBoolByStack();
        break;
      default:
        out.s = process.GetStringByStack();
        break;
    }
  }
}

float LimitSpeed(float v, float high) {
  if (v > high) v = high;
  if (v < 0.1f) v = 0.1f;
  return v;
}

int32_t TruncTimesTen(float v) {
  const float t = v * 10.0f;
  if (!(t > -2147483648.0f && t < 2147483648.0f)) return 0;
  return static_cast<int32_t>(t);
}

}  // namespace

bool ExecCharaCommand(CVelProcess& process, uint8_t command) {
  if (command >= kCommandCount) return true;
  Operands op;
  PopOperands(process, kOperands[command], op);
  boost::shared_ptr<CTaskEventBase> event = process.PopTargetEvent();
  CMapChara* chara = event ? event->GetChara().get() : nullptr;

  switch (command) {
    case 0:
      if (event) event->StartScript(op.i[0]);
      break;
    case 1:
      if (event) event->StopScript();
      break;
    case 2:
      if (chara) chara->StartColorEffect(op.i[0], static_cast<uint32_t>(op.i[3]), op.i[1], chara->GetEffectStrength(),
                                         op.i[2], op.b[0]);
      break;
    case 3: {
      auto wait = boost::make_shared<CVMPWalk>(event);
      if (!wait->Run()) process.AddWait(wait);
      return false;
    }
    case 4:
      if (event) event->SetPosition(op.i[0], op.i[1], op.i[2]);
      break;
    case 5:
      process.PushInt(event ? event->GetX() : 0);
      break;
    case 6:
      process.PushInt(event ? event->GetY() : 0);
      break;
    case 7:
      process.PushInt(event ? event->GetFloor() : 0);
      break;
    case 8:
      process.PushInt(chara ? chara->GetScreenX() : 0);
      break;
    case 9:
      process.PushInt(chara ? chara->GetScreenY() : 0);
      break;
    case 10:
      if (event) {
        if (event->GetChara()) {
          boost::shared_ptr<CMapChara> same = event->GetChara();
          same->SetGraphic(*op.s);
          event->SetChara(same);
        } else {
          event->SetChara(boost::make_shared<CMapChara>(*op.s, event->GetPriorityType()));
        }
      }
      break;
    case 11:
    case 13:
      if (event) event->MoveBy(op.i[0], op.i[1], op.b[0]);
      break;
    case 12:
    case 14:
      if (event) {
        event->MoveBy(static_cast<int32_t>(static_cast<int64_t>(op.i[0]) - event->GetX()),
                      static_cast<int32_t>(static_cast<int64_t>(op.i[1]) - event->GetY()), op.b[0]);
      }
      break;
    case 15:
      process.PushInt(event ? event->GetFrameCounter() : 0);
      break;
    case 16:
      if (event) event->SetFrameCounter(op.i[0]);
      break;
    case 17:
      process.PushInt(event ? event->GetPriorityType() : 0);
      break;
    case 18:
      if (event) {
        const float v = static_cast<float>(op.i[0]) * 0.1f;
        event->SetSpeed(LimitSpeed(v, 32.0f));
        if (chara) chara->SetAnimationSpeed(LimitSpeed(v, chara->GetAnimationThreshold()));
      }
      break;
    case 19:
      process.PushInt(event ? TruncTimesTen(event->GetSpeed()) : 0);
      break;
    case 20:
    case 21:
    case 22:
    case 23:
      if (event) event->Turn(command - 20);
      break;
    case 24:
    case 25:
    case 26:
    case 27:
      process.PushBool(chara != nullptr && chara->GetDirection() == command - 24);
      break;
    case 28:
      if (event) event->SetFixedDirection(op.b[0]);
      break;
    case 29:
      if (chara) chara->SetAnimationSpeed(LimitSpeed(static_cast<float>(op.i[0]) * 0.1f, chara->GetAnimationThreshold()));
      break;
    case 30:
      process.PushInt(chara ? TruncTimesTen(chara->GetAnimationSpeed()) : 0);
      break;
    case 31:
      if (event) event->SetOnGrid(op.b[0]);
      break;
    case 32:
      process.PushBool(event ? event->IsOnGrid() : true);
      break;
    case 33:
      if (event) {
        event->SetAnimateWhenWalking(op.b[0]);
        if (chara && event->GetStepState() == 1) {
          if (op.b[0]) {
            chara->StartAnimation();
          } else {
            chara->StopAtNeutral();
          }
        }
      }
      break;
    case 34:
      if (event) {
        event->SetAnimateAlways(op.b[0]);
        if (chara) {
          if (op.b[0]) {
            chara->StartAnimation();
          } else if (event->GetStepState() == 0) {
            chara->StopAtNeutral();
          }
        }
      }
      break;
    case 35:
      process.PushBool(event ? event->IsAnimateWhenWalking() : false);
      break;
    case 36:
      process.PushBool(event ? event->IsAnimateAlways() : false);
      break;
    case 37:
      if (event) {
        const int32_t type = (op.i[0] >= 0 && op.i[0] <= 5) ? op.i[0] : 0;
        if (type != event->GetPriorityType()) {
          event->SetPriorityType(type);
          if (chara) chara->SetPriorityType(type);
        }
      }
      break;
    case 38:
      if (chara) chara->SetPatternCount(op.i[0] == 0 ? 1 : op.i[0]);
      break;
    case 39:
      if (chara) {
        chara->SetFrameWidth(op.i[0]);
        chara->SetFrameHeight(op.i[1]);
      }
      if (event) event->RecenterChara();
      break;
    case 40:
      if (chara) chara->SetFrameWidth(op.i[0]);
      if (event) event->RecenterChara();
      break;
    case 41:
      if (chara) chara->SetFrameHeight(op.i[0]);
      if (event) event->RecenterChara();
      break;
    case 42:
      if (chara) {
        chara->SetDirectionRows(op.b[0]);
        if (op.b[0]) chara->UpdateFrameSize();
      }
      break;
    case 43:
      if (chara) chara->SetPatternMode(op.i[0]);
      break;
    case 44:
      if (event) event->SetWalkOn(op.b[0]);
      break;
    case 45:
      process.PushBool(event ? event->IsWalkOn() : true);
      break;
    case 46:
      if (event) event->SetPage(op.i[0]);
      if (!process.IsRunNow() && !ExclusiveProcessStack::IsEmpty() && ExclusiveProcessStack::Top() != process.GetId()) {
        return false;
      }
      break;
    case 47:
      process.PushInt(event ? event->GetPage() : -1);
      break;
    case 48:
      if (chara) {
        const int32_t blend = (op.i[3] >= 0 && op.i[3] <= 7) ? op.i[3] : 0;
        chara->SetAfterImage(op.i[0], op.i[1], op.i[2], blend, op.i[4], static_cast<uint32_t>(op.i[5]));
      }
      break;
    case 49:
      if (chara) chara->StartAnimation();
      break;
    case 50:
      if (chara) chara->StopAnimation();
      break;
    case 51:
      if (chara) chara->ResetPattern();
      break;
    case 52:
      if (chara) {
        if (op.i[1] == 0) {
          chara->SetAlpha(static_cast<uint32_t>(op.i[0]) & 0xFFu);
        } else {
          new CMapChara::CTaskChangeAlpha(event->GetChara(), op.i[0], op.i[1]);
        }
      }
      break;
    case 53:
      if (chara) chara->SetBlendType(op.i[0]);
      break;
    case 54:
      if (event) {
        bool valid = true;
        for (int k = 0; k < 4; ++k) valid = valid && op.i[k] >= -1 && op.i[k] <= 1;
        if (valid) event->GetDirectionMap()[(op.i[1] + 1) * 3 + (op.i[0] + 1)] = (op.i[3] + 1) * 3 + (op.i[2] + 1);
      }
      break;
    case 55:
      if (event) event->GetDirectionMap().clear();
      break;
    case 56:
      if (event) event->SetGraphicOffsetX(op.i[0]);
      break;
    case 57:
      process.PushInt(event ? event->GetGraphicOffsetX() : 0);
      break;
    case 58:
      if (event) event->SetGraphicOffsetY(op.i[0]);
      break;
    case 59:
      process.PushInt(event ? event->GetGraphicOffsetY() : 0);
      break;
    case 60:
      process.PushInt(chara ? chara->GetFrameWidth() : 0);
      break;
    case 61:
      process.PushInt(chara ? chara->GetFrameHeight() : 0);
      break;
    case 62:
      process.PushBool(event ? event->IsFixedDirection() : false);
      break;
    case 63:
      process.PushBool(chara != nullptr && chara->IsDirectionRows());
      break;
    case 64:
      process.PushInt(chara ? chara->GetPatternCount() : 0);
      break;
    case 65:
      process.PushInt(chara ? chara->GetPatternMode() : 0);
      break;
    case 66:
      if (event) event->SetMovedByInput(op.b[0]);
      break;
    case 67:
      process.PushBool(event ? event->IsMovedByInput() : false);
      break;
    case 68:
      process.PushInt(event ? event->GetNumber() : -100);
      break;
    case 69:
      if (event) event->ClearStepCommands();
      break;
    default:
      break;
  }
  return true;
}
