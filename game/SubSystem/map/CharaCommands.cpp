// The map-character commands: opcode 241 followed by a command number reads and changes a map
// event and its character. The script pushes the event number first, then the operands; the
// command pops the operands (last first), then the event number. A reading command pushes exactly
// one value, the value in the table when there is no event (or no character where it reads the
// character).
#include <array>
#include <boost/make_shared.hpp>
#include <cstring>

#include "game/SubSystem/map/CharaCommands.h"
#include "game/SubSystem/map/MapChara.h"
#include "game/SubSystem/map/TaskEventBase.h"
#include "game/SubSystem/map/VMPWalk.h"
#include "game/SubSystem/script/vm/ExclusiveProcessStack.h"
#include "game/SubSystem/script/vm/VelProcess.h"

namespace {

// Command numbers run from 0 to 69. BuildCommands needs an entry for every one of them.
constexpr uint8_t kCommandCount = 70;

struct Operands {
  int32_t i[6] = {};
  bool b[2] = {};
  VelString s;
};

// Pops the operands of a command (the last pushed first) into their places in push order.
void PopOperands(CVelProcess& process, const char* kinds, Operands& out) {
  // The ints and bools are counted first so that the backward pass can fill their slots from the
  // top down. For "iiiib" the pops fill b[0], then i[3], i[2], i[1] and i[0]. Any kind other than
  // 'i' or 'b' is read as the one string.
  const size_t count = std::strlen(kinds);
  int ints = 0;
  int bools = 0;
  for (size_t k = 0; k < count; ++k) {
    if (kinds[k] == 'i') ++ints;
    if (kinds[k] == 'b') ++bools;
  }
  for (size_t k = count; k-- > 0;) {
    switch (kinds[k]) {
      case 'i': out.i[--ints] = process.GetIntByStack(); break;
      case 'b': out.b[--bools] = process.GetBoolByStack(); break;
      default: out.s = process.GetStringByStack(); break;
    }
  }
}

// The high limit is tested first, so the result is never below 0.1, even when high is lower than
// that.
float LimitSpeed(float v, float high) {
  if (v > high) v = high;
  if (v < 0.1f) v = 0.1f;
  return v;
}

// 0.55 becomes 5.5, truncated to 5. A product outside the int32 range, or NaN, gives 0.
int32_t TruncTimesTen(float v) {
  const float t = v * 10.0f;
  if (!(t > -2147483648.0f && t < 2147483648.0f)) return 0;
  return static_cast<int32_t>(t);
}

// What a command works on: the running process, the target event (empty when there is none), its
// character (null when there is no event or no character), the operands and the command number.
struct Call {
  CVelProcess& process;
  // A reference to the pointer that ExecCharaCommand holds, so it stays valid for the whole
  // handler call.
  const boost::shared_ptr<CTaskEventBase>& event;
  CMapChara* chara;
  const Operands& op;
  uint8_t command;
};

// A command's handler; false ends the process's tick.
using Handler = bool (*)(const Call& c);

// 11, 13: dx dy dropBlocked.
bool MoveBy(const Call& c) {
  if (c.event) c.event->MoveBy(c.op.i[0], c.op.i[1], c.op.b[0]);
  return true;
}

// 12, 14: x y dropBlocked, a walk to the cell.
bool MoveTo(const Call& c) {
  if (c.event) {
    // The difference is taken in 64 bits, then cut to int32. Target x 5 from x 8 gives dx -3.
    c.event->MoveBy(static_cast<int32_t>(static_cast<int64_t>(c.op.i[0]) - c.event->GetX()),
                    static_cast<int32_t>(static_cast<int64_t>(c.op.i[1]) - c.event->GetY()), c.op.b[0]);
  }
  return true;
}

// 20-23: turn up, right, down, left.
bool Turn(const Call& c) {
  // Commands 20 to 23 map to directions 0 to 3.
  if (c.event) c.event->Turn(c.command - 20);
  return true;
}

// 24-27: -> bool, the character faces up, right, down, left.
bool Faces(const Call& c) {
  // With no character, every facing test pushes false.
  c.process.PushBool(c.chara != nullptr && c.chara->GetDirection() == c.command - 24);
  return true;
}

struct Command {
  uint8_t number = 0;
  const char* name = nullptr;
  // Operand kinds in push order ('i' int, 'b' bool, 's' string).
  const char* operands = nullptr;
  Handler run = nullptr;
};

// Every command by number; a reading command pushes its value (or the value given for no event
// or no character).
constexpr Command kEntries[] = {
    {0, "StartScript", "i",
     [](const Call& c) {
       if (c.event) c.event->StartScript(c.op.i[0]);
       return true;
     }},
    {1, "StopScript", "",
     [](const Call& c) {
       if (c.event) c.event->StopScript();
       return true;
     }},
    {2, "StartColorEffect", "iiiib",
     [](const Call& c) {
       if (c.chara)
         c.chara->StartColorEffect(c.op.i[0], static_cast<uint32_t>(c.op.i[3]), c.op.i[1], c.chara->GetEffectStrength(),
                                   c.op.i[2], c.op.b[0]);
       return true;
     }},
    {3, "WaitWalk", "",
     [](const Call& c) {
       // The walk wait is run once and queued on the process only if it has not finished. The tick
       // ends either way.
       auto wait = boost::make_shared<CVMPWalk>(c.event);
       if (!wait->Run()) c.process.AddWait(wait);
       return false;
     }},
    {4, "SetPosition", "iii",
     [](const Call& c) {
       if (c.event) c.event->SetPosition(c.op.i[0], c.op.i[1], c.op.i[2]);
       return true;
     }},
    {5, "GetX", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetX() : 0);
       return true;
     }},
    {6, "GetY", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetY() : 0);
       return true;
     }},
    {7, "GetFloor", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetFloor() : 0);
       return true;
     }},
    {8, "GetScreenX", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetScreenX() : 0);
       return true;
     }},
    {9, "GetScreenY", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetScreenY() : 0);
       return true;
     }},
    {10, "SetGraphic", "s",
     [](const Call& c) {
       if (c.event) {
         // An existing character is changed in place and set on the event again. Otherwise a new
         // character is made with the event's priority type.
         if (c.event->GetChara()) {
           boost::shared_ptr<CMapChara> same = c.event->GetChara();
           same->SetGraphic(*c.op.s);
           c.event->SetChara(same);
         } else {
           c.event->SetChara(boost::make_shared<CMapChara>(*c.op.s, c.event->GetPriorityType()));
         }
       }
       return true;
     }},
    {11, "MoveBy", "iib", &MoveBy},
    {13, "MoveBy", "iib", &MoveBy},
    {12, "MoveTo", "iib", &MoveTo},
    {14, "MoveTo", "iib", &MoveTo},
    {15, "GetFrameCounter", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetFrameCounter() : 0);
       return true;
     }},
    {16, "SetFrameCounter", "i",
     [](const Call& c) {
       if (c.event) c.event->SetFrameCounter(c.op.i[0]);
       return true;
     }},
    {17, "GetPriorityType", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetPriorityType() : 0);
       return true;
     }},
    {18, "SetSpeed", "i",
     [](const Call& c) {
       if (c.event) {
         // The operand is in tenths: 15 gives 1.5 and 400 gives 40. The event's speed is capped at
         // 32 and the character's animation speed at its threshold, and both are raised to at
         // least 0.1.
         const float v = static_cast<float>(c.op.i[0]) * 0.1f;
         c.event->SetSpeed(LimitSpeed(v, 32.0f));
         if (c.chara) c.chara->SetAnimationSpeed(LimitSpeed(v, c.chara->GetAnimationThreshold()));
       }
       return true;
     }},
    {19, "GetSpeed", "",
     [](const Call& c) {
       // The reverse of SetSpeed: a speed of 1.5 pushes 15.
       c.process.PushInt(c.event ? TruncTimesTen(c.event->GetSpeed()) : 0);
       return true;
     }},
    {20, "TurnUp", "", &Turn},
    {21, "TurnRight", "", &Turn},
    {22, "TurnDown", "", &Turn},
    {23, "TurnLeft", "", &Turn},
    {24, "FacesUp", "", &Faces},
    {25, "FacesRight", "", &Faces},
    {26, "FacesDown", "", &Faces},
    {27, "FacesLeft", "", &Faces},
    {28, "SetFixedDirection", "b",
     [](const Call& c) {
       if (c.event) c.event->SetFixedDirection(c.op.b[0]);
       return true;
     }},
    {29, "SetAnimationSpeed", "i",
     [](const Call& c) {
       if (c.chara)
         c.chara->SetAnimationSpeed(LimitSpeed(static_cast<float>(c.op.i[0]) * 0.1f, c.chara->GetAnimationThreshold()));
       return true;
     }},
    {30, "GetAnimationSpeed", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? TruncTimesTen(c.chara->GetAnimationSpeed()) : 0);
       return true;
     }},
    {31, "SetOnGrid", "b",
     [](const Call& c) {
       if (c.event) c.event->SetOnGrid(c.op.b[0]);
       return true;
     }},
    {32, "IsOnGrid", "",
     [](const Call& c) {
       // With no event, this reports true, as IsWalkOn does.
       c.process.PushBool(c.event ? c.event->IsOnGrid() : true);
       return true;
     }},
    {33, "SetAnimateWhenWalking", "b",
     [](const Call& c) {
       if (c.event) {
         c.event->SetAnimateWhenWalking(c.op.b[0]);
         // The change shows at once only when the step state is 1. Otherwise it waits for the
         // event's own handling.
         if (c.chara && c.event->GetStepState() == 1) {
           if (c.op.b[0]) {
             c.chara->StartAnimation();
           } else {
             c.chara->StopAtNeutral();
           }
         }
       }
       return true;
     }},
    {34, "SetAnimateAlways", "b",
     [](const Call& c) {
       if (c.event) {
         c.event->SetAnimateAlways(c.op.b[0]);
         if (c.chara) {
           // Turning on starts the animation at once. Turning off stops at neutral only when the
           // step state is 0.
           if (c.op.b[0]) {
             c.chara->StartAnimation();
           } else if (c.event->GetStepState() == 0) {
             c.chara->StopAtNeutral();
           }
         }
       }
       return true;
     }},
    {35, "IsAnimateWhenWalking", "",
     [](const Call& c) {
       c.process.PushBool(c.event ? c.event->IsAnimateWhenWalking() : false);
       return true;
     }},
    {36, "IsAnimateAlways", "",
     [](const Call& c) {
       c.process.PushBool(c.event ? c.event->IsAnimateAlways() : false);
       return true;
     }},
    {37, "SetPriorityType", "i",
     [](const Call& c) {
       if (c.event) {
         // Types outside 0..5 become 0. The event and character are updated only when the type
         // actually changes.
         const int32_t type = (c.op.i[0] >= 0 && c.op.i[0] <= 5) ? c.op.i[0] : 0;
         if (type != c.event->GetPriorityType()) {
           c.event->SetPriorityType(type);
           if (c.chara) c.chara->SetPriorityType(type);
         }
       }
       return true;
     }},
    {38, "SetPatternCount", "i",
     [](const Call& c) {
       // A count of 0 becomes 1.
       if (c.chara) c.chara->SetPatternCount(c.op.i[0] == 0 ? 1 : c.op.i[0]);
       return true;
     }},
    {39, "SetFrameSize", "ii",
     [](const Call& c) {
       if (c.chara) {
         c.chara->SetFrameWidth(c.op.i[0]);
         c.chara->SetFrameHeight(c.op.i[1]);
       }
       // The event recentres its character even when the event has no character.
       if (c.event) c.event->RecenterChara();
       return true;
     }},
    {40, "SetFrameWidth", "i",
     [](const Call& c) {
       if (c.chara) c.chara->SetFrameWidth(c.op.i[0]);
       if (c.event) c.event->RecenterChara();
       return true;
     }},
    {41, "SetFrameHeight", "i",
     [](const Call& c) {
       if (c.chara) c.chara->SetFrameHeight(c.op.i[0]);
       if (c.event) c.event->RecenterChara();
       return true;
     }},
    {42, "SetDirectionRows", "b",
     [](const Call& c) {
       if (c.chara) {
         c.chara->SetDirectionRows(c.op.b[0]);
         // The frame size is recomputed only when rows are turned on.
         if (c.op.b[0]) c.chara->UpdateFrameSize();
       }
       return true;
     }},
    {43, "SetPatternMode", "i",
     [](const Call& c) {
       if (c.chara) c.chara->SetPatternMode(c.op.i[0]);
       return true;
     }},
    {44, "SetWalkOn", "b",
     [](const Call& c) {
       if (c.event) c.event->SetWalkOn(c.op.b[0]);
       return true;
     }},
    {45, "IsWalkOn", "",
     [](const Call& c) {
       c.process.PushBool(c.event ? c.event->IsWalkOn() : true);
       return true;
     }},
    {46, "SetPage", "i",
     [](const Call& c) {
       if (c.event) c.event->SetPage(c.op.i[0]);
       // After the page is set, the tick ends when this process is not run-now and another process
       // is on top of a non-empty exclusive stack.
       if (!c.process.IsRunNow() && !ExclusiveProcessStack::IsEmpty() &&
           ExclusiveProcessStack::Top() != c.process.GetId()) {
         return false;
       }
       return true;
     }},
    {47, "GetPage", "",
     [](const Call& c) {
       // -1 marks no event, unlike the 0 pushed by most readers.
       c.process.PushInt(c.event ? c.event->GetPage() : -1);
       return true;
     }},
    {48, "SetAfterImage", "iiiiii",
     [](const Call& c) {
       if (c.chara) {
         // Blend values outside 0..7 become 0.
         const int32_t blend = (c.op.i[3] >= 0 && c.op.i[3] <= 7) ? c.op.i[3] : 0;
         c.chara->SetAfterImage(c.op.i[0], c.op.i[1], c.op.i[2], blend, c.op.i[4], static_cast<uint32_t>(c.op.i[5]));
       }
       return true;
     }},
    {49, "StartAnimation", "",
     [](const Call& c) {
       if (c.chara) c.chara->StartAnimation();
       return true;
     }},
    {50, "StopAnimation", "",
     [](const Call& c) {
       if (c.chara) c.chara->StopAnimation();
       return true;
     }},
    {51, "ResetPattern", "",
     [](const Call& c) {
       if (c.chara) c.chara->ResetPattern();
       return true;
     }},
    {52, "SetAlpha", "ii",
     [](const Call& c) {
       if (c.chara) {
         if (c.op.i[1] == 0) {
           // A second operand of 0 sets the low byte at once: 300 gives 44. Any other value hands
           // the first two operands and the event's character to a CTaskChangeAlpha.
           c.chara->SetAlpha(static_cast<uint32_t>(c.op.i[0]) & 0xFFu);
         } else {
           new CMapChara::CTaskChangeAlpha(c.event->GetChara(), c.op.i[0], c.op.i[1]);
         }
       }
       return true;
     }},
    {53, "SetBlendType", "i",
     [](const Call& c) {
       if (c.chara) c.chara->SetBlendType(c.op.i[0]);
       return true;
     }},
    {54, "SetDirectionMap", "iiii",
     [](const Call& c) {
       if (c.event) {
         bool valid = true;
         // All four operands must be -1, 0 or 1, or nothing is stored. From (1, 0) to (0, 1)
         // stores 7 under key 5, by the rule (y + 1) x 3 + (x + 1).
         for (int k = 0; k < 4; ++k) valid = valid && c.op.i[k] >= -1 && c.op.i[k] <= 1;
         if (valid)
           c.event->GetDirectionMap()[(c.op.i[1] + 1) * 3 + (c.op.i[0] + 1)] = (c.op.i[3] + 1) * 3 + (c.op.i[2] + 1);
       }
       return true;
     }},
    {55, "ClearDirectionMap", "",
     [](const Call& c) {
       if (c.event) c.event->GetDirectionMap().clear();
       return true;
     }},
    {56, "SetGraphicOffsetX", "i",
     [](const Call& c) {
       if (c.event) c.event->SetGraphicOffsetX(c.op.i[0]);
       return true;
     }},
    {57, "GetGraphicOffsetX", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetGraphicOffsetX() : 0);
       return true;
     }},
    {58, "SetGraphicOffsetY", "i",
     [](const Call& c) {
       if (c.event) c.event->SetGraphicOffsetY(c.op.i[0]);
       return true;
     }},
    {59, "GetGraphicOffsetY", "",
     [](const Call& c) {
       c.process.PushInt(c.event ? c.event->GetGraphicOffsetY() : 0);
       return true;
     }},
    {60, "GetFrameWidth", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetFrameWidth() : 0);
       return true;
     }},
    {61, "GetFrameHeight", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetFrameHeight() : 0);
       return true;
     }},
    {62, "IsFixedDirection", "",
     [](const Call& c) {
       c.process.PushBool(c.event ? c.event->IsFixedDirection() : false);
       return true;
     }},
    {63, "IsDirectionRows", "",
     [](const Call& c) {
       c.process.PushBool(c.chara != nullptr && c.chara->IsDirectionRows());
       return true;
     }},
    {64, "GetPatternCount", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetPatternCount() : 0);
       return true;
     }},
    {65, "GetPatternMode", "",
     [](const Call& c) {
       c.process.PushInt(c.chara ? c.chara->GetPatternMode() : 0);
       return true;
     }},
    {66, "SetMovedByInput", "b",
     [](const Call& c) {
       if (c.event) c.event->SetMovedByInput(c.op.b[0]);
       return true;
     }},
    {67, "IsMovedByInput", "",
     [](const Call& c) {
       c.process.PushBool(c.event ? c.event->IsMovedByInput() : false);
       return true;
     }},
    {68, "GetNumber", "",
     [](const Call& c) {
       // -100 marks no event.
       c.process.PushInt(c.event ? c.event->GetNumber() : -100);
       return true;
     }},
    {69, "ClearStepCommands", "",
     [](const Call& c) {
       if (c.event) c.event->ClearStepCommands();
       return true;
     }},
};

