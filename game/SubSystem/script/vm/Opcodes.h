// The opcodes of compiled scripts (".vrb"), by name: the one list that the interpreter's families
// register under, that the tests' assembler writes and that tests and tools use. A byte that is
// named nowhere is skipped without operands.
#pragma once

#include <cstdint>

namespace vrb {

// Grouped by family, several to a line.
// clang-format off
enum Op : uint8_t {
  // Integer and boolean operators (pop two, push one; IsZero and Not pop one).
  Add = 1, Mul = 2, Sub = 3, Div = 4, And = 5, Or = 6, Xor = 7, IsZero = 8, Mod = 9, Pow = 10,
  Eq = 11, Ne = 12, Gt = 13, Ge = 14, Lt = 15, Le = 16,
  StrEq = 17, StrNe = 18, StrGt = 19, StrGe = 20, StrLt = 21, StrLe = 22,
  BoolEq = 23, BoolNe = 24, BoolAnd = 25, BoolOr = 26,
  Spawn = 27, Timer = 28,
  // Local declarations.
  DeclInt = 29, DeclBool = 30, DeclString = 31, DeclObject = 32, DeclIntArray = 33, DeclBoolArray = 34,
  DeclStringArray = 35, Format = 36,
  AssignInt = 41, AssignString = 42, AssignBool = 43, AssignIntList = 44, AssignStringList = 45,
  AssignBoolList = 46, Jump = 47, JumpIfTrue = 48, JumpIfFalse = 49, Call = 50, Return = 51, Not = 52,
  Shl = 53, Sar = 54, DropN = 55, Drop = 56, Concat = 57,
  // Sound and music.
  SoundEffect = 58, PlayMusic = 59, SoundEffectWith = 60, MusicFade = 78, MusicPlayFromStart = 79,
  MusicStop = 80, MusicPause = 81, MusicResume = 82, MusicPosition = 90,
  EndGame = 61, ResetGame = 62,
  // Files under the program folder and database tables (by row or by key, for int, bool, string).
  DeleteFile = 63, CopyFile = 64, MoveFile = 65, RenameFile = 66, FileExists = 89,
  IntByRow = 67, IntByKey = 68, BoolByRow = 69, BoolByKey = 70, StringByRow = 71, StringByKey = 72,
  // Key waits: pressed, held, released, repeating.
  KeyWaitPressed = 73, KeyWaitHeld = 74, KeyWaitReleased = 75, KeyWaitRepeat = 76,
  DebugPrint = 77, WaitMs = 83, Random = 84,
  // Saves and the shared variable file.
  Save = 85, Load = 86, OpenSharedVariables = 87, CloseSharedVariables = 88,
  BindKey = 91, BeginExclusive = 92, EndExclusive = 93, ClassId = 94, SetHook = 95, ScreenTrail = 96,
  CallFromStack = 97, SpawnFromStack = 98,
  // The map.
  MapNumber = 99, ChangeMap = 100, ChipsShown = 108, SetChipsShown = 109, EventsShown = 110,
  SetEventsShown = 111, ChipNumber = 112, EventAt = 113,
  ArrayLength = 101, ArrayResize = 102, StrLength = 103, SubString = 104, Find = 105, FindReverse = 106,
  Yield = 107,
  PushU32 = 160, PushU16 = 161, PushU8 = 162, PushString = 168, PushTrue = 176, PushFalse = 184,
  // Ending a script object's task.
  EndSelect = 217, EndGauge = 218, EndInNumber = 219,
  // Followed by a method or command number (WindowMethods.h, map/CharaCommands.h).
  WindowMethod = 240, CharaCommand = 241,
  // Variable forms: add the scope (global 0, map 1, local 3) to these bases.
  IntArrayRef = 128, IntElement = 132, StringArrayRef = 136, StringElement = 140, BoolArrayRef = 144,
  BoolElement = 148, IntValue = 164, StringValue = 172, BoolValue = 180, ClassRef = 188, IntElementRef = 196,
  StringElementRef = 204, BoolElementRef = 212, IntRef = 228, StringRef = 236, BoolRef = 244,
};
// clang-format on

}  // namespace vrb