// The entries by number: building it fails to compile when a number is given twice, lies outside
// the command range or is left out.
consteval std::array<Command, kCommandCount> BuildCommands() {
  std::array<Command, kCommandCount> table {};
  for (const Command& entry : kEntries) {
    // A throw during constant evaluation is a compile error. Entries may be listed out of order,
    // as 11, 13, 12 and 14 are.
    if (entry.number >= kCommandCount) throw "a command number outside the range";
    if (table[entry.number].run != nullptr) throw "a command number given twice";
    table[entry.number] = entry;
  }
  for (const Command& command : table) {
    if (command.run == nullptr) throw "a command number left out";
  }
  return table;
}

constexpr std::array<Command, kCommandCount> kCommands = BuildCommands();

}  // namespace

bool ExecCharaCommand(CVelProcess& process, uint8_t command) {
  // Numbers of 70 and above pop nothing and let the tick go on.
  if (command >= kCommandCount) return true;
  const Command& entry = kCommands[command];
  Operands op;
  // Operands come off before the event number because the script pushes the event number first.
  PopOperands(process, entry.operands, op);
  boost::shared_ptr<CTaskEventBase> event = process.PopTargetEvent();
  CMapChara* chara = event ? event->GetChara().get() : nullptr;
  // The handler's result is returned as is: false ends the process's tick.
  return entry.run(Call {process, event, chara, op, command});
}
